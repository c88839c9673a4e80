// Loads the built TALVO.vst3 the way a host does, through the framework's own VST3 hosting,
// with no display: what the host sees of the instrument, a render, and a state round trip
// between two instances.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/CommaLocale.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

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


// A host, or another plug-in in its process, may make a decimal-comma locale the process's
// global C++ locale; the module shares it.
TEST_F(HostLoad, UnderAHostWideDecimalCommaLocaleTheStateIsWrittenAndRestoredAsUnderTheCLocale)
{
    auto source = load();
    auto underCInstance = load();
    auto underCommaInstance = load();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(underCInstance, nullptr);
    ASSERT_NE(underCommaInstance, nullptr);

    // Values all over every range, most of whose texts need many decimals.
    for (int i = 0; i < 75; ++i)
        source->getParameters()[i]->setValueNotifyingHost((float)(i + 1) / 77.0f);
    juce::MemoryBlock underC;
    source->getStateInformation(underC);
    underCInstance->setStateInformation(underC.getData(), (int)underC.getSize());

    talvo::test::ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << talvo::test::ScopedCommaLocale::missing();

    juce::MemoryBlock underComma;
    source->getStateInformation(underComma);
    EXPECT_TRUE(underComma == underC);

    underCommaInstance->setStateInformation(underComma.getData(), (int)underComma.getSize());
    const auto& expected = underCInstance->getParameters();
    const auto& restored = underCommaInstance->getParameters();
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(restored[i]->getValue(), expected[i]->getValue()) << expected[i]->getName(100);
}

TEST_F(HostLoad, AfterARestoreTheHostReadsEverySwitchAtExactlyItsRestoredValue)
{
    auto source = load();
    auto instance = load();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(instance, nullptr);

    const auto named = [](juce::AudioPluginInstance& plugin, const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* param : plugin.getParameters())
            if (param->getName(100) == name)
                return param;
        return nullptr;
    };

    // A host that set a switch to a raw normalised value (what randomising hosts do) must read
    // exactly 0 or 1 once a state has been restored, whatever it set before.
    struct Case
    {
        const char* name;
        float saved;   // the switch in the saved state
        float before;  // the raw value the host set before the restore
    };
    const Case cases[] = {
        { "Seq Run", 0.0f, 0.00687697f },     // off in the state, off before
        { "VCO2 Seq Enable", 1.0f, 0.710222f }, // on in both
        { "VCO1 Seq Enable", 0.0f, 0.71f },     // on before, off in the state
        { "VCO Hard Sync", 1.0f, 0.3f },        // off before, on in the state
    };
    for (const auto& c : cases)
    {
        auto* param = named(*source, c.name);
        ASSERT_NE(param, nullptr) << c.name;
        param->setValueNotifyingHost(c.saved);
    }
    juce::MemoryBlock state;
    source->getStateInformation(state);

    for (const auto& c : cases)
        named(*instance, c.name)->setValueNotifyingHost(c.before);
    instance->setStateInformation(state.getData(), (int)state.getSize());

    for (const auto& c : cases)
        EXPECT_EQ(named(*instance, c.name)->getValue(), c.saved) << c.name;
}

