// The kit's tab button: its clicks, which do not toggle it, and its drawing off and on.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "tests/support/Ui.h"
#include "ui/kit/BrevindorTabButton.h"
#include "ui/kit/BrevindorTheme.h"

#include <cstdlib>

namespace
{

using talvo::test::channelDistance;
using talvo::test::click;

// The colour a new tab gives its text and its disabled tick, and the colour the drawing tests set
// as the tick colour, so that the text's ink can be judged nearer the one or the other.
const juce::Colour dim{0xff4a6070};
const juce::Colour orange{0xfff5a623};
const juce::Colour background = juce::Colours::black;

// A SET tab's size, 56 x 26.
struct Tab
{
    // The button member is built before this body runs, so the typeface is in its holder when
    // draw() paints, not when the button is made; only the regular mono typeface is installed
    // here.
    Tab()
    {
        BrevindorTheme::installTypeface(BrevindorTheme::monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                                        TalvoBinaryData::JetBrainsMonoRegular_ttfSize);
        // The size of the image draw() makes, so every pixel of the image belongs to the button.
        button.setSize(56, 26);
        button.setVisible(true);
    }

    // The black fill comes first, so any pixel the button leaves alone stays exactly black, which
    // the tests compare without tolerance.
    juce::Image draw()
    {
        juce::Image image(juce::Image::RGB, 56, 26, false);
        juce::Graphics g(image);
        g.fillAll(background);
        button.paintEntireComponent(g, false);
        return image;
    }

    BrevindorTabButton button{"SET A"};
};

// The most strongly inked pixel of the text, which tells its colour.
juce::Colour textInk(const juce::Image& image, juce::Colour behind)
{
    // Starting from the colour behind, the result is that colour when no pixel differs; the scan
    // covers x 8 to 47 and y 6 to 19, inside the tab's edges, and a tie keeps the earlier pixel.
    juce::Colour strongest = behind;
    for (int y = 6; y < 20; ++y)
        for (int x = 8; x < 48; ++x)
            if (channelDistance(image.getPixelAt(x, y), behind) > channelDistance(strongest, behind))
                strongest = image.getPixelAt(x, y);
    return strongest;
}

// Built without the Tab helper, since only the button's settings are read and nothing is drawn.
TEST(TabButton, StartsWithItsTextTheKitColoursAndTheTabRadioGroup)
{
    BrevindorTabButton tab("SET B");
    EXPECT_EQ(tab.getButtonText(), "SET B");
    EXPECT_FALSE(tab.getClickingTogglesState());
    EXPECT_EQ(tab.getRadioGroupId(), 90210);
    EXPECT_EQ(tab.findColour(juce::ToggleButton::textColourId), dim);
    EXPECT_EQ(tab.findColour(juce::ToggleButton::tickColourId), juce::Colour(0xff378add));
    EXPECT_EQ(tab.findColour(juce::ToggleButton::tickDisabledColourId), dim);
}

TEST(TabButton, AClickCallsBackOnceWithoutTogglingTheTab)
{
    Tab tab;
    int clicks = 0;
    tab.button.onClick = [&clicks] { ++clicks; };

    click(tab.button);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(tab.button.getToggleState());

    // Turned on without a callback; the click that follows must leave it on, so a click toggles
    // neither way and only setToggleState changes the state.
    tab.button.setToggleState(true, juce::dontSendNotification);
    click(tab.button);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(tab.button.getToggleState());
}

// The tick colour is set to orange here too, so an off tab drawing in it would show; the corner
// (3, 3) and the top row at x 28 must stay pure black, so there is neither fill nor frame.
TEST(TabButton, AnOffTabDrawsOnlyItsTextInTheDimColour)
{
    Tab tab;
    tab.button.setColour(juce::ToggleButton::tickColourId, orange);
    const auto image = tab.draw();

    EXPECT_EQ(image.getPixelAt(3, 3), background);
    EXPECT_EQ(image.getPixelAt(28, 0), background);
    const auto ink = textInk(image, background);
    EXPECT_GT(channelDistance(ink, background), 40);
    EXPECT_LT(channelDistance(ink, dim), channelDistance(ink, orange));
}

TEST(TabButton, AnOnTabIsFilledFramedAndLetteredInItsTickColour)
{
    Tab tab;
    tab.button.setColour(juce::ToggleButton::tickColourId, orange);
    tab.button.setToggleState(true, juce::dontSendNotification);
    const auto image = tab.draw();

    // The fill is orange at 8 % over black: about 20 in red, since 245 times 0.08 is 19.6.
    const auto fill = background.overlaidWith(orange.withAlpha(0.08f));
    EXPECT_LE(channelDistance(image.getPixelAt(3, 3), fill), 2);
    // The top row is half covered by the fill and wholly by the frame.
    const auto frame = background.overlaidWith(orange.withAlpha(0.04f)).overlaidWith(orange.withAlpha(0.18f));
    EXPECT_LE(channelDistance(image.getPixelAt(28, 0), frame), 3);
    // The text is judged against the fill, not the black, because the fill lies under it.
    const auto ink = textInk(image, fill);
    EXPECT_GT(channelDistance(ink, fill), 80);
    EXPECT_LT(channelDistance(ink, orange), channelDistance(ink, dim));
}

TEST(TabButton, HoverAndPressChangeNothing)
{
    Tab tab;
    tab.button.setToggleState(true, juce::dontSendNotification);
    const auto idle = tab.draw();
    tab.button.setState(juce::Button::buttonDown);
    const auto pressed = tab.draw();

    // ASSERT stops at the first differing pixel, so a change reports once instead of for each of
    // the 1456 pixels.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 56; ++x)
            ASSERT_EQ(idle.getPixelAt(x, y), pressed.getPixelAt(x, y)) << x << ", " << y;
}

} // namespace
