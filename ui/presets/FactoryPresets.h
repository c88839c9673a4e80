#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace talvo::presets
{

// One built-in preset: its name and the parameter values it sets, as (identifier, real
// value) pairs in stored order. Values are in the parameters' own units (Hz, milliseconds,
// plain amounts), a choice's index from 0, or 0 and 1 for a switch. Applying a preset first
// returns every parameter but "morph" to its default, so parameters it does not name take
// their defaults.
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

// The twenty factory presets, built on first use and never changed afterwards. Call on the
// message thread.
const std::vector<FactoryPreset>& getFactoryPresets();

// Appends the twenty factory presets, in order, to `bank`.
void buildFactoryPresets(std::vector<FactoryPreset>& bank);

} // namespace talvo::presets
