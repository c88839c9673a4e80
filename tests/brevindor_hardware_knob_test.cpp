// The hardware knob: the dial it draws (ring, value arc, cap, pointer, text, morph marker dot)
// checked on pixels of its snapshot, enabled and disabled, and the base knob's behaviour it
// keeps.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "ui/kit/BrevindorHardwareKnob.h"
#include "ui/kit/BrevindorTheme.h"
#include "tests/support/MessageDispatch.h"

#include <cmath>

namespace
{

// Drains the system message queue. The argument true makes each call return false once nothing is
// pending, so the loop ends on an empty queue instead of waiting for new messages.
void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

// Drawn four times larger, so that a sampled point lies well inside a stroke.
constexpr float snapshotScale = 4.0f;

// These are the colours the dial is expected to draw. Tests compare them exactly with getARGB only
// where a sample lies inside a solid area. Where antialiasing or blending can move a channel, they
// go through near() instead.
const juce::Colour accent{0xff36d6e7};
const juce::Colour violet{0xffa78bfa};
const juce::Colour ring{0xff26303b};
const juce::Colour ringDisabled{0xff1f262f};
const juce::Colour capHighlight{0xff2a323c};
const juce::Colour capOutline{0xff3a4450};
const juce::Colour capDisabled{0xff12171d};
const juce::Colour pointer{0xffe8e8e8};
const juce::Colour markerHalo{0xff0d1218};

// The rotary start angle (lower left) of every knob.
constexpr float startAngle = 3.926991f;

// For an 80 x 80 knob: ring radius 32, cap radius 24.96, text height 13.44.
constexpr float ringRadius = 32.0f;

// Converts a radius and angle into component coordinates around the centre (40, 40) of an 80 x 80
// knob. Angle 0 is twelve o'clock and angles grow clockwise, because x adds sin and y subtracts
// cos. Example: radius 32 at angle 0 gives (40, 8), the top of the ring. Radius 24 at 1.5708, a
// quarter turn, gives (64, 40).
juce::Point<float> pointAt(float radius, float angle)
{
    return {40.0f + radius * std::sin(angle), 40.0f - radius * std::cos(angle)};
}

// Checks red, green, blue and alpha separately, each within the tolerance. A difference of 6 or
// less in every channel counts as a match.
bool near(juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs(actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

// The fixture is an 80 x 80 knob of style 3 and plain format, on 0..1 at value 0, with an explicit
// accent. That makes the arc colour the accent constant above. image holds the latest snapshot,
// which pixel() and brightPixelsOfText() read.
struct BrevindorHardwareKnobDial : ::testing::Test
{
    BrevindorHardwareKnob knob{3, BrevindorKnob::plain};
    juce::Image image;

    void SetUp() override
    {
        // Installs the theme's mono typeface from embedded font data before any snapshot draws
        // value text.
        BrevindorTheme::installTypeface(BrevindorTheme::monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                                        TalvoBinaryData::JetBrainsMonoRegular_ttfSize);
        knob.setBounds(0, 0, 80, 80);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.0, juce::dontSendNotification);
        knob.setAccentColour(accent);
    }

    // Runs any messages the knob posted during the test before the fixture, and with it the knob,
    // is destroyed.
    void TearDown() override { dispatchPendingMessages(); }

    // Each component unit spans four image pixels. pixel() therefore multiplies by the scale
    // before truncating, so the point (40, 8) reads image pixel (160, 32).
    void snapshot() { image = knob.createComponentSnapshot(knob.getLocalBounds(), true, snapshotScale); }

    juce::Colour pixel(juce::Point<float> point) const
    {
        return image.getPixelAt(static_cast<int>(point.x * snapshotScale), static_cast<int>(point.y * snapshotScale));
    }

    // Bright pixels in the box where the value text goes (1.3 cap radii by 1.3 text heights).
    int brightPixelsOfText() const
    {
        // The quarter-unit steps hit one image pixel each at scale 4. That is 120 columns by 64
        // rows, 7680 samples in all. A sample counts as text when its brightness exceeds 0.5.
        int count = 0;
        for (float y = 32.0f; y < 48.0f; y += 0.25f)
            for (float x = 25.0f; x < 55.0f; x += 0.25f)
                if (pixel({x, y}).getBrightness() > 0.5f)
                    ++count;
        return count;
    }

    // Renders at scale 1 and returns true on the first pixel with nonzero alpha. A fully
    // transparent snapshot means paint drew nothing.
    bool paintsAnything()
    {
        const auto plain = knob.createComponentSnapshot(knob.getLocalBounds(), true, 1.0f);
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                if (plain.getPixelAt(x, y).getAlpha() != 0)
                    return true;
        return false;
    }
};

// The limit is on the shorter side. Both 31 x 31 and 120 x 31 have a shorter side of 31 and stay
// blank. 32 x 80 reaches 32 and draws.
TEST_F(BrevindorHardwareKnobDial, AKnobWhoseShorterSideIsUnder32PixelsDrawsNothing)
{
    knob.setSize(31, 31);
    EXPECT_FALSE(paintsAnything());
    knob.setSize(120, 31);
    EXPECT_FALSE(paintsAnything());
    knob.setSize(32, 80);
    EXPECT_TRUE(paintsAnything());
}

TEST_F(BrevindorHardwareKnobDial, An80PixelDialHasItsRingCapAndPointerWhereTheyBelong)
{
    // An empty formatter leaves the cap without text, so the cap samples below see no glyphs and
    // the text count is exactly 0.
    knob.setValueFormatter([](double) { return juce::String(); });
    snapshot();

    // At value 0 the value arc has no length, so the top of the ring shows the bare ring colour.
    // Four units beyond the ring radius nothing is drawn.
    EXPECT_EQ(pixel(pointAt(ringRadius, 0.0f)).getARGB(), ring.getARGB()) << "ring at the top, no value arc at 0";
    EXPECT_EQ(pixel({40.0f, 40.0f - ringRadius - 4.0f}).getAlpha(), 0) << "outside the ring";
    // The cap's highlight point lies 0.2 cap radii left of and 0.3 above the centre, at about
    // (35.0, 32.5).
    EXPECT_TRUE(near(pixel({40.0f - 0.2f * 24.96f, 40.0f - 0.3f * 24.96f}), capHighlight))
        << "cap at its highlight point";
    // The next three samples run along three o'clock (1.5708 rad). Radius 24 is opaque cap
    // interior, 24.96 is the cap outline, and 26.5 is the transparent gap before the ring.
    EXPECT_EQ(pixel(pointAt(24.0f, 1.5708f)).getAlpha(), 255) << "inside the cap";
    EXPECT_TRUE(near(pixel(pointAt(24.96f, 1.5708f)), capOutline)) << "cap outline at radius 24.96";
    EXPECT_EQ(pixel(pointAt(26.5f, 1.5708f)).getAlpha(), 0) << "between the cap and the ring";
    // The pointer tip region lies at 0.635 ring radii, 20.32 units from the centre, along the
    // angle of the current value. At value 0 that is the start angle, so the same radius at twelve
    // o'clock must not show it.
    EXPECT_TRUE(near(pixel(pointAt(0.635f * ringRadius, startAngle)), pointer)) << "pointer at the value 0";
    EXPECT_FALSE(near(pixel(pointAt(0.635f * ringRadius, 0.0f)), pointer));
    EXPECT_EQ(brightPixelsOfText(), 0);

    // At the range's top the value arc spans the whole sweep and covers the ring at twelve
    // o'clock.
    knob.setValue(1.0, juce::dontSendNotification);
    snapshot();
    EXPECT_EQ(pixel(pointAt(ringRadius, 0.0f)).getARGB(), accent.getARGB()) << "value arc over the ring";
}

TEST_F(BrevindorHardwareKnobDial, TheValueTextIsDrawnOnTheCap)
{
    knob.setValue(0.5, juce::dontSendNotification);
    snapshot();
    // Uses the default formatting for 0.5. If it fails, the message prints the text the knob
    // produced.
    EXPECT_GT(brightPixelsOfText(), 20) << knob.currentValueText();
}

TEST_F(BrevindorHardwareKnobDial, ADisabledKnobShowsOnlyTheGreyRingAndAFlatCap)
{
    knob.setValue(0.7, juce::dontSendNotification);
    knob.setMorphMarker(0.3, violet);
    // The marker's ring angle is taken from the knob itself, so the checks follow whatever mapping
    // angleOfValue uses.
    const float markerAngle = knob.angleOfValue(0.3);
    knob.setEnabled(false);
    snapshot();

    // Disabled, the ring is drawn in its grey at both the arc's and the marker's angles. No halo
    // appears outside it, the cap centre is flat, and no pointer or text is drawn over it.
    EXPECT_EQ(pixel(pointAt(ringRadius, 0.0f)).getARGB(), ringDisabled.getARGB()) << "no value arc";
    EXPECT_EQ(pixel(pointAt(ringRadius, markerAngle)).getARGB(), ringDisabled.getARGB()) << "no marker";
    EXPECT_EQ(pixel(pointAt(ringRadius + 5.0f, markerAngle)).getAlpha(), 0) << "no marker halo";
    EXPECT_EQ(pixel({40.0f, 40.0f}).getARGB(), capDisabled.getARGB());
    EXPECT_EQ(pixel(pointAt(0.635f * ringRadius, knob.angleOfValue(0.7))).getARGB(), capDisabled.getARGB())
        << "no pointer";
    EXPECT_EQ(brightPixelsOfText(), 0) << "no text";
}

struct OriginCase
{
    // These are the range minimum, the value set, and the ring angle where the test expects plain
    // ring colour, since no arc may start there.
    double minimum;
    double value; // at the origin or within a hair of it
    float originAngle;
};

TEST_F(BrevindorHardwareKnobDial, AValueAtItsOriginDrawsNoValueArcButKeepsPointerAndText)
{
    // On 0..1 the origin is the start angle, sampled 0.1 rad further along. On -1..1 the origin is
    // zero at twelve o'clock. 1e-5 is a value a hair above it that must still leave the top bare.
    const OriginCase cases[] = {{0.0, 0.0, startAngle + 0.1f}, {-1.0, 0.0, 0.0f}, {-1.0, 1.0e-5, 0.0f}};

    for (const auto& c : cases)
    {
        knob.setRange(c.minimum, 1.0);
        knob.setValue(c.value, juce::dontSendNotification);
        snapshot();
        const float valueAngle = knob.angleOfValue(c.value);

        // Even with no arc, the pointer still points at the value and the text is still drawn.
        EXPECT_EQ(pixel(pointAt(ringRadius, c.originAngle)).getARGB(), ring.getARGB())
            << c.value << " on " << c.minimum << "..1";
        EXPECT_TRUE(near(pixel(pointAt(0.635f * ringRadius, valueAngle)), pointer)) << c.minimum << "..1";
        EXPECT_GT(brightPixelsOfText(), 0) << c.minimum << "..1";

        // With the value moved to 0.5, the angle halfway between 0 and 0.5 lies inside the arc and
        // must show the accent. This proves the arc starts at the same origin.
        knob.setValue(0.5, juce::dontSendNotification);
        snapshot();
        const float between = (knob.angleOfValue(0.0) + knob.angleOfValue(0.5)) / 2.0f;
        EXPECT_EQ(pixel(pointAt(ringRadius, between)).getARGB(), accent.getARGB()) << c.minimum << "..1";
    }
}

struct MarkerCase
{
    juce::Colour markerColour;
    juce::Colour expectedDot;
};

TEST_F(BrevindorHardwareKnobDial, TheMorphMarkerDotTakesTheAccentWhenItsColourIsTransparentAndAlwaysHasAHalo)
{
    // A transparent marker colour expects an accent dot. Violet expects a violet dot.
    const MarkerCase cases[] = {{juce::Colours::transparentBlack, accent}, {violet, violet}};

    for (const auto& c : cases)
    {
        // Marker 0.5 on the 0..1 range sits at twelve o'clock, where the dot covers the ring. Its
        // halo shows five units further out.
        knob.setMorphMarker(0.5, c.markerColour);
        snapshot();
        EXPECT_EQ(pixel(pointAt(ringRadius, 0.0f)).getARGB(), c.expectedDot.getARGB());
        EXPECT_TRUE(near(pixel(pointAt(ringRadius + 5.0f, 0.0f)), markerHalo))
            << pixel(pointAt(ringRadius + 5.0f, 0.0f)).toDisplayString(true);
    }

    // Once the marker is cleared, both sample points go back to bare ring and transparency.
    knob.clearMorphMarker();
    snapshot();
    EXPECT_EQ(pixel(pointAt(ringRadius, 0.0f)).getARGB(), ring.getARGB());
    EXPECT_EQ(pixel(pointAt(ringRadius + 5.0f, 0.0f)).getAlpha(), 0);
}

// Only a parent lets the double click open the editor. No accent is set, so accentColour() reports
// style 3's colour.
TEST(BrevindorHardwareKnob, KeepsTheKnobsValueTextAndInlineEditor)
{
    juce::Component parent;
    BrevindorHardwareKnob knob(3, BrevindorKnob::hertz);
    knob.setBounds(8, 0, 80, 80);
    knob.setRange(20.0, 20000.0);
    knob.setValue(440.0, juce::dontSendNotification);
    parent.addAndMakeVisible(knob);
    EXPECT_EQ(knob.currentValueText(), "440 Hz");
    EXPECT_EQ(knob.accentColour().getARGB(), 0xff94a3b8u) << "style 3 until a colour is set";

    const juce::Point<float> centre(40.0f, 40.0f);
    // The double click is built by hand at the centre with a click count of 2, so the knob's own
    // mouseDoubleClick runs without a peer or real input.
    knob.mouseDoubleClick(juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), centre, {}, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &knob, &knob,
        juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false));
    ASSERT_NE(knob.valueEditor, nullptr);
    // The editor opens with the number alone, without the " Hz" the knob shows.
    EXPECT_EQ(knob.valueEditor->getText(), "440");

    // After the new text is committed with Return, the queue must run for the value to arrive. The
    // parent's only remaining child is the knob, so the editor has been taken out again.
    knob.valueEditor->setText("1000");
    knob.valueEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_DOUBLE_EQ(knob.getValue(), 1000.0);
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

} // namespace
