#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The real-time voice engine. Until the voice is built it renders silence and reports no
// latency.
class SynthEngine
{
public:
    SynthEngine() = default;

    // Stores the processor's parameter tree; called once, right after construction.
    void setParameterState(juce::AudioProcessorValueTreeState* state) { parameterState = state; }

    // Sizes the engine for the host's sample rate and largest block.
    void prepare(double newSampleRate, int maximumBlockSize);

    // Returns the run-time state to silence.
    void reset();

    // The decimation delay in host samples, measured by the last prepare (0 before any).
    double getLatencySamples() const { return latencySamples; }

    // Renders the block into channels 0 and 1 of the buffer.
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

private:
    double sampleRate = 48000.0;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    double latencySamples = 0.0;
    int maxBlockSize = 0;
};
