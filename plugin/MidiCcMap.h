#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Binds MIDI continuous controllers to parameters.
class MidiCcMap
{
public:
    // Copies the processor's flat parameter list.
    void init(juce::AudioProcessor& processor);

    // Reads the bindings from the settings file.
    void load();

    // Applies controller messages to their bound parameters; the buffer is left as it is.
    void processMidi(const juce::MidiBuffer& midi);

private:
    juce::Array<juce::AudioProcessorParameter*> params;
};
