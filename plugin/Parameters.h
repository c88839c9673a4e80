#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvo
{

// The instrument's 75 host-automatable parameters in eight groups. Identifiers are an
// external format (saved states, presets, controller maps and the editor key on them):
// never rename one.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// 0 to 1 in steps of 0.01.
juce::NormalisableRange<float> unitRange();

// -1 to 1 in steps of 0.01.
juce::NormalisableRange<float> bipolarRange();

// A float parameter with version hint 1, no unit label and the framework's default attributes.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter(const juce::String& identifier,
                                                              const juce::String& displayName,
                                                              juce::NormalisableRange<float> range,
                                                              float defaultValue);

// The modulation sources and destinations, in choice order.
juce::StringArray modulationSourceNames();
juce::StringArray modulationDestinationNames();

} // namespace talvo
