#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/SynthEngine.h"
#include "plugin/MidiCcMap.h"
#include "plugin/MorphState.h"

#include <optional>

namespace talvo
{

// The object the host drives: owns the parameter tree, the engine, the controller map and
// the morph state, hands audio blocks to the engine and keeps the saved state.
class TalvoAudioProcessor : public juce::AudioProcessor,
                            public juce::ValueTree::Listener
{
public:
    TalvoAudioProcessor();
    ~TalvoAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void valueTreeRedirected(juce::ValueTree& treeWhichHasBeenChanged) override;

private:
    // Taken by the destructor and, declared before every other member, released only after
    // all of them are gone: the host may destroy the processor on a thread other than the
    // message thread, where the morph state's blend and the parameter tree's timer run.
    std::optional<juce::MessageManagerLock> destructionLock;

public:
    juce::AudioProcessorValueTreeState apvts;
    SynthEngine engine;
    MidiCcMap ccMap;
    MorphState morphState;

private:
    // Runs the morph state's pending blend on the message thread shortly after "morph" changed,
    // whichever thread changed it.
    class MorphBlendTimer : public juce::Timer
    {
    public:
        explicit MorphBlendTimer(MorphState& state) : morph(state) {}
        void timerCallback() override { morph.handleUpdateNowIfNeeded(); }

    private:
        MorphState& morph;
    };

    MorphBlendTimer morphBlendTimer { morphState };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvoAudioProcessor)
};

} // namespace talvo
