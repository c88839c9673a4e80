#pragma once
// Typed and pasted text drawn as the theme draws text: a text editor's input filter that
// inserts each run of the new text (BrevindorTheme::textRuns of the editor's font) in its own
// font, so that characters the editor's font lacks show in the theme's fallback fonts instead
// of as empty boxes. The text itself goes in unchanged, and the editor's font for new text
// stays the one it was given. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace BrevindorTheme
{

class FallbackTextInput : public juce::TextEditor::InputFilter
{
public:
    // Text the editor's font holds entirely is handed back to be inserted as usual. Other text
    // is inserted here, run by run, and nothing is handed back.
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

private:
    bool insertingRuns = false; // the runs inserted here come back through this filter
};

} // namespace BrevindorTheme
