#pragma once
// A labelled knob of the editor's VCO, mixer, filter, envelope and output sections: an
// 80 x 80 hardware knob centred at the top of the cell, its label under it and the unit
// caption under the label. The cell owns the knob and the knob's attachment to its
// parameter; the cell itself carries no component identifier, only the knob does, so the
// label area reports no parameter when hovered. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/RightClickable.h"
#include "ui/kit/BrevindorHardwareKnob.h"

#include <memory>

namespace talvo::ui
{

class KnobCell : public juce::Component
{
public:
    // The knob's side and the cell's size as the editor places it.
    static constexpr int knobSize = 80;
    static constexpr int cellWidth = 96;
    static constexpr int cellHeight = 112;

    // A knob for the parameter `parameterId` of the tree, with the editor's value text, the
    // colour as its accent and the value format code (a BrevindorKnob::FormatCode); `label`
    // and `unit` are drawn under it, the label in the colour.
    KnobCell(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& label,
             juce::Colour colour, int formatCode, const juce::String& unit);
    ~KnobCell() override;

    // The label in the colour in the 16 pixels under the knob, the unit caption in the
    // 14 pixels under the label.
    void paint(juce::Graphics& g) override;

    // The knob at the top, centred horizontally.
    void resized() override;

    const juce::String label;
    const juce::String unit;
    const juce::Colour colour;

    RightClickable<BrevindorHardwareKnob> knob;

private:
    // Declared last: it refers to the knob and goes first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobCell)
};

} // namespace talvo::ui
