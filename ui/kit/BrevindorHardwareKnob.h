#pragma once
// The rotary knob the editor places: a BrevindorKnob (drag, accent colour, value text and
// format codes, morph marker, inline value editor) drawn as a hardware dial, a thick ring
// with the value arc, a shaded cap with a pointer and the value text on the cap. The dial is
// drawn by the theme routine below from a fixed record of colours and proportions.
// Message thread only.

#include "ui/kit/BrevindorKnob.h"

#include <juce_graphics/juce_graphics.h>

namespace BrevindorTheme
{

// The colours and proportions of a hardware dial.
struct HardwareKnobStyle
{
    juce::Colour ringColour;               // ring of an enabled knob
    juce::Colour ringDisabledColour;       // ring of a disabled knob
    juce::Colour capHighlightColour;       // cap gradient at its highlight point
    juce::Colour capShadowColour;          // cap gradient at its far point
    juce::Colour capOutlineColour;         // cap outline when enabled
    juce::Colour capDisabledColour;        // flat cap fill when disabled
    juce::Colour capDisabledOutlineColour; // cap outline when disabled
    juce::Colour pointerColour;            // pointer line
    juce::Colour textColour;               // value text
    float ringThickness = 0.0f;            // ring and value arc stroke; sets the marker dot size
    float ringInset = 0.0f;                // ring radius = half the shorter side minus this
    float capScale = 0.0f;                 // cap radius as a fraction of the ring radius
    float textScale = 0.0f;                // text height as a fraction of the ring radius (at least 12)
};

// Draws a knob as a hardware dial in bounds: nothing when the ring radius would be under 8;
// a disabled knob as a grey ring and a flat cap only. Reads the knob and changes nothing.
void drawHardwareKnob(juce::Graphics& g, BrevindorKnob& knob, juce::Rectangle<float> bounds,
                      const HardwareKnobStyle& style);

} // namespace BrevindorTheme

class BrevindorHardwareKnob : public BrevindorKnob
{
public:
    // The base knob with the same style index and format code, drawn as a dial.
    BrevindorHardwareKnob(int styleIndex, int valueFormatCode);
    ~BrevindorHardwareKnob() override;

    void paint(juce::Graphics& g) override;

    BrevindorTheme::HardwareKnobStyle knobStyle; // the same for every hardware knob

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorHardwareKnob)
};
