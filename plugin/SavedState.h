#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvo
{

// The parameter tree's state type and the child that carries the morph snapshots in a saved
// state; the live tree never holds that child. Plain texts, made at compile time, so the static
// objects of any file may use them whatever the order in which those objects are made.
inline constexpr const char* parametersType = "PARAMETERS";
inline constexpr const char* morphSnapshotsType = "MORPH_SNAPSHOTS";

// A number stored in a saved state or a preset as the instrument reads it: text that is not a
// finite single-precision number ("nan", "inf", "1e300", "loud") reads as 0; the reader then
// clamps it into the range it needs.
float readNumber(const juce::var& value);

// Makes `incoming` the parameter tree's state, as a restore or a preset load does, without
// losing anything the incoming tree does not speak about:
//  - a parameter without a PARAM element keeps its current value;
//  - the live state type stays "PARAMETERS", whatever the incoming root's letter case;
//  - "MORPH_SNAPSHOTS" children never reach the live tree;
//  - only PARAM elements count, for whether a parameter is given and for its value; the first
//    PARAM of a parameter counts and later ones are dropped; other children stay in the tree
//    and change nothing, whatever their "id";
//  - a PARAM value reads as readNumber does;
//  - every parameter given ends at exactly its value's normalised form (0 or 1 for a switch),
//    with host notification, even when the framework took it as unchanged.
// Root attributes (such as "presetName") are adopted as they are.
void replaceParameterState(juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& incoming);

class MorphState;

// The saved state the host keeps in its project: the parameter tree as a "PARAMETERS"
// document (its root properties such as "presetName", one PARAM element per parameter) with
// exactly one "MORPH_SNAPSHOTS" element last, framed as the framework's XML state chunk: the
// magic "VC2!", the text's length, the single-line UTF-8 text and a zero byte.
void writeSavedState(juce::AudioProcessorValueTreeState& apvts, const MorphState& morph,
                     juce::MemoryBlock& destination);

// Restores a chunk written by writeSavedState: the parameters (see replaceParameterState),
// then the snapshots from the first "MORPH_SNAPSHOTS" element, or fresh snapshots of the
// restored values when there is none. A chunk that is too short, lacks the magic number, has
// no text, does not parse or whose root is not "PARAMETERS" in any letter case is ignored and
// nothing changes; the result says whether the chunk was taken.
bool restoreSavedState(juce::AudioProcessorValueTreeState& apvts, MorphState& morph,
                       const void* data, int sizeInBytes);

} // namespace talvo