TEST_F(HostLoad, AStateWithSnapshotsRestoresIntoAFreshInstanceAndRendersTheSame)
{
    auto first = load();
    auto second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The host keeps the module's own chunk, base64-encoded, inside a document of its own.
    const auto hostState = [](const juce::XmlElement& document)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary(document, chunk);
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")->addTextElement(chunk.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary(state, wrapped);
        return wrapped;
    };
    // Saving also waits for the module's message thread to run what was posted before.
    const auto savedDocument = [](juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock wrapped;
        instance.getStateInformation(wrapped);
        juce::MemoryBlock chunk;
        if (auto state = juce::AudioProcessor::getXmlFromBinary(wrapped.getData(), (int)wrapped.getSize()))
            if (auto* component = state->getChildByName("IComponent"))
                chunk.fromBase64Encoding(component->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize());
    };

    // A state as an earlier session saved it: the cutoff moved by hand after a blend between
    // snapshots of 200 Hz and 2000 Hz at 0.4 (a blend would put it at 920 Hz).
    juce::XmlElement document("PARAMETERS");
    document.setAttribute("presetName", "Kick");
    const std::pair<const char*, const char*> values[] = {
        { "vcf_cutoff", "700" }, { "out_gain", "-6" }, { "vcf_mode", "1" }, { "vca_eg_dec", "400" }, { "morph", "0.4" },
    };
    for (const auto& [id, value] : values)
    {
        auto* param = document.createNewChildElement("PARAM");
        param->setAttribute("id", id);
        param->setAttribute("value", value);
    }
    auto* snapshots = document.createNewChildElement("MORPH_SNAPSHOTS");
    snapshots->setAttribute("hasA", 1);
    snapshots->setAttribute("hasB", 1);
    snapshots->setAttribute("morph", 0.4);
    snapshots->setAttribute("a_vcf_cutoff", 200.0);
    snapshots->setAttribute("b_vcf_cutoff", 2000.0);
    snapshots->setAttribute("a_out_gain", -12.0);
    snapshots->setAttribute("b_out_gain", 6.0);

    const auto restoredState = hostState(document);
    first->setStateInformation(restoredState.getData(), (int)restoredState.getSize());
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    second->setStateInformation(saved.getData(), (int)saved.getSize());

    const auto fromFirst = savedDocument(*first);
    const auto fromSecond = savedDocument(*second);
    ASSERT_NE(fromFirst, nullptr);
    ASSERT_NE(fromSecond, nullptr);
    EXPECT_EQ(fromFirst->getStringAttribute("presetName"), juce::String("Kick"));
    EXPECT_EQ(fromFirst->getChildByAttribute("id", "vcf_cutoff")->getDoubleAttribute("value"), 700.0);
    EXPECT_EQ(fromFirst->getNumChildElements(), 76);
    const auto* savedSnapshots = fromFirst->getChildElement(fromFirst->getNumChildElements() - 1);
    ASSERT_TRUE(savedSnapshots->hasTagName("MORPH_SNAPSHOTS"));
    EXPECT_EQ(savedSnapshots->getIntAttribute("hasA"), 1);
    EXPECT_EQ(savedSnapshots->getIntAttribute("hasB"), 1);
    EXPECT_FLOAT_EQ((float)savedSnapshots->getDoubleAttribute("morph"), 0.4f);
    EXPECT_EQ(savedSnapshots->getDoubleAttribute("a_vcf_cutoff"), 200.0);
    EXPECT_EQ(savedSnapshots->getDoubleAttribute("b_vcf_cutoff"), 2000.0);
    EXPECT_EQ(savedSnapshots->getDoubleAttribute("b_out_gain"), 6.0);
    EXPECT_TRUE(fromSecond->isEquivalentTo(fromFirst.get(), false))
        << fromSecond->toString().toStdString() << "\n" << fromFirst->toString().toStdString();

    const auto& params = first->getParameters();
    const auto& restored = second->getParameters();
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(restored[i]->getValue(), params[i]->getValue()) << params[i]->getName(100);

    // The same note through both instances.
    const auto renderNote = [](juce::AudioPluginInstance& instance)
    {
        prepare(instance);
        constexpr int blocks = 40;
        juce::AudioBuffer<float> all(2, blocks * blockSize);
        juce::AudioBuffer<float> block(2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            block.clear();
            instance.processBlock(block, midi);
            for (int channel = 0; channel < 2; ++channel)
                all.copyFrom(channel, b * blockSize, block, channel, 0, blockSize);
        }
        instance.releaseResources();
        return all;
    };
    const auto outFirst = renderNote(*first);
    const auto outSecond = renderNote(*second);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < outFirst.getNumSamples(); ++i)
        {
            const float sample = outFirst.getSample(channel, i);
            ASSERT_TRUE(std::isfinite(sample)) << channel << " " << i;
            ASSERT_EQ(outSecond.getSample(channel, i), sample) << channel << " " << i;
        }
}

