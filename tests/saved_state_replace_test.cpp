// Replacing the parameter tree's state keeps what the incoming tree does not speak about.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/SavedState.h"
#include "tests/support/ParameterAccess.h"

#include <map>
#include <vector>

namespace
{

using talvo::test::real;

// Builds one PARAM child with "id" and "value" properties, the shape replaceParameterState reads.
// The value is a var, so a test can pass a number or text such as "nan".
juce::ValueTree param(const char* id, const juce::var& value)
{
    juce::ValueTree p("PARAM");
    p.setProperty("id", id, nullptr);
    p.setProperty("value", value, nullptr);
    return p;
}


TEST(ReplaceParameterState, AParameterMissingFromTheTreeKeepsItsCurrentValue)
{
    talvo::TalvoAudioProcessor processor;
    // Set on the normalised scale so out_gain sits away from its default. A replace that reset
    // unnamed parameters to their defaults would then change it.
    processor.apvts.getParameter("out_gain")->setValueNotifyingHost(0.25f);
    const float gainBefore = real(processor, "out_gain");

    juce::ValueTree incoming("PARAMETERS");
    // The incoming tree names only the cutoff, so out_gain has no PARAM element in it.
    incoming.appendChild(param("vcf_cutoff", 440.0), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    EXPECT_FLOAT_EQ(real(processor, "vcf_cutoff"), 440.0f);
    EXPECT_FLOAT_EQ(real(processor, "out_gain"), gainBefore);
    // 75 children after the replace means every parameter still has its element in the live tree,
    // out_gain's included, although the incoming tree carried none for it.
    EXPECT_EQ(processor.apvts.state.getNumChildren(), 75);
}

TEST(ReplaceParameterState, TheLiveTypeStaysParametersWhateverTheIncomingLetterCase)
{
    talvo::TalvoAudioProcessor processor;
    // A lower-case type. The live tree must keep "PARAMETERS" in both state and copyState while
    // still taking the incoming tree's property and PARAM value.
    juce::ValueTree incoming("parameters");
    incoming.setProperty("presetName", "Kick", nullptr);
    incoming.appendChild(param("mix_noise", 0.5), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    EXPECT_EQ(processor.apvts.state.getType().toString(), juce::String("PARAMETERS"));
    EXPECT_EQ(processor.apvts.copyState().getType().toString(), juce::String("PARAMETERS"));
    EXPECT_EQ(processor.apvts.state.getProperty("presetName").toString(), juce::String("Kick"));
    EXPECT_FLOAT_EQ(real(processor, "mix_noise"), 0.5f);
}

TEST(ReplaceParameterState, SnapshotChildrenNeverReachTheLiveTree)
{
    talvo::TalvoAudioProcessor processor;
    juce::ValueTree incoming("PARAMETERS");
    // Snapshot elements sit on both sides of the PARAM, so a filter that skipped only the first or
    // only the last one would fail.
    incoming.appendChild(juce::ValueTree("MORPH_SNAPSHOTS"), nullptr);
    incoming.appendChild(param("mix_noise", 0.5), nullptr);
    incoming.appendChild(juce::ValueTree("MORPH_SNAPSHOTS"), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    EXPECT_FALSE(processor.apvts.state.getChildWithName("MORPH_SNAPSHOTS").isValid());
    EXPECT_EQ(incoming.getNumChildren(), 3); // the caller's tree is left as it was
}

TEST(ReplaceParameterState, ValuesThatAreNotFiniteNumbersReadAsZero)
{
    talvo::TalvoAudioProcessor processor;
    juce::ValueTree incoming("PARAMETERS");
    // "nan", "inf" and "-inf" parse to numbers that are not finite, and "text" parses to no number
    // at all. Each must give a real value of exactly 0.
    incoming.appendChild(param("out_gain", "nan"), nullptr);
    incoming.appendChild(param("mix_vco2", "inf"), nullptr);
    incoming.appendChild(param("vcf_reso", "-inf"), nullptr);
    incoming.appendChild(param("mix_sub", "text"), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    for (const char* id : { "out_gain", "mix_vco2", "vcf_reso", "mix_sub" })
        EXPECT_EQ(real(processor, id), 0.0f) << id;
}

// What a restore or a preset load gives each parameter, from a parameter tree whose values a
// host has set raw. Only PARAM elements count; every parameter a PARAM element names ends at
// exactly its value's normalised form.
TEST(ReplaceParameterState, OnlyPARAMElementsCountAndEveryGivenParameterEndsExactlyAtItsValue)
{
    struct Child
    {
        const char* type;
        const char* id;
        // With no "value" attribute, the "switch without value" case expects the switch's default.
        const char* value; // nullptr: no "value" attribute
    };
    struct Expectation
    {
        const char* id;
        // Compared exactly against getValue(), on the 0 to 1 scale.
        float normalised;
    };
    struct Case
    {
        const char* what;
        std::vector<Child> children;
        std::vector<Expectation> expected;
    };

    // Before each case the switches hold raw host values (seq_run on at 0.71, vco_hard_sync off
    // at 0.3), mix_noise and out_gain the normalised values 0.25 and 0.5.
    const Case cases[] = {
        { "a switch on at 0.71, restored on", { { "PARAM", "seq_run", "1" } }, { { "seq_run", 1.0f } } },
        { "a switch off at 0.3, restored off", { { "PARAM", "vco_hard_sync", "0" } }, { { "vco_hard_sync", 0.0f } } },
        { "a switch on at 0.71, restored off", { { "PARAM", "seq_run", "0" } }, { { "seq_run", 0.0f } } },
        { "a switch restored from a value between", { { "PARAM", "seq_run", "0.6" } }, { { "seq_run", 1.0f } } },
        { "a switch without value takes its default", { { "PARAM", "vco_hard_sync", nullptr } }, { { "vco_hard_sync", 0.0f } } },
        { "a switch the document does not name keeps its raw value", { { "PARAM", "mix_noise", "0.5" } },
          { { "seq_run", 0.71f }, { "vco_hard_sync", 0.3f }, { "mix_noise", 0.5f } } },
        { "an element of another type with a parameter's id changes nothing",
          { { "NOTE", "out_gain", nullptr }, { "X", "mix_noise", "nan" }, { "X", "seq_run", "0" } },
          { { "out_gain", 0.5f }, { "mix_noise", 0.25f }, { "seq_run", 0.71f } } },
        { "such an element before the PARAM element of the same id", { { "X", "mix_noise", "0.9" }, { "PARAM", "mix_noise", "0.5" } },
          { { "mix_noise", 0.5f } } },
        { "such an element after it", { { "PARAM", "mix_noise", "0.5" }, { "X", "mix_noise", "0.9" } }, { { "mix_noise", 0.5f } } },
        { "the first of two PARAM elements of a parameter counts",
          { { "PARAM", "mix_noise", "0.75" }, { "PARAM", "mix_noise", "0.5" } }, { { "mix_noise", 0.75f } } },
        { "a PARAM value that is not a number", { { "PARAM", "mix_noise", "1e300" } }, { { "mix_noise", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no case sees another's changes.
        talvo::TalvoAudioProcessor processor;
        // 0.71 and 0.3 are raw host values, not the 0 or 1 a switch otherwise holds. The cases
        // check that a restore replaces them with exactly 0 or 1, and that a switch no PARAM names
        // keeps its raw value.
        processor.apvts.getParameter("seq_run")->setValueNotifyingHost(0.71f);
        processor.apvts.getParameter("vco_hard_sync")->setValueNotifyingHost(0.3f);
        processor.apvts.getParameter("mix_noise")->setValueNotifyingHost(0.25f);
        processor.apvts.getParameter("out_gain")->setValueNotifyingHost(0.5f);

        juce::ValueTree incoming("PARAMETERS");
        for (const auto& child : c.children)
        {
            juce::ValueTree element(child.type);
            element.setProperty("id", child.id, nullptr);
            if (child.value != nullptr)
                element.setProperty("value", child.value, nullptr);
            incoming.appendChild(element, nullptr);
        }
        talvo::replaceParameterState(processor.apvts, incoming);

        for (const auto& e : c.expected)
        {
            // An exact comparison: a value of 0.6 for seq_run must end at 1.0 itself, not near it.
            EXPECT_EQ(processor.apvts.getParameter(e.id)->getValue(), e.normalised) << c.what << ": " << e.id;
        }

        // One PARAM element per parameter, the other children kept in their order.
        std::map<juce::String, int> params;
        juce::StringArray others;
        // Walks the live state after the replace. PARAM children are counted by id, and every
        // other child is recorded as "type:id" in order.
        for (const auto& child : processor.apvts.copyState())
        {
            if (child.hasType("PARAM"))
                ++params[child.getProperty("id").toString()];
            else
                others.add(child.getType().toString() + ":" + child.getProperty("id").toString());
        }
        // 75 distinct ids, each counted once. A duplicate PARAM in the incoming tree, as in the
        // "first of two" case, must leave no second element behind.
        EXPECT_EQ(params.size(), 75u) << c.what;
        for (const auto& [id, count] : params)
            EXPECT_EQ(count, 1) << c.what << ": " << id;
        juce::StringArray expectedOthers;
        for (const auto& child : c.children)
            if (juce::String(child.type) != "PARAM")
                expectedOthers.add(juce::String(child.type) + ":" + child.id);
        // The incoming tree's non-PARAM children must appear in the live tree in their original
        // order.
        EXPECT_EQ(others, expectedOthers) << c.what;
    }
}

// The host hears of the corrected value: a listener stands in for it.
TEST(ReplaceParameterState, AHostHearsOfASwitchRestoredFromARawValue)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        // Records every value the parameter announces, in order, as a host would receive them.
        void parameterValueChanged(int, float value) override { values.push_back(value); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    };

    talvo::TalvoAudioProcessor processor;
    auto* seqRun = processor.apvts.getParameter("seq_run");
    // Set before the listener is added, so this 0.71 is not among the recorded values.
    seqRun->setValueNotifyingHost(0.71f);
    Counter counter;
    seqRun->addListener(&counter);

    juce::ValueTree incoming("PARAMETERS");
    incoming.appendChild(param("seq_run", 1), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);
    seqRun->removeListener(&counter);

    // Exactly one notification, carrying 1.0. The switch already read as on at 0.71, yet the move
    // to 1.0 is still announced, and only once.
    EXPECT_EQ(counter.values, std::vector<float>{ 1.0f });
}

} // namespace
