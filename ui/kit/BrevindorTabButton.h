#pragma once
// The kit's flat tab: only its text while off; while on, the text, a translucent fill and a
// thin frame, all in the button's tick colour (juce::ToggleButton::tickColourId, set by its
// creator). Hover and press draw nothing extra. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class BrevindorTabButton : public juce::ToggleButton
{
public:
    // A tab showing `buttonText`. Clicking does not toggle it; it starts in the kit's tab radio
    // group, which its creator may leave. Its text colour is the dim grey and its tick colour
    // the kit's blue until the creator sets its own.
    explicit BrevindorTabButton(const juce::String& buttonText);
    ~BrevindorTabButton() override;

    // The radio group the kit puts its tabs in.
    static constexpr int tabRadioGroup = 90210;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorTabButton)
};
