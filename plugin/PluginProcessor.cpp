#include "plugin/PluginProcessor.h"

#include "plugin/Parameters.h"
#include "plugin/SavedState.h"
#include "ui/TalvoEditor.h"
#include "ui/linux/XErrorContainment.h"

#include <cmath>

namespace talvo
{
namespace
{
// Takes the message-manager lock when there is a message loop to grant it: without a message
// manager, or once its loop has been told to stop, the framework's lock would wait forever.
// On the message thread itself the lock is granted at once.
void lockMessageThread(std::optional<juce::MessageManagerLock>& lock)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->hasStopMessageBeenSent())
        lock.emplace();
}

// How often the message thread looks for a blend that a change of "morph" left pending: short
// enough that the sound follows the morph fader or the host's automation without a felt delay.
constexpr int morphBlendIntervalMs = 10;

} // namespace

TalvoAudioProcessor::TalvoAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout())
{
    engine.setParameterState(&apvts);
    morphState.attach(apvts);
    // Without a message manager there is no message thread to run a blend on.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        morphBlendTimer.startTimer(morphBlendIntervalMs);
    apvts.state.addListener(this);
    ccMap.init(*this);
    ccMap.load();
}

TalvoAudioProcessor::~TalvoAudioProcessor()
{
    // Nothing of the message thread (a blend, the parameter tree's timer, the blend timer)
    // may run while the members are destroyed; on the message thread itself the lock is free.
    lockMessageThread(destructionLock);
    morphBlendTimer.stopTimer();
    apvts.state.removeListener(this);
    morphState.detach();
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

    // A host may pass a block without channels: there is nothing to render into, so the voice
    // is left as it was (its notes are not played).
    if (buffer.getNumChannels() == 0)
        return;

    engine.process(buffer, midi, getPlayHead());

    // The voice fills the first two channels; any further channel must not keep what the host
    // left in it.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

bool TalvoAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* TalvoAudioProcessor::createEditor()
{
    // From the first editor on, the errors of the framework's X connection stay inside the module.
    ui::containWindowSystemXErrors();
    return new ui::TalvoEditor(*this);
}

bool TalvoAudioProcessor::hasEditor() const { return true; }

bool TalvoAudioProcessor::acceptsMidi() const { return true; }

bool TalvoAudioProcessor::producesMidi() const { return false; }

double TalvoAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int TalvoAudioProcessor::getNumPrograms() { return 1; }

int TalvoAudioProcessor::getCurrentProgram() { return 0; }

void TalvoAudioProcessor::setCurrentProgram(int) {}

const juce::String TalvoAudioProcessor::getProgramName(int) { return {}; }

void TalvoAudioProcessor::changeProgramName(int, const juce::String&) {}

// The host may call the state functions on a thread other than the message thread (the VST3
// wrapper on Linux does until a view is attached). The morph state's fields and its blend
// belong to the message thread, so both calls hold the message-manager lock: a blend of the
// old snapshots can then neither run during a restore nor overwrite it afterwards.
void TalvoAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    std::optional<juce::MessageManagerLock> lock;
    lockMessageThread(lock);
    // A blend still pending from a change of "morph" belongs to the state being saved.
    morphState.handleUpdateNowIfNeeded();
    writeSavedState(apvts, morphState, destData);
}

void TalvoAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    std::optional<juce::MessageManagerLock> lock;
    lockMessageThread(lock);
    restoreSavedState(apvts, morphState, data, sizeInBytes);
}

void TalvoAudioProcessor::valueTreeRedirected(juce::ValueTree&) {}

} // namespace talvo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new talvo::TalvoAudioProcessor(); }
