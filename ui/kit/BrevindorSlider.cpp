/*
 * Paints the kit's linear fader. paint draws only the linear vertical and horizontal styles itself
 * and hands every other style to the base slider. Both fader paths draw the same layers in a fixed
 * order, so each covers the one before: the groove, five ticks on each side, the optional bipolar
 * centre line, the accent fill, then the cap with its shadow, gradient, ribs and outline. The
 * thumb position comes from the slider's own layout through getPositionOfValue; all other geometry
 * follows from the bounds and the constants below.
 */
#include "ui/kit/BrevindorSlider.h"

#include <algorithm>
#include <cmath>

namespace
{

const juce::Colour grooveDark{0xff0e0e14};
const juce::Colour grooveLight{0xff2a2a34};
const juce::Colour tickColour = juce::Colour(0xff4a6070).withAlpha(0.4f);
const juce::Colour capTop{0xff3e3e46};
const juce::Colour capBottom{0xff14141a};
const juce::Colour capHighlight = juce::Colour(0xff6a6a72).withAlpha(0.7f);

constexpr float grooveInset = 4.0f;    // the groove stops 4 px short of either end
constexpr float maxGrooveWidth = 5.0f; // the groove is 0.32 of the fader's breadth, at most 5 px
constexpr float tickNear = 3.0f;       // tick marks run from 3 to 6.5 px beside the groove
constexpr float tickFar = 6.5f;
constexpr float capLength = 9.0f;
constexpr float capCorner = 2.0f;
constexpr float capShadowOffset = 1.5f;
constexpr float minimumFill = 0.5f; // shorter fills would draw as a smudge

juce::Colour fillStart(juce::Colour accent)
{
    return accent.withMultipliedBrightness(0.55f);
}

juce::Colour fillEnd(juce::Colour accent)
{
    return accent.brighter(0.25f);
}

void drawLine(juce::Graphics& g, float x1, float y1, float x2, float y2, juce::Colour colour, float thickness)
{
    g.setColour(colour);
    g.drawLine(x1, y1, x2, y2, thickness);
}

} // namespace

