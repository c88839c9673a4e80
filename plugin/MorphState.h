#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvo
{

// Snapshots A and B of the continuous parameters and the blend between them.
class MorphState
{
public:
    MorphState() = default;

    // Binds the morph state to the processor's parameter tree.
    void attach(juce::AudioProcessorValueTreeState& state) { tree = &state; }

private:
    juce::AudioProcessorValueTreeState* tree = nullptr;
};

} // namespace talvo
