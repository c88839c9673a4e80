// Typing a value into the editor's knobs, on the real processor's parameters: every knob's field
// opens with the number its centre text shows, in the same unit, short, and an untouched field
// gives the parameter back bit for bit; a text typed into a knob's field sets its parameter as
// the same text typed into a host's own parameter editor does (the parameter's text reading).

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/Ui.h"
#include "ui/TalvoEditor.h"

#include <cstring>
#include <memory>

namespace
{

using talvo::test::dispatchPendingMessages;
using talvo::test::mouseEventOn;
using talvo::ui::TalvoEditor;

struct KnobValueField : ::testing::Test
{
    std::unique_ptr<talvo::TalvoAudioProcessor> processor = std::make_unique<talvo::TalvoAudioProcessor>();
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(*processor);

    void TearDown() override
    {
        editor.reset();
        dispatchPendingMessages();
    }

    juce::RangedAudioParameter& parameterOf(const juce::String& id) const
    {
        auto* parameter = processor->apvts.getParameter(id);
        EXPECT_NE(parameter, nullptr) << id;
        return *parameter;
    }

    // Opens the knob's field with a double click, as the mouse does.
    static juce::TextEditor& open(BrevindorKnob& knob)
    {
        knob.mouseDoubleClick(mouseEventOn(knob, {}, 2));
        EXPECT_NE(knob.valueEditor, nullptr);
        return *knob.valueEditor;
    }

    // Types the text over the field's number and presses Return; the value reaches the
    // parameter through the message queue.
    static void typeAndReturn(BrevindorKnob& knob, const juce::String& text)
    {
        auto& field = open(knob);
        field.setText(text);
        field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        dispatchPendingMessages();
    }
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The unit each knob's text is in, as a host's text entry takes it.
juce::String unitOf(int formatCode)
{
    switch (formatCode)
    {
    case BrevindorKnob::hertz:
        return " Hz";
    case BrevindorKnob::milliseconds:
        return " ms";
    case BrevindorKnob::decibels:
        return " dB";
    default:
        return "%";
    }
}

TEST_F(KnobValueField, EveryKnobsFieldOpensWithTheNumberItShowsAndAnUntouchedReturnKeepsTheParameterBitForBit)
{
    ASSERT_EQ(editor->knobsById.size(), 43u);
    for (const auto& [id, knob] : editor->knobsById)
    {
        auto& parameter = parameterOf(id);
        for (const float proportion : {0.0f, 0.1f, 0.2f, 0.33f, 0.5f, 0.75f, 0.9f, 1.0f})
        {
            SCOPED_TRACE(id + " at " + juce::String(proportion));
            parameter.setValueNotifyingHost(proportion);
            const float before = parameter.getValue();
            const double knobValue = knob->getValue();

            const auto text = open(*knob).getText();
            // The number the knob shows, in its unit, to a tenth at most (the parameters' steps).
            const auto typed =
                BrevindorKnob::valueOfTypedText(knob->formatCode, knob->getMinimum(), knob->getMaximum(), text);
            ASSERT_TRUE(typed.has_value()) << "\"" << text << "\"";
            EXPECT_EQ(talvo::ui::formatKnobValue(knob->formatCode, knob->getMinimum(), knob->getMaximum(), *typed),
                      knob->currentValueText())
                << "the field opens with \"" << text << "\"";
            EXPECT_LE(text.fromFirstOccurrenceOf(".", false, false).length(), 1) << "\"" << text << "\"";
            // Read back and snapped to the parameter's step as its attachment snaps, the text is
            // the very value.
            EXPECT_TRUE(sameBits(parameter.getNormalisableRange().snapToLegalValue(static_cast<float>(*typed)),
                                 static_cast<float>(knobValue)))
                << "\"" << text << "\"";

            knob->valueEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            dispatchPendingMessages();
            EXPECT_FALSE(knob->valueEditorOpen);
            EXPECT_TRUE(sameBits(parameter.getValue(), before))
                << "the untouched field moved the parameter from " << before << " to " << parameter.getValue();
        }
    }
}

TEST_F(KnobValueField, ATextTypedIntoAKnobSetsItsParameterAsTheHostsTextEntryReadsIt)
{
    // With its unit, a text is read alike in both places; a bare number is in the unit each place
    // shows: the knob's own (a percentage on a percent knob), the parameter's own in a host.
    const char* const withUnits[] = {"40 %", "-40%", "2k",    "2 kHz",  "-6 dB", "250ms",    "1.5 s",
                                     "abc",  "",     "1e999", "-1e999", "0,5 %", "12 apples"};
    for (const auto& [id, knob] : editor->knobsById)
    {
        auto& parameter = parameterOf(id);
        const float start = 0.3f;

        std::vector<std::pair<juce::String, juce::String>> pairs; // typed into the knob, into the host
        for (const char* text : withUnits)
            pairs.emplace_back(text, text);
        for (const char* number : {"35", "-25", "500", "1,5"})
            pairs.emplace_back(number, number + unitOf(knob->formatCode));

        for (const auto& [intoKnob, intoHost] : pairs)
        {
            SCOPED_TRACE(id + ": \"" + intoKnob + "\" in the knob, \"" + intoHost + "\" in a host");
            parameter.setValueNotifyingHost(start);
            const float expected = parameter.getValueForText(intoHost);
            typeAndReturn(*knob, intoKnob);
            EXPECT_TRUE(sameBits(parameter.getValue(), expected)) << parameter.getValue() << " is not " << expected;
        }
    }
}

} // namespace
