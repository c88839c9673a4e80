// The texts the editor hands its kit components: the info bar's hover, default and tips-off
// texts, and the knobs' value text without units.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "tests/support/Ui.h"
#include "ui/HelpTexts.h"
#include "tests/support/ParameterAccess.h"
#include "ui/TalvoEditor.h"

#include <memory>

namespace
{

using talvo::test::mouseEventOn;
using talvo::ui::TalvoEditor;
using talvo::ui::UiLanguage;

// Builds the string from UTF-8 bytes, so the em dash and the Japanese literals compare correctly.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The processor is declared first, so it is built before the editor that takes it. Members are
// destroyed in reverse order, so the editor goes first.
struct EditorInfoTexts : ::testing::Test
{
    std::unique_ptr<talvo::TalvoAudioProcessor> processor = std::make_unique<talvo::TalvoAudioProcessor>();
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(*processor);

    // Gives the parameter's current value in its own text form, which the hover text embeds word
    // for word.
    juce::String valueTextOf(const char* id) const
    {
        return processor->apvts.getParameter(id)->getCurrentValueAsText();
    }
};

TEST_F(EditorInfoTexts, HoverTextIsHelpThenValueThenTheBoundController)
{
    talvo::test::setReal(*processor, "vcf_cutoff", 1234.0f);
    const auto head = talvo::ui::tipTextFor("vcf_cutoff");
    // These two checks make sure the expected strings below are built from a known help head and a
    // value that really is 1234.
    ASSERT_TRUE(head.startsWith("CUTOFF"));
    ASSERT_TRUE(valueTextOf("vcf_cutoff").contains("1234"));

    struct Case
    {
        const char* bindings;
        juce::String expected;
    };
    // Hover text is the help head, three spaces and the value text. "   [CC n]" is added only when
    // a controller is bound to this same parameter. CC 0 still counts as a binding, while a
    // controller bound to vcf_reso adds nothing here.
    const Case cases[] = {
        {"", head + "   " + valueTextOf("vcf_cutoff")},
        {"74:vcf_cutoff", head + "   " + valueTextOf("vcf_cutoff") + "   [CC 74]"},
        {"0:vcf_cutoff", head + "   " + valueTextOf("vcf_cutoff") + "   [CC 0]"},
        {"20:vcf_reso", head + "   " + valueTextOf("vcf_cutoff")}, // another parameter's controller
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bindings);
        // Each case loads its own bindings string before the hover text is asked for.
        processor->ccMap.fromString(c.bindings);
        EXPECT_EQ(editor->hoverTextFor("vcf_cutoff"), c.expected);
    }
}

TEST_F(EditorInfoTexts, HoverTextIsEmptyForWhatIsNoParameter)
{
    // The lookup is by exact id, so an empty id, an unknown one and a differently cased one all
    // give empty text.
    for (const char* id : {"", "no_such_parameter", "VCF_CUTOFF"})
        EXPECT_EQ(editor->hoverTextFor(id), "") << id;
}

TEST_F(EditorInfoTexts, TheInfoBarShowsTheHoverTextWhileTipsAreOnAndTheTipsOffTextOtherwise)
{
    processor->ccMap.fromString("74:vcf_cutoff");
    auto& knob = editor->vcfCutoffCell->knob;
    auto& infoBar = *editor->infoBar;
    infoBar.setTipsEnabled(true);

    // The editor is told that the mouse entered the cutoff knob, as a real hover would report it.
    editor->mouseEnter(mouseEventOn(knob));
    // The bar is refreshed before it is read, so its text reflects the hover just reported.
    infoBar.updateText();
    EXPECT_EQ(infoBar.getCurrentText(), editor->hoverTextFor("vcf_cutoff"));
    EXPECT_TRUE(infoBar.getCurrentText().endsWith("   [CC 74]"));

    // Turning tips off shows the tips-off text at once, even while the knob is still hovered.
    infoBar.setTipsEnabled(false);
    EXPECT_EQ(infoBar.getCurrentText(), TalvoEditor::tipsOffText());

    // Once the mouse has left and tips are back on, the bar falls back to the default text.
    editor->mouseExit(mouseEventOn(knob));
    infoBar.setTipsEnabled(true);
    EXPECT_EQ(infoBar.getCurrentText(), TalvoEditor::defaultInfoText());
}