// The fader is set up as vertical with no text box; a caller may change the style later, and paint
// then follows the new style.
BrevindorSlider::BrevindorSlider(juce::Colour accent) : accentColour(accent)
{
    setSliderStyle(juce::Slider::LinearVertical);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

BrevindorSlider::~BrevindorSlider() = default;

void BrevindorSlider::setBipolar(bool shouldBeBipolar)
{
    // Returns before the repaint when nothing changes, so calling this on every tick costs
    // nothing.
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    repaint();
}

void BrevindorSlider::paint(juce::Graphics& g)
{
    const auto style = getSliderStyle();
    if (style != juce::Slider::LinearVertical && style != juce::Slider::LinearHorizontal)
    {
        juce::Slider::paint(g);
        return;
    }

    // The thumb's pixel position as the slider lays it out (only linear styles have one).
    const auto p = getPositionOfValue(getValue());
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    if (style == juce::Slider::LinearVertical)
        paintVerticalFader(g, x, y, w, h, p);
    else
        paintHorizontalFader(g, x, y, w, h, p);
}

void BrevindorSlider::paintVerticalFader(juce::Graphics& g, float x, float y, float w, float h, float p) const
{
    // The groove's breadth comes from the fader's width: w = 20 gives 6.4, capped at 5; w = 10
    // gives 3.2.
    const float gw = std::min(0.32f * w, maxGrooveWidth);
    // With h = 200 the groove runs from y + 4 over 192 px, and ticks fall every 48 px.
    const float length = h - 2.0f * grooveInset;
    const float gx = x + w / 2.0f - gw / 2.0f;
    const float gy = y + grooveInset;
    const float gr = gx + gw;

    g.setGradientFill(juce::ColourGradient(grooveDark, gx, gy, grooveLight, gr, gy, false));
    g.fillRoundedRectangle(gx, gy, gw, length, gw / 2.0f);
    // A dark line down the groove's left edge makes it look recessed.
    drawLine(g, gx + 0.5f, gy + 1.0f, gx + 0.5f, gy + length - 1.0f, juce::Colours::black.withAlpha(0.55f), 0.6f);

    for (int i = 0; i <= 4; ++i)
    {
        const float ty = gy + static_cast<float>(i) * length / 4.0f;
        drawLine(g, gx - tickFar, ty, gx - tickNear, ty, tickColour, 0.8f);
        drawLine(g, gr + tickNear, ty, gr + tickFar, ty, tickColour, 0.8f);
    }

    if (bipolar)
        drawLine(g, gx - 2.0f, gy + length / 2.0f, gr + 2.0f, gy + length / 2.0f, accentColour.withAlpha(0.45f), 1.2f);

    // The fill stays inside the groove; the cap below follows the thumb itself.
    const float t = p < gy ? gy : std::min(gy + length, p);
    // Higher values sit nearer the top, so a unipolar fill rises from the bottom end. With gy = 4
    // and length = 192, the origin is 196, or 100 when bipolar; a thumb at 60 then fills 60..100,
    // 40 px long.
    const float origin = bipolar ? gy + length / 2.0f : gy + length;
    // A bipolar fader at its centre value gives t close to origin, and no fill is drawn.
    if (std::abs(t - origin) > minimumFill)
    {
        const float top = std::min(t, origin);
        const float fillLength = std::abs(t - origin);
        const float centre = gx + gw / 2.0f;
        // The brighter end of the gradient sits at the top of the fill, and the darker end at the
        // bottom.
        g.setGradientFill(juce::ColourGradient(fillEnd(accentColour), centre, top, fillStart(accentColour), centre,
                                               top + fillLength, false));
        g.fillRoundedRectangle(gx, top, gw, fillLength, gw / 2.0f);
    }

    // Unlike the fill, the cap is not clamped. It is centred on the thumb itself: 9 px long,
    // starting 4.5 px above p.
    const float ct = p - capLength / 2.0f;
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    // The shadow is painted first, 1.5 px lower, so only its lower edge shows below the cap.
    g.fillRoundedRectangle(x, ct + capShadowOffset, w, capLength, capCorner);

    g.setGradientFill(juce::ColourGradient(capTop, x + w / 2.0f, ct, capBottom, x + w / 2.0f, ct + capLength, false));
    g.fillRoundedRectangle(x, ct, w, capLength, capCorner);

    // Three ribs across the 9 px cap: a highlight 1 px from the top, the accent line at its middle
    // and a dark line at 8 px.
    drawLine(g, x + 2.0f, ct + 1.0f, x + w - 2.0f, ct + 1.0f, capHighlight, 0.7f);
    drawLine(g, x + 2.0f, ct + capLength / 2.0f, x + w - 2.0f, ct + capLength / 2.0f, accentColour.withAlpha(0.95f),
             1.4f);
    drawLine(g, x + 2.0f, ct + 8.0f, x + w - 2.0f, ct + 8.0f, juce::Colours::black.withAlpha(0.85f), 0.7f);

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(x, ct, w, capLength, capCorner, 0.6f);
}

void BrevindorSlider::paintHorizontalFader(juce::Graphics& g, float x, float y, float w, float h, float p) const
{
    // The horizontal fader mirrors the vertical one: breadth comes from the height, and the groove
    // runs along the width.
    const float gh = std::min(0.32f * h, maxGrooveWidth);
    const float length = w - 2.0f * grooveInset;
    const float gx = x + grooveInset;
    const float gy = y + h / 2.0f - gh / 2.0f;
    const float gb = gy + gh;

    g.setGradientFill(juce::ColourGradient(grooveDark, gx, gy, grooveLight, gx, gb, false));
    g.fillRoundedRectangle(gx, gy, length, gh, gh / 2.0f);

    for (int i = 0; i <= 4; ++i)
    {
        const float tx = gx + static_cast<float>(i) * length / 4.0f;
        drawLine(g, tx, gy - tickFar, tx, gy - tickNear, tickColour, 0.8f);
        drawLine(g, tx, gb + tickNear, tx, gb + tickFar, tickColour, 0.8f);
    }

    if (bipolar)
        drawLine(g, gx + length / 2.0f, gy - tickFar, gx + length / 2.0f, gb + tickFar, accentColour.withAlpha(0.45f),
                 1.2f);

    const float t = p < gx ? gx : std::min(gx + length, p);
    // A unipolar horizontal fill starts at the groove's left end.
    const float origin = bipolar ? gx + length / 2.0f : gx;
    if (std::abs(t - origin) > minimumFill)
    {
        const float left = std::min(t, origin);
        const float fillLength = std::abs(t - origin);
        const float middle = gy + gh / 2.0f;
        // Dark on the left and bright on the right, so the bright end again faces higher values.
        g.setGradientFill(juce::ColourGradient(fillStart(accentColour), left, middle, fillEnd(accentColour),
                                               left + fillLength, middle, false));
        g.fillRoundedRectangle(left, gy, fillLength, gh, gh / 2.0f);
    }

    const float cl = p - capLength / 2.0f;
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    // The shadow falls 1.5 px to the right of the cap.
    g.fillRoundedRectangle(cl + capShadowOffset, y, capLength, h, capCorner);

    g.setGradientFill(juce::ColourGradient(capTop, cl, y + h / 2.0f, capBottom, cl + capLength, y + h / 2.0f, false));
    g.fillRoundedRectangle(cl, y, capLength, h, capCorner);

    drawLine(g, cl + capLength / 2.0f, y + 2.0f, cl + capLength / 2.0f, y + h - 2.0f, accentColour.withAlpha(0.95f),
             1.4f);

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(cl, y, capLength, h, capCorner, 0.6f);
}
