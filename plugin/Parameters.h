#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/TypedValue.h"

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

// A continuous parameter whose value is in a unit (Hz, ms, dB) or, with none, a ratio on its
// range. Its value text is the framework's. A text typed for it in a host's own parameter
// editor is read as the editor's knobs read theirs (talvo::readTypedValue): a bare number in
// the parameter's own unit, as its value text shows it; a number with that unit ("2 kHz",
// "1.5 s", "-6 dB"); on a ratio, a percentage ("40 %") of the range, or towards its ends where
// the range reaches below zero ("-40%"), as the knobs show ratios. Numbers outside the range are
// clamped; a text that is no number, or carries another unit, leaves the value as it is.
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter(const juce::ParameterID& identifier, const juce::String& displayName,
                   juce::NormalisableRange<float> valueRange, float defaultValue, ValueUnit valueUnit);

    float getValueForText(const juce::String& text) const override;

    const ValueUnit unit;
};

// A float parameter with version hint 1, no unit label and the framework's default attributes,
// in the unit given.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter(const juce::String& identifier,
                                                              const juce::String& displayName,
                                                              juce::NormalisableRange<float> range,
                                                              float defaultValue,
                                                              ValueUnit unit = ValueUnit::none);

// The modulation sources and destinations, in choice order.
juce::StringArray modulationSourceNames();
juce::StringArray modulationDestinationNames();

} // namespace talvo
