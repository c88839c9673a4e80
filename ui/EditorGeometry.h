#pragma once
// The editor's fixed geometry that more than one of its parts uses, each figure written
// once: the layout places the controls by it, the painting draws around them and the poll
// repaints its areas. Editor coordinates of the fixed 1200 x 750 window.

#include <juce_graphics/juce_graphics.h>

namespace talvo::ui
{

// Areas of the window.
namespace editorArea
{
// The info bar, over the recessed panel that the painting draws under it.
inline const juce::Rectangle<int> infoBar{16, 50, 648, 34};
// The step strip over the sequencer's knob columns: repainted when the current step changes.
inline const juce::Rectangle<int> stepStrip{116, 436, 1064, 22};
// The SET tabs, each framed by a ring that the painting draws.
inline const juce::Rectangle<int> setATab{736, 54, 56, 26};
inline const juce::Rectangle<int> setBTab{1030, 54, 56, 26};
// The morph percentage text, between the morph fader and SET B.
inline const juce::Rectangle<int> morphPercentage{960, 54, 44, 26};
} // namespace editorArea

namespace editorGeometry
{

// The modulation slots, side by side: a source box, a destination box and an amount fader
// on one line each.
inline constexpr int numModSlots = 4;
inline constexpr int modSlotPitch = 272;
inline constexpr int modSlotTop = 391, modSlotHeight = 26;
inline constexpr int modSourceLeft = 92, modSourceWidth = 88;
inline constexpr int modDestLeft = 198, modDestWidth = 98;
inline constexpr int modAmountLeft = 304, modAmountWidth = 52;

// The sequencer: one column of step knobs per step, one row (lane) each for pitch, velocity
// and pan.
inline constexpr int numSteps = 8;
inline constexpr int stepColumnPitch = 133;
inline constexpr int stepKnobLeft = 142, stepKnobSize = 80;
inline constexpr int pitchLaneTop = 462, velocityLaneTop = 548, panLaneTop = 634;

// The MIDI-learn outline turns from bright to dim and back every this many polls.
inline constexpr int learnBlinkPolls = 15;

} // namespace editorGeometry

} // namespace talvo::ui
