// The kit's fader: what dragging does to its value, its bipolar switch, and what it draws
// (groove, fill, cap, centre line) checked on rendered pixels, horizontally and vertically.

#include <gtest/gtest.h>

#include "tests/support/Ui.h"
#include "ui/kit/BrevindorSlider.h"

#include <cstdlib>

namespace
{

using talvo::test::channelDistance;
using talvo::test::countRepaints;
using talvo::test::mouseEventAt;

const juce::Colour violet{0xffa78bfa};
const juce::Colour background = juce::Colours::black;
const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};

// The fader drawn over an opaque background.
juce::Image snapshot(juce::Component& component)
{
    juce::Image image(juce::Image::RGB, component.getWidth(), component.getHeight(), false);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, false);
    return image;
}

// The morph fader's shape: 160 x 26, horizontal, 0 to 1.
struct HorizontalFader
{
    HorizontalFader()
    {
        fader.setSliderStyle(juce::Slider::LinearHorizontal);
        fader.setRange(0.0, 1.0);
        fader.setSize(160, 26);
    }

    BrevindorSlider fader{violet};
};

TEST(Fader, StartsAsAUnipolarVerticalFaderWithoutTextBox)
{
    BrevindorSlider fader(violet);
    EXPECT_EQ(fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ(fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE(fader.isBipolar());
    EXPECT_EQ(fader.getAccentColour(), violet);
}

TEST(Fader, DraggingMovesTheValueToThePointerAndStopsAtTheEnds)
{
    HorizontalFader h;
    auto& fader = h.fader;
    int changes = 0;
    fader.onValueChange = [&changes] { ++changes; };

    const juce::Point<float> down(static_cast<float>(fader.getPositionOfValue(0.25)), 13.0f);
    fader.mouseDown(mouseEventAt(fader, down, down, leftButton));
    EXPECT_NEAR(fader.getValue(), 0.25, 0.01);
    EXPECT_EQ(changes, 1);

    fader.mouseDrag(mouseEventAt(fader, {static_cast<float>(fader.getPositionOfValue(0.75)), 13.0f}, down, leftButton));
    EXPECT_NEAR(fader.getValue(), 0.75, 0.01);
    EXPECT_EQ(changes, 2);

    fader.mouseDrag(mouseEventAt(fader, {400.0f, 13.0f}, down, leftButton));
    EXPECT_DOUBLE_EQ(fader.getValue(), 1.0);
    fader.mouseDrag(mouseEventAt(fader, {-100.0f, 13.0f}, down, leftButton));
    EXPECT_DOUBLE_EQ(fader.getValue(), 0.0);

    fader.mouseUp(mouseEventAt(fader, {-100.0f, 13.0f}, down, leftButton));
    EXPECT_DOUBLE_EQ(fader.getValue(), 0.0);
}

TEST(Fader, SwitchingToBipolarRepaintsOnlyWhenTheFlagChanges)
{
    BrevindorSlider fader(violet);
    fader.setSize(26, 160);
    auto& repaints = countRepaints(fader);

    fader.setBipolar(false);
    EXPECT_EQ(repaints.count, 0);

    fader.setBipolar(true);
    EXPECT_TRUE(fader.isBipolar());
    EXPECT_EQ(repaints.count, 1);

    fader.setBipolar(true);
    EXPECT_EQ(repaints.count, 1);
}

// In a 160 x 26 fader the groove runs from x = 4 to 156 between y = 10.5 and 15.5, with tick
// marks at x = 4, 42, 80, 118 and 156 above and below it; the cap is 9 px wide around the thumb.
TEST(Fader, AHorizontalFaderFillsTheGrooveFromItsLeftEndToTheThumb)
{
    HorizontalFader h;
    h.fader.setValue(0.5);
    const float p = static_cast<float>(h.fader.getPositionOfValue(0.5));
    ASSERT_FLOAT_EQ(p, 80.0f); // the slider's own thumb travel, 12 px in from either end

    const auto image = snapshot(h.fader);

    // The fill darkens toward the left end and brightens toward the thumb.
    const auto nearStart = image.getPixelAt(10, 13);
    const auto nearThumb = image.getPixelAt(70, 13);
    EXPECT_LT(channelDistance(nearStart, violet.withMultipliedBrightness(0.55f)), 24);
    EXPECT_LT(channelDistance(nearThumb, violet.brighter(0.25f)), 24);
    EXPECT_GT(nearThumb.getBrightness(), nearStart.getBrightness());

    // Past the cap, the bare groove.
    EXPECT_LT(channelDistance(image.getPixelAt(120, 13), juce::Colour(0xff1e1e27)), 12);

    // The cap's centre line in the accent, on the thumb's position; grey cap beside it.
    EXPECT_GT(image.getPixelAt(static_cast<int>(p), 5).getBlue(), 150);
    EXPECT_LT(image.getPixelAt(static_cast<int>(p) - 3, 5).getBlue(), 90);
}

TEST(Fader, TicksMarkTheQuartersOfTheGrooveOnBothSides)
{
    HorizontalFader h;
    h.fader.setValue(1.0);
    const auto image = snapshot(h.fader);
    // The 0.8 px lines lie on pixel boundaries: 0.4 of each neighbouring pixel is covered.
    const auto tick = background.overlaidWith(juce::Colour(0xff4a6070).withAlpha(0.4f * 0.4f));

    for (int x : {42, 118})
    {
        EXPECT_LT(channelDistance(image.getPixelAt(x, 5), tick), 12) << x;
        EXPECT_LT(channelDistance(image.getPixelAt(x, 20), tick), 12) << x;
        EXPECT_EQ(image.getPixelAt(x, 9), background) << x;
    }
    EXPECT_EQ(image.getPixelAt(60, 5), background);
}

TEST(Fader, ABipolarFaderFillsFromTheMiddleAndMarksIt)
{
    HorizontalFader unipolar, bipolar;
    bipolar.fader.setBipolar(true);
    unipolar.fader.setValue(1.0);
    bipolar.fader.setValue(1.0);

    const auto one = snapshot(unipolar.fader);
    const auto two = snapshot(bipolar.fader);

    // Left of the middle: filled only when unipolar.
    EXPECT_GT(one.getPixelAt(40, 13).getBrightness(), 0.3f);
    EXPECT_LT(two.getPixelAt(40, 13).getBrightness(), 0.2f);
    // Right of the middle: filled in both.
    EXPECT_GT(two.getPixelAt(120, 13).getBrightness(), 0.3f);

    // The centre line crosses the groove at x = 80, between the ticks and the groove.
    EXPECT_EQ(one.getPixelAt(80, 9), background);
    EXPECT_GT(two.getPixelAt(80, 9).getBlue(), 40);
}

TEST(Fader, AVerticalFaderFillsFromTheBottomUpToTheThumb)
{
    BrevindorSlider fader(violet);
    fader.setRange(0.0, 1.0);
    fader.setSize(26, 160);
    fader.setValue(0.75);
    const float p = static_cast<float>(fader.getPositionOfValue(0.75));
    ASSERT_FLOAT_EQ(p, 46.0f);

    const auto image = snapshot(fader);

    // The groove runs from y = 4 to 156 between x = 10.5 and 15.5; the fill brightens upward.
    const auto low = image.getPixelAt(13, 150);
    const auto high = image.getPixelAt(13, 60);
    EXPECT_LT(channelDistance(low, violet.withMultipliedBrightness(0.55f)), 24);
    EXPECT_LT(channelDistance(high, violet.brighter(0.25f)), 30);
    EXPECT_LT(image.getPixelAt(13, 20).getBrightness(), 0.2f) << "above the cap, the bare groove";

    // The cap spans the full width around the thumb, its accent line across it.
    for (int x : {3, 13, 22})
    {
        EXPECT_GT(image.getPixelAt(x, static_cast<int>(p)).getBlue(), 150) << x;
        EXPECT_LT(image.getPixelAt(x, static_cast<int>(p) + 3).getBlue(), 90) << x;
    }
}

TEST(Fader, AtTheMinimumTheFillStaysShortOfTheThumb)
{
    HorizontalFader h;
    h.fader.setValue(0.0);
    const auto image = snapshot(h.fader);

    // The thumb sits at x = 12; nothing right of the cap is filled.
    for (int x = 20; x < 156; x += 4)
        ASSERT_LT(image.getPixelAt(x, 13).getBrightness(), 0.2f) << x;
}

TEST(Fader, OtherSliderStylesAreDrawnByTheLookAndFeel)
{
    for (auto style : {juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::LinearBar})
    {
        BrevindorSlider fader(violet);
        juce::Slider plain;
        for (juce::Slider* slider : {static_cast<juce::Slider*>(&fader), &plain})
        {
            slider->setSliderStyle(style);
            slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            slider->setRange(0.0, 1.0);
            slider->setValue(0.3);
            slider->setSize(60, 60);
        }

        const auto ours = snapshot(fader);
        const auto theirs = snapshot(plain);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(ours.getPixelAt(x, y), theirs.getPixelAt(x, y)) << style << " at " << x << ", " << y;
    }
}

TEST(Fader, TinyFadersDrawWithoutFailing)
{
    for (auto style : {juce::Slider::LinearHorizontal, juce::Slider::LinearVertical})
        for (auto size : {juce::Point<int>(1, 1), juce::Point<int>(3, 40), juce::Point<int>(40, 3)})
        {
            BrevindorSlider fader(violet);
            fader.setSliderStyle(style);
            fader.setBipolar(true);
            fader.setSize(size.x, size.y);
            fader.setValue(fader.getMaximum());
            snapshot(fader);
        }
}

} // namespace
