#include "engine/SynthEngine.h"

void SynthEngine::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = maximumBlockSize;
    reset();
}

void SynthEngine::reset() {}

void SynthEngine::process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, juce::AudioPlayHead*)
{
    for (int channel = 0; channel < juce::jmin(2, buffer.getNumChannels()); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}
