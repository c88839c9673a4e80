#include "plugin/PluginProcessor.h"

#include "plugin/Parameters.h"
#include "ui/TalvoEditor.h"

#include <cmath>

namespace talvo
{

TalvoAudioProcessor::TalvoAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout())
{
    engine.setParameterState(&apvts);
    morphState.attach(apvts);
    apvts.state.addListener(this);
    ccMap.init(*this);
    ccMap.load();
}

TalvoAudioProcessor::~TalvoAudioProcessor()
{
    apvts.state.removeListener(this);
}

const juce::String TalvoAudioProcessor::getName() const { return "TALVO"; }

void TalvoAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    // Halves go away from zero (a 2.5-sample delay reports 3).
    setLatencySamples((int)std::lround(engine.getLatencySamples()));
}

void TalvoAudioProcessor::releaseResources() {}

void TalvoAudioProcessor::reset() { engine.reset(); }

void TalvoAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    ccMap.processMidi(midi);
    engine.process(buffer, midi, getPlayHead());
}

bool TalvoAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* TalvoAudioProcessor::createEditor() { return new ui::TalvoEditor(*this); }

bool TalvoAudioProcessor::hasEditor() const { return true; }

bool TalvoAudioProcessor::acceptsMidi() const { return true; }

bool TalvoAudioProcessor::producesMidi() const { return false; }

double TalvoAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int TalvoAudioProcessor::getNumPrograms() { return 1; }

int TalvoAudioProcessor::getCurrentProgram() { return 0; }

void TalvoAudioProcessor::setCurrentProgram(int) {}

const juce::String TalvoAudioProcessor::getProgramName(int) { return {}; }

void TalvoAudioProcessor::changeProgramName(int, const juce::String&) {}

void TalvoAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void TalvoAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName(apvts.state.getType()))
            apvts.replaceState(juce::ValueTree::fromXml(*xml));
}

void TalvoAudioProcessor::valueTreeRedirected(juce::ValueTree&) {}

} // namespace talvo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new talvo::TalvoAudioProcessor(); }
