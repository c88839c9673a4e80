// The texts the editor gives its kit components: the info bar's hover, default and tips-off
// texts, the TIPS switch that turns help texts on and off, and the knobs' value text.

// This file is UTF-8: the Japanese texts are written as they read.

#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "ui/HelpTexts.h"
#include "ui/InterfaceLanguage.h"

namespace talvo::ui
{

namespace
{

// Between the parts of a hover text.
const char* const hoverGap = "   ";

// The longest parameter name the hover text asks for.
constexpr int maximumNameLength = 64;

} // namespace

// ---- Info bar texts --------------------------------------------------------------------------

juce::String TalvoEditor::hoverTextFor(const juce::String& id) const
{
    if (id.isEmpty())
        return {};
    auto* parameter = processorRef.apvts.getParameter(id);
    if (parameter == nullptr)
        return {};

    auto head = tipTextFor(id);
    if (head.isEmpty())
        head = parameter->getName(maximumNameLength);

    auto text = head + hoverGap + parameter->getCurrentValueAsText();

    const int cc = processorRef.ccMap.ccForParameter(id);
    if (cc >= 0)
        text << hoverGap << "[CC " << cc << "]";
    return text;
}

juce::String TalvoEditor::defaultInfoText()
{
    return defaultInfoText(interfaceLanguage());
}

juce::String TalvoEditor::defaultInfoText(UiLanguage language)
{
    return juce::String::fromUTF8(
        language == UiLanguage::english
            ? "TALVO — Hover over knobs and switches for help. Right-click to assign MIDI CC."
            : "TALVO — ノブやスイッチにマウスを乗せると説明が出ます。右クリックで MIDI CC を割り当て");
}

juce::String TalvoEditor::tipsOffText()
{
    return tipsOffText(interfaceLanguage());
}

juce::String TalvoEditor::tipsOffText(UiLanguage language)
{
    return juce::String::fromUTF8(language == UiLanguage::english
                                      ? "TIPS off — Click the TIPS button on the right to restore descriptions."
                                      : "TIPS オフ — 右の TIPS ボタンで説明表示を戻せます");
}

// ---- The TIPS switch -------------------------------------------------------------------------

void TalvoEditor::onTipsClicked()
{
    // The button has already toggled itself; the info bar and the settings file follow it.
    const bool enabled = tipsButton->getToggleState();
    infoBar->setTipsEnabled(enabled);
    writeSetting(settingsKey::tipsEnabled, enabled); // unwritable: the value stays in memory
}

// ---- Knob value text -------------------------------------------------------------------------

juce::String formatKnobValue(int formatCode, double minimum, double maximum, double value)
{
    const auto text = BrevindorKnob::formatValue(formatCode, minimum, maximum, value);

    for (const char* unit : {" Hz", " ms", " dB"})
        if (text.endsWith(unit))
            return text.dropLastCharacters(3).trim();

    if (text.endsWithChar('%'))
        return text.dropLastCharacters(1).trim();

    return text;
}

void attachValueFormatter(BrevindorKnob& knob)
{
    // The knob owns the formatter, so the pointer lives as long as the function. The format
    // code and range are read at each call: the attachment sets the range later.
    knob.setValueFormatter(
        [knobPtr = &knob](double value)
        { return formatKnobValue(knobPtr->formatCode, knobPtr->getMinimum(), knobPtr->getMaximum(), value); });
}

} // namespace talvo::ui
