// Loads the built TALVO.vst3 the way a host does, through the framework's own VST3 hosting,
// with no display: what the host sees of the instrument, a render, and a state round trip
// between two instances.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{

juce::File bundle()
{
    // The module binary lies in TALVO.vst3/Contents/x86_64-linux.
    return juce::File(TALVO_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

class HostLoad : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    juce::VST3PluginFormat format;

    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundle().getFullPathName());
        EXPECT_EQ(types.size(), 1);
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(describe(), sampleRate, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    static void prepare(juce::AudioPluginInstance& instance)
    {
        instance.setPlayConfigDetails(0, 2, sampleRate, blockSize);
        instance.prepareToPlay(sampleRate, blockSize);
    }

    static juce::AudioBuffer<float> render(juce::AudioPluginInstance& instance, int blocks)
    {
        juce::AudioBuffer<float> all(2, blocks * blockSize);
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            instance.processBlock(block, midi);
            for (int channel = 0; channel < 2; ++channel)
                all.copyFrom(channel, b * blockSize, block, channel, 0, blockSize);
        }
        return all;
    }
};

TEST_F(HostLoad, TheHostSeesTheInstrumentsIdentity)
{
    ASSERT_TRUE(bundle().isDirectory()) << bundle().getFullPathName();
    const auto description = describe();
    EXPECT_EQ(description.name, juce::String("TALVO"));
    EXPECT_EQ(description.manufacturerName, juce::String("Brevindor"));
    EXPECT_EQ(description.version, juce::String("1.2.0"));
    EXPECT_EQ(description.category, juce::String("Instrument|Synth"));
    EXPECT_TRUE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 0);
    EXPECT_EQ(description.numOutputChannels, 2);
    EXPECT_EQ(description.pluginFormatName, juce::String("VST3"));
}

TEST_F(HostLoad, TheHostSeesNoInputAStereoOutputAndTheParametersInOrder)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);

    EXPECT_EQ(instance->getBusCount(true), 0);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(false, 0)->getName(), juce::String("Output"));
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_EQ(instance->getTailLengthSeconds(), 0.0);

    const auto& params = instance->getParameters();
    ASSERT_GE(params.size(), 76); // ours, then the wrapper's own
    const char* expectedNames[] = { "VCO1 Freq", "VCO1 Waveform", "VCO1 EG Amt", "VCO1 Seq Enable", "Sub Shape" };
    for (int i = 0; i < (int)std::size(expectedNames); ++i)
        EXPECT_EQ(params[i]->getName(100), juce::String(expectedNames[i])) << i;
    EXPECT_EQ(params[25]->getName(100), juce::String("VCA Vel Depth"));
    EXPECT_EQ(params[50]->getName(100), juce::String("Seq Run"));
    EXPECT_EQ(params[62]->getName(100), juce::String("Mod 1 Src"));
    EXPECT_EQ(params[74]->getName(100), juce::String("Morph"));
    EXPECT_EQ(params[75]->getName(100), juce::String("Bypass"));
}

TEST_F(HostLoad, AFreshInstanceRendersSilence)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    prepare(*instance);
    const auto out = render(*instance, 40);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(out.getMagnitude(channel, 0, out.getNumSamples()), 0.0f);
    instance->releaseResources();
}

TEST_F(HostLoad, StateSavedFromOneInstanceRestoresIntoAFreshOne)
{
    auto first = load();
    auto second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The ends of every range are legal values of every kind of parameter, so the host's
    // view of each value is exact.
    const auto& params = first->getParameters();
    for (int i = 0; i < 75; ++i)
        params[i]->setValueNotifyingHost(params[i]->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);
    second->setStateInformation(state.getData(), (int)state.getSize());

    const auto& restored = second->getParameters();
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(restored[i]->getValue(), params[i]->getValue()) << params[i]->getName(100);
}

} // namespace
