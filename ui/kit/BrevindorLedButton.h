#pragma once
// The kit's LED switch: a rounded body with a round LED on its left and a mono-spaced label,
// lit (LED glowing, body tinted) while the button is enabled and on. An optional second text
// follows the label in the sans font. Whether a click toggles it is the creator's choice
// (juce::Button::setClickingTogglesState). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class BrevindorLedButton : public juce::Button
{
public:
    // The button is named `name`; `label` is drawn in the mono bold font and `detailText`, when
    // not empty, after it in the sans font.
    BrevindorLedButton(const juce::String& name, juce::String label, juce::String detailText);
    ~BrevindorLedButton() override;

    // The colour of the lit LED and the tint of the lit body, in place of the theme's lime.
    // Repaints on every call.
    void setLedColour(juce::Colour colour);

    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    bool hasOwnLedColour() const noexcept { return hasLedColour; }
    juce::Colour getLedColour() const noexcept { return ledColour; }

    // Lit while enabled and on.
    bool isLit() const;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String label;
    juce::String detailText;
    juce::Colour ledColour;
    bool hasLedColour = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorLedButton)
};
