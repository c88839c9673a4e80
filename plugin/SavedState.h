#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvo
{

// The parameter tree's state type and the child that carries the morph snapshots in a saved
// state; the live tree never holds that child.
inline const juce::Identifier parametersType { "PARAMETERS" };
inline const juce::Identifier morphSnapshotsType { "MORPH_SNAPSHOTS" };

// Makes `incoming` the parameter tree's state, as a restore or a preset load does, without
// losing anything the incoming tree does not speak about:
//  - a parameter without a PARAM element keeps its current value;
//  - the live state type stays "PARAMETERS", whatever the incoming root's letter case;
//  - "MORPH_SNAPSHOTS" children never reach the live tree;
//  - a PARAM value that is not a finite number reads as 0, like any text that is not a number.
// Root attributes (such as "presetName") are adopted as they are.
void replaceParameterState(juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& incoming);

} // namespace talvo
