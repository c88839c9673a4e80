/*
 * Paints a knob as a hardware dial. The theme routine reads the knob's range, angles, accent
 * colour, marker and value text, and draws into the graphics context in a fixed order: ring, value
 * arc, morph marker dot, shaded cap, pointer, then the value text on top. The hardware knob's
 * constructor fills its style record once with fixed colours and proportions. Its paint passes its
 * local bounds and that record to the routine.
 */
#include "ui/kit/BrevindorHardwareKnob.h"

#include "ui/kit/BrevindorTheme.h"

#include <cmath>

namespace
{

// The dark halo that sets the morph marker's dot off the ring and the value arc.
const juce::Colour markerHaloColour{0xff0d1218};

// Below this the value sits at its origin and draws no value arc.
constexpr float originTolerance = 0.0001f;

// Angles run clockwise from twelve o'clock because screen y grows downward: angle 0 gives the
// point straight above the centre, and pi/2 the point to its right.
juce::Point<float> pointAt(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

juce::Rectangle<float> circle(juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre);
}

} // namespace

namespace BrevindorTheme
{

void drawHardwareKnob(juce::Graphics& g, BrevindorKnob& knob, juce::Rectangle<float> bounds,
                      const HardwareKnobStyle& style)
{
    // For 80 by 60 bounds with an inset of 8, the ring radius is 60 / 2 - 8 = 22.
    const float ringRadius = juce::jmin(bounds.getWidth(), bounds.getHeight()) / 2.0f - style.ringInset;
    if (ringRadius < 8.0f)
        return;

    const auto centre = bounds.getCentre();
    const auto rotary = knob.getRotaryParameters();
    const juce::PathStrokeType stroke(style.ringThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto strokeArc = [&](float from, float to)
    {
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, ringRadius, ringRadius, 0.0f, from, to, true);
        g.strokePath(arc, stroke);
    };

    const bool enabled = knob.isEnabled();
    g.setColour(enabled ? style.ringColour : style.ringDisabledColour);
    strokeArc(rotary.startAngleRadians, rotary.endAngleRadians);

    const float capRadius = ringRadius * style.capScale;
    const auto cap = circle(centre, capRadius);

    if (!enabled)
    {
        g.setColour(style.capDisabledColour);
        g.fillEllipse(cap);
        g.setColour(style.capDisabledOutlineColour);
        g.drawEllipse(cap, 1.0f);
        return;
    }

    const float valueAngle = knob.angleOfValue(knob.getValue());
    // A range reaching below zero grows its arc from the angle of zero; any other range grows it
    // from the start angle.
    const float origin = knob.getMinimum() < 0.0 ? knob.angleOfValue(0.0) : rotary.startAngleRadians;
    const auto accent = knob.accentColour();

    // A bipolar value below zero lies at a smaller angle than the origin, so the pair is ordered
    // before stroking.
    if (std::abs(valueAngle - origin) > originTolerance)
    {
        g.setColour(accent);
        strokeArc(juce::jmin(origin, valueAngle), juce::jmax(origin, valueAngle));
    }

    if (knob.hasMorphMarker)
    {
        const auto markerCentre = pointAt(centre, ringRadius, knob.angleOfValue(knob.morphMarkerValue));
        // With the constructor's ring thickness of 6, the dot has radius 4.5 inside a halo of
        // radius 6.
        const float dotRadius = 0.75f * style.ringThickness;
        g.setColour(markerHaloColour);
        g.fillEllipse(circle(markerCentre, dotRadius + 1.5f));
        // A fully transparent marker colour means the accent colour is used.
        g.setColour(knob.morphMarkerColour.getAlpha() != 0 ? knob.morphMarkerColour : accent);
        g.fillEllipse(circle(markerCentre, dotRadius));
    }

    // Lit from the upper left: the highlight sits left of and above the centre.
    g.setGradientFill(juce::ColourGradient(style.capHighlightColour, centre.x - 0.2f * capRadius,
                                           centre.y - 0.3f * capRadius, style.capShadowColour,
                                           centre.x + 0.8f * capRadius, centre.y + 0.8f * capRadius, true));
    g.fillEllipse(cap);
    g.setColour(style.capOutlineColour);
    g.drawEllipse(cap, 1.0f);

    g.setColour(style.pointerColour);
    // The pointer runs from 55% to 72% of the ring radius, so it stays inside the cap whenever
    // capScale exceeds 0.72 (it is 0.78 here).
    g.drawLine({pointAt(centre, 0.55f * ringRadius, valueAngle), pointAt(centre, 0.72f * ringRadius, valueAngle)},
               2.4f);

    // For a ring radius of 22, 0.42 * 22 = 9.24, so the height is raised to the floor of 12.
    const float textHeight = juce::jmax(style.textScale * ringRadius, 12.0f);
    g.setFont(monoFont(textHeight));
    g.setColour(style.textColour);
    BrevindorTheme::drawText(g, knob.currentValueText(),
                             juce::Rectangle<float>(1.3f * capRadius, 1.3f * textHeight).withCentre(centre),
                             juce::Justification::centred, false);
}

} // namespace BrevindorTheme

BrevindorHardwareKnob::BrevindorHardwareKnob(int styleIndex, int valueFormatCode)
    : BrevindorKnob(styleIndex, valueFormatCode)
{
    knobStyle.ringColour = juce::Colour(0xff26303b);
    knobStyle.ringDisabledColour = juce::Colour(0xff1f262f);
    knobStyle.capHighlightColour = juce::Colour(0xff2a323c);
    knobStyle.capShadowColour = juce::Colour(0xff141a21);
    knobStyle.capOutlineColour = juce::Colour(0xff3a4450);
    knobStyle.capDisabledColour = juce::Colour(0xff12171d);
    knobStyle.capDisabledOutlineColour = juce::Colour(0xff262e38);
    knobStyle.pointerColour = juce::Colour(0xffe8e8e8);
    knobStyle.textColour = juce::Colour(0xffe8e8e8);
    // The ring is stroked centred on its radius: with thickness 6 and inset 8, the stroke's outer
    // edge lies 5 px inside the shorter side.
    knobStyle.ringThickness = 6.0f;
    knobStyle.ringInset = 8.0f;
    knobStyle.capScale = 0.78f;
    knobStyle.textScale = 0.42f;
}

BrevindorHardwareKnob::~BrevindorHardwareKnob() = default;

void BrevindorHardwareKnob::paint(juce::Graphics& g)
{
    BrevindorTheme::drawHardwareKnob(g, *this, getLocalBounds().toFloat(), knobStyle);
}