TEST(EditorFixedTexts, DefaultAndTipsOffTextsReadAsWrittenInEachLanguage)
{
    EXPECT_EQ(TalvoEditor::defaultInfoText(UiLanguage::english),
              utf8("TALVO — Hover over knobs and switches for help. Right-click to assign MIDI CC."));
    EXPECT_EQ(TalvoEditor::defaultInfoText(UiLanguage::japanese),
              utf8("TALVO — ノブやスイッチにマウスを乗せると説明が出ます。右クリックで MIDI CC を割り当て"));
    EXPECT_EQ(TalvoEditor::tipsOffText(UiLanguage::english),
              utf8("TIPS off — Click the TIPS button on the right to restore descriptions."));
    EXPECT_EQ(TalvoEditor::tipsOffText(UiLanguage::japanese), utf8("TIPS オフ — 右の TIPS ボタンで説明表示を戻せます"));
    // The overload without an argument follows the current interface language.
    EXPECT_EQ(TalvoEditor::defaultInfoText(), TalvoEditor::defaultInfoText(talvo::ui::interfaceLanguage()));
}

TEST(KnobValueText, IsTheFormattedValueWithoutItsUnit)
{
    struct Case
    {
        int code;
        double minimum, maximum, value;
        const char* expected;
    };
    // Worked cases: on a 0.1–20 Hz range, 5.5 gives "5.50" and 9.99 gives "9.99", but 12.5 gives
    // "13". Decibels get one decimal and a plus sign when positive, while zero stays "0.0".
    // percentOfRange turns 0.7 on 0–1 into "70". rateName turns 6 into "1/8T".
    const Case cases[] = {
        {BrevindorKnob::hertz, 20.0, 20000.0, 1200.0, "1200"},
        {BrevindorKnob::hertz, 20.0, 20000.0, 440.0, "440"},
        {BrevindorKnob::hertz, 0.1, 20.0, 5.5, "5.50"},
        {BrevindorKnob::hertz, 0.1, 20.0, 9.99, "9.99"},
        {BrevindorKnob::hertz, 0.1, 20.0, 12.5, "13"},
        {BrevindorKnob::milliseconds, 0.0, 2000.0, 12.4, "12"},
        {BrevindorKnob::percent, 0.0, 100.0, 50.0, "50"},
        {BrevindorKnob::decibels, -24.0, 24.0, 0.5, "+0.5"},
        {BrevindorKnob::decibels, -24.0, 24.0, 0.0, "0.0"},
        {BrevindorKnob::decibels, -24.0, 24.0, 3.0, "+3.0"},
        {BrevindorKnob::decibels, -24.0, 24.0, -6.0, "-6.0"},
        {BrevindorKnob::percentOfRange, 0.0, 1.0, 0.7, "70"},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, -0.25, "-25"},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, 0.5, "+50"},
        {BrevindorKnob::plain, -24.0, 24.0, 7.0, "7"},
        {BrevindorKnob::plain, -24.0, 24.0, 2.5, "2.5"},
        {BrevindorKnob::twoDecimals, 0.0, 1.0, 0.25, "0.25"},
        {BrevindorKnob::rateName, 0.0, 8.0, 6.0, "1/8T"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(talvo::ui::formatKnobValue(c.code, c.minimum, c.maximum, c.value), c.expected)
            << "code " << c.code << " value " << c.value;
}

TEST(KnobValueText, TheInstalledFormatterReadsTheKnobsCodeAndRangeWhenItWrites)
{
    BrevindorKnob knob(0, BrevindorKnob::hertz);
    talvo::ui::attachValueFormatter(knob);
    // Checks that a formatter was really installed before anything relies on it.
    ASSERT_TRUE(static_cast<bool>(knob.valueFormatter));

    knob.setRange(20.0, 20000.0); // as an attachment does after the formatter is installed
    knob.setValue(440.0, juce::dontSendNotification);
    EXPECT_EQ(knob.currentValueText(), "440");

    // Changing the code and the range after installation still works. 440 on 0–880 is half the
    // range, so it shows "50", which proves both are read at each write.
    knob.formatCode = BrevindorKnob::percentOfRange;
    knob.setRange(0.0, 880.0);
    EXPECT_EQ(knob.currentValueText(), "50");
}

TEST_F(EditorInfoTexts, EveryKnobOfTheEditorShowsItsValueWithoutUnit)
{
    // Guards against an empty map, which would let the loop below pass without checking anything.
    ASSERT_FALSE(editor->knobsById.empty());
    for (const auto& [id, knob] : editor->knobsById)
    {
        const auto text = knob->currentValueText();
        EXPECT_EQ(text, talvo::ui::formatKnobValue(knob->formatCode, knob->getMinimum(), knob->getMaximum(),
                                                   knob->getValue()))
            << id;
        // No value text may end in any of the unit suffixes.
        EXPECT_FALSE(text.endsWith("Hz") || text.endsWith("ms") || text.endsWith("dB") || text.endsWith("%")) << id;
    }
}

} // namespace
