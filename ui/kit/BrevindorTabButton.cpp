/*
 * Sets up and paints the kit's tab. The constructor makes the tab respond to the mouse only,
 * without toggling itself, and joins it to the tab radio group. paintButton ignores hover and
 * press, adds a fill and frame only while the tab is on, and draws the text through the theme's
 * run-aware drawText.
 */
#include "ui/kit/BrevindorTabButton.h"

#include "ui/kit/BrevindorTheme.h"

#include <algorithm>

namespace
{

const juce::Colour dim{0xff4a6070};

} // namespace

BrevindorTabButton::BrevindorTabButton(const juce::String& buttonText) : juce::ToggleButton(buttonText)
{
    // A click only notifies listeners; the creator turns the tab on, and the radio group turns the
    // others off.
    setClickingTogglesState(false);
    // A tab answers the mouse only: a focused button would click on Return or space.
    setWantsKeyboardFocus(false);
    setRadioGroupId(tabRadioGroup, juce::sendNotification);
    setColour(juce::ToggleButton::textColourId, dim);
    setColour(juce::ToggleButton::tickColourId, BrevindorTheme::accentBlue);
    setColour(juce::ToggleButton::tickDisabledColourId, dim);
}

BrevindorTabButton::~BrevindorTabButton() = default;

void BrevindorTabButton::paintButton(juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/,
                                     bool /*shouldDrawButtonAsDown*/)
{
    const auto tick = findColour(juce::ToggleButton::tickColourId);
    const bool on = getToggleState();

    if (on)
    {
        // The rectangle is inset by half a pixel so the 1 px frame stays sharp, and clamped at
        // zero for tiny sizes.
        const juce::Rectangle<float> r(0.5f, 0.5f, std::max(static_cast<float>(getWidth()) - 1.0f, 0.0f),
                                       std::max(static_cast<float>(getHeight()) - 1.0f, 0.0f));
        constexpr float corner = 4.0f;
        g.setColour(tick.withAlpha(0.08f));
        g.fillRoundedRectangle(r, corner);
        g.setColour(tick.withAlpha(0.18f));
        g.drawRoundedRectangle(r, corner, 1.0f);
    }

    // While off, the text uses the local dim grey.
    g.setColour(on ? tick : dim);
    g.setFont(BrevindorTheme::monoFont(10.0f));
    BrevindorTheme::drawText(g, getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
