#pragma once
// The kit's linear fader: a slider without text box drawn as a narrow groove with tick marks,
// a fill in the accent colour from the groove's origin to the thumb and a small ribbed cap on
// the thumb, vertically or horizontally. Unipolar faders fill from the start of the groove
// (the bottom or the left end), bipolar ones from its middle and show a centre line. Any other
// slider style is drawn by the look-and-feel. The fader knows nothing of parameters; its
// value, range and dragging are the slider's own. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class BrevindorSlider : public juce::Slider
{
public:
    // A vertical fader without text box, unipolar, drawn in the given accent colour.
    explicit BrevindorSlider(juce::Colour accent);
    ~BrevindorSlider() override;

    // Fills from the middle of the groove (true) or from its start (false). Repaints only when
    // the flag changes, so it may be called on every timer tick.
    void setBipolar(bool shouldBeBipolar);
    bool isBipolar() const noexcept { return bipolar; }

    juce::Colour getAccentColour() const noexcept { return accentColour; }

    void paint(juce::Graphics& g) override;

private:
    // Draw the fader in the area (x, y, w, h) with the thumb at pixel position p along it.
    void paintVerticalFader(juce::Graphics& g, float x, float y, float w, float h, float p) const;
    void paintHorizontalFader(juce::Graphics& g, float x, float y, float w, float h, float p) const;

    juce::Colour accentColour; // the fill, the cap's centre line and the bipolar centre line
    bool bipolar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorSlider)
};
