/*
 * Draws the LED switch. paintButton fills a rounded body with a vertical gradient chosen by state
 * and strokes its outline. It then draws the LED at the left, the label, and the detail text after
 * the label when there is one. isLit decides the body tint, the LED glow and the text colour.
 * setLedColour stores the colour that replaces the theme's lime in both the tint and the LED.
 * Pressed and hovered shading applies only while the button is enabled.
 */
#include "ui/kit/BrevindorLedButton.h"

#include "ui/kit/BrevindorTheme.h"

#include <algorithm>
#include <utility>

namespace
{

// Body gradients (top, bottom): idle, and lit without an LED colour of its own.
const juce::Colour idleTop{0xff2a313a};
const juce::Colour idleBottom{0xff181d23};
const juce::Colour limeTop{0xff34402a};
const juce::Colour limeBottom{0xff1e2618};

const juce::Colour outlineColour{0xff05070a};
const juce::Colour darkLed{0xff1b2026};
const juce::Colour litText{0xfff0f0f0};
const juce::Colour idleText{0xffacb4bf};

constexpr float corner = 4.0f;
constexpr float ledInset = 12.0f; // the LED's centre from the body's left edge
constexpr float ledDiameter = 10.0f;
constexpr float glowDiameter = 18.0f;
constexpr float textInset = 24.0f; // the text starts past the LED

} // namespace

BrevindorLedButton::BrevindorLedButton(const juce::String& name, juce::String labelText, juce::String detail)
    : juce::Button(name), label(std::move(labelText)), detailText(std::move(detail))
{
    // A switch answers the mouse only: a focused button would toggle on Return or space.
    setWantsKeyboardFocus(false);
}

BrevindorLedButton::~BrevindorLedButton() = default;

void BrevindorLedButton::setLedColour(juce::Colour colour)
{
    hasLedColour = true;
    ledColour = colour;
    repaint();
}

bool BrevindorLedButton::isLit() const
{
    return isEnabled() && getToggleState();
}

void BrevindorLedButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Clamping at zero keeps a zero-sized button from producing a negative rectangle.
    const juce::Rectangle<float> r(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f));

    const bool enabled = isEnabled();
    const bool lit = isLit();

    juce::Colour top = idleTop, bottom = idleBottom;
    if (lit && hasLedColour)
    {
        // A lit button with its own LED colour mixes that colour into the idle gradient, more at
        // the top (22 %) than at the bottom (14 %), instead of using the fixed lime body.
        top = idleTop.interpolatedWith(ledColour, 0.22f);
        bottom = idleBottom.interpolatedWith(ledColour, 0.14f);
    }
    else if (lit)
    {
        top = limeTop;
        bottom = limeBottom;
    }

    // Pressing darkens and hovering brightens whichever gradient was chosen above; a disabled
    // button keeps its plain body.
    if (enabled && shouldDrawButtonAsDown)
    {
        top = top.darker(0.15f);
        bottom = bottom.darker(0.15f);
    }
    else if (enabled && shouldDrawButtonAsHighlighted)
    {
        top = top.brighter(0.08f);
        bottom = bottom.brighter(0.08f);
    }

    g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    g.setColour(outlineColour);
    g.drawRoundedRectangle(r, corner, 1.0f);

    // The LED sits 12 px right of the body's left edge on its vertical middle; for a 30 px tall
    // button that is (12.5, 15.5).
    const juce::Point<float> ledCentre(r.getX() + ledInset, r.getY() + r.getHeight() / 2.0f);
    const auto led = juce::Rectangle<float>(ledDiameter, ledDiameter).withCentre(ledCentre);
    if (lit)
    {
        // The translucent 18 px glow is drawn first so the solid 10 px LED covers its centre.
        const auto c = hasLedColour ? ledColour : BrevindorTheme::accentLime;
        g.setColour(c.withAlpha(0.25f));
        g.fillEllipse(juce::Rectangle<float>(glowDiameter, glowDiameter).withCentre(ledCentre));
        g.setColour(c);
        g.fillEllipse(led);
    }
    else
    {
        g.setColour(darkLed);
        g.fillEllipse(led);
    }

    // Bright text when lit, the idle colour when enabled but off, the theme's muted colour when
    // disabled.
    g.setColour(lit ? litText : (enabled ? idleText : BrevindorTheme::textMuted));
    const auto labelFont = BrevindorTheme::monoBoldFont(12.0f);
    g.setFont(labelFont);

    const float tx = r.getX() + textInset;
    const float textRight = r.getRight();

    // Without a detail the label may use the whole width from the text inset to the body's right
    // edge.
    if (detailText.isEmpty())
    {
        BrevindorTheme::drawText(g, label, juce::Rectangle<float>(tx, r.getY(), textRight - tx, r.getHeight()),
                                 juce::Justification::centredLeft, false);
        return;
    }

    // The label with one trailing space, measured with its whitespace, sets where the detail starts.
    juce::GlyphArrangement measure;
    measure.addLineOfText(labelFont, label + " ", 0.0f, 0.0f);
    // Passing true includes whitespace in the bounding box, so the trailing space counts towards
    // the gap before the detail.
    const float lw = measure.getBoundingBox(0, -1, true).getWidth();

    // The label's box gets 2 px beyond the measured width; the detail still starts exactly at tx +
    // lw.
    BrevindorTheme::drawText(g, label, juce::Rectangle<float>(tx, r.getY(), lw + 2.0f, r.getHeight()),
                             juce::Justification::centredLeft, false);
    g.setFont(BrevindorTheme::sansFont(12.0f));
    g.drawText(detailText, juce::Rectangle<float>(tx + lw, r.getY(), textRight - tx - lw, r.getHeight()),
               juce::Justification::centredLeft, false);
}
