#include "ui/kit/FallbackTextInput.h"

#include "ui/kit/BrevindorTheme.h"

namespace BrevindorTheme
{

juce::String FallbackTextInput::filterNewText(juce::TextEditor& editor, const juce::String& newInput)
{
    if (insertingRuns)
        return newInput;

    const auto font = editor.getFont();
    const auto runs = textRuns(font, newInput);
    if (runs.size() == 1 && runs.front().font == font)
        return newInput;

    // The editor gives inserted text the font it holds at that moment.
    const juce::ScopedValueSetter<bool> inserting(insertingRuns, true);
    for (const auto& run : runs)
    {
        editor.setFont(run.font);
        editor.insertTextAtCaret(run.text);
    }
    editor.setFont(font);
    return {};
}

} // namespace BrevindorTheme