TEST_F(HostLoad, TheHostsControllerChangesReachTheLearnMapAndMoveABoundParameter)
{
    // The bindings come from the per-user settings file, which the module reads when it makes
    // its first instance in this process (each test runs in a process of its own, with its own
    // temporary home folder).
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                          .getChildFile("Brevindor/TALVO/TALVO.settings"),
                                      options);
        settings.setValue("midiMap", "74:vcf_cutoff");
        ASSERT_TRUE(settings.saveIfNeeded());
    }

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    prepare(*instance);

    const auto& params = instance->getParameters();
    const auto named = [&params](const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* param : params)
            if (param->getName(100) == name)
                return param;
        return nullptr;
    };
    // The wrapper offers one parameter per channel and controller, channels counted from 0.
    auto* controller74 = named("MIDI CC 9|74");
    auto* controller71 = named("MIDI CC 0|71");
    ASSERT_NE(controller74, nullptr);
    ASSERT_NE(controller71, nullptr);

    // The real value of a parameter, read from the module's saved state.
    const auto stateValue = [&instance](const char* identifier)
    {
        juce::MemoryBlock wrapped;
        instance->getStateInformation(wrapped);
        juce::MemoryBlock chunk;
        if (auto state = juce::AudioProcessor::getXmlFromBinary(wrapped.getData(), (int)wrapped.getSize()))
            if (auto* component = state->getChildByName("IComponent"))
                chunk.fromBase64Encoding(component->getAllSubText());
        if (auto document = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize()))
            if (auto* param = document->getChildByAttribute("id", identifier))
                return param->getDoubleAttribute("value");
        return -1.0;
    };
    const double resonance = stateValue("vcf_reso");

    // A host value v reaches the module as controller value floor(128 v), at most 127; the
    // cutoff lands on its skewed scale at that value / 127. The host's own controller
    // messages take the same way: it turns them into the same parameter changes.
    struct Case
    {
        const char* what;
        float hostValue;          // for a parameter change
        int midiValue;            // for a controller message from the host, or -1
        double cutoff;
        double tolerance;
    };
    const Case cases[] = {
        { "parameter change to 1", 1.0f, -1, 20000.0, 0.0 },
        { "parameter change to 0", 0.0f, -1, 20.0, 0.0 },
        { "parameter change to 0.5", 0.5f, -1, 2054.8, 1.0 },
        { "controller message 127", 0.0f, 127, 20000.0, 0.0 },
        { "controller message 0", 0.0f, 0, 20.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MidiBuffer midi;
        if (c.midiValue < 0)
            controller74->setValueNotifyingHost(c.hostValue);
        else
            midi.addEvent(juce::MidiMessage::controllerEvent(10, 74, c.midiValue), 0);
        controller71->setValueNotifyingHost(c.midiValue < 0 ? 1.0f - c.hostValue : 0.5f);

        juce::AudioBuffer<float> block(2, blockSize);
        block.clear();
        instance->processBlock(block, midi);

        EXPECT_NEAR(stateValue("vcf_cutoff"), c.cutoff, c.tolerance);
        EXPECT_EQ(stateValue("vcf_reso"), resonance) << "an unbound controller moves nothing";
    }
    instance->releaseResources();
}

// VST3 forbids a block longer than the maximum the host announced in setupProcessing, yet
// hosts send them. The framework's hosting passes the buffer's length as the block's length,
// as such a host does. The instrument renders what its buffers hold, from the block's start,
// and leaves the rest of the host's outputs silent, block after block.
TEST_F(HostLoad, ABlockLongerThanTheAnnouncedMaximumRendersWhatFitsAndLeavesTheRestSilent)
{
    // Blocks of `length` after announcing `maximum`, a note at the first one's start; the
    // host's buffer holds leftovers of its own.
    const auto renderNote = [](juce::AudioPluginInstance& instance, int maximum, int length, int blocks)
    {
        instance.setPlayConfigDetails(0, 2, sampleRate, maximum);
        instance.prepareToPlay(sampleRate, maximum);
        std::vector<juce::AudioBuffer<float>> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block(2, length);
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill(block.getWritePointer(channel), 0.25f, length);
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            instance.processBlock(block, midi);
            out.push_back(std::move(block));
        }
        instance.releaseResources();
        return out;
    };

    constexpr int blocks = 3;
    auto normalInstance = load();
    ASSERT_NE(normalInstance, nullptr);
    const auto normal = renderNote(*normalInstance, 512, 512, blocks);
    ASSERT_GT(normal[0].getMagnitude(0, 0, 512), 0.01f);

    struct Case
    {
        int maximum;  // announced in setupProcessing
        int length;   // of the blocks the host then sends
        int rendered; // samples of each block the instrument renders
    };
    const Case cases[] = {
        { 512, 513, 512 }, { 512, 600, 512 }, { 512, 8192, 512 }, { 512, 65536, 512 }, { 0, 512, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.length) + " samples after a maximum of " + juce::String(c.maximum));
        auto instance = load();
        ASSERT_NE(instance, nullptr);
        const auto out = renderNote(*instance, c.maximum, c.length, blocks);
        for (int b = 0; b < blocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                // The first block's note is rendered as in a normal block; the later blocks go
                // on where the rendered part of the one before ended, as normal blocks do.
                const auto* rendered = out[(size_t)b].getReadPointer(channel);
                const auto* expected = normal[(size_t)b].getReadPointer(channel);
                EXPECT_EQ(std::mismatch(rendered, rendered + c.rendered, expected).first - rendered, c.rendered)
                    << "first sample unlike a normal block's, block " << b << ", channel " << channel;
                EXPECT_EQ(out[(size_t)b].getMagnitude(channel, c.rendered, c.length - c.rendered), 0.0f)
                    << "block " << b << ", channel " << channel;
            }
        }
    }
}

} // namespace
