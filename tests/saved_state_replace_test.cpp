// Replacing the parameter tree's state keeps what the incoming tree does not speak about.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/SavedState.h"
#include "tests/support/ParameterAccess.h"

namespace
{

using talvo::test::real;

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
    processor.apvts.getParameter("out_gain")->setValueNotifyingHost(0.25f);
    const float gainBefore = real(processor, "out_gain");

    juce::ValueTree incoming("PARAMETERS");
    incoming.appendChild(param("vcf_cutoff", 440.0), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    EXPECT_FLOAT_EQ(real(processor, "vcf_cutoff"), 440.0f);
    EXPECT_FLOAT_EQ(real(processor, "out_gain"), gainBefore);
    EXPECT_EQ(processor.apvts.state.getNumChildren(), 75);
}

TEST(ReplaceParameterState, TheLiveTypeStaysParametersWhateverTheIncomingLetterCase)
{
    talvo::TalvoAudioProcessor processor;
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
    incoming.appendChild(param("out_gain", "nan"), nullptr);
    incoming.appendChild(param("mix_vco2", "inf"), nullptr);
    incoming.appendChild(param("vcf_reso", "-inf"), nullptr);
    incoming.appendChild(param("mix_sub", "text"), nullptr);
    talvo::replaceParameterState(processor.apvts, incoming);

    for (const char* id : { "out_gain", "mix_vco2", "vcf_reso", "mix_sub" })
        EXPECT_EQ(real(processor, id), 0.0f) << id;
}

} // namespace
