// The kit's LED switch: clicks, its LED colour, and how it is drawn lit, unlit, hovered,
// pressed and disabled, checked on rendered pixels.

#include <gtest/gtest.h>

#include "tests/support/Ui.h"
#include "ui/kit/BrevindorLedButton.h"
#include "ui/kit/BrevindorTheme.h"

#include <cstdlib>

namespace
{

using talvo::test::click;
using talvo::test::installEmbeddedTypefaces;
using talvo::test::looksLike;
using talvo::test::RepaintCounter;

// The LED colour the tests set explicitly; the lit-state checks expect it to show at the LED and
// to be blended into the body.
const juce::Colour cyan{0xff36d6e7};
// The idle body gradient the tests expect: this is the top colour at y = 0.5, and idleBottom is
// the colour at y = 25.5.
const juce::Colour idleTop{0xff2a313a};
const juce::Colour idleBottom{0xff181d23};

// Opens the paint routine to the tests, so hover and press can be drawn without a mouse.
struct PaintableLedButton : BrevindorLedButton
{
    using BrevindorLedButton::BrevindorLedButton;
    using BrevindorLedButton::paintButton;
};

// A 80 x 26 switch (the TIPS switch's size less its height) with no text in the way: its
// body runs from (0.5, 0.5) to (79.5, 25.5), its LED is centred at (12.5, 13).
struct Switch
{
    // The detail text is always empty, and the label defaults to empty, so no text ink reaches the
    // pixels sampled right of the LED unless a test passes a label.
    explicit Switch(const juce::String& label = {}) : button("switch", label, {}) { button.setSize(80, 26); }

    // Paints onto an opaque white image, so any pixel the button leaves unpainted stays white;
    // highlighted stands for hover and down for a press, with no mouse involved.
    juce::Image draw(bool highlighted = false, bool down = false)
    {
        juce::Image image(juce::Image::RGB, 80, 26, false);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        button.paintButton(g, highlighted, down);
        return image;
    }

    PaintableLedButton button;
};

// The body's gradient at the middle row (y = 13.5), right of the text.
juce::Colour bodyMiddle(juce::Colour top, juce::Colour bottom)
{
    // Finds the fraction of the way down the body's gradient: (13.5 - 0.5) / 25 = 0.52 from the
    // top edge at 0.5 to the bottom edge at 25.5.
    return top.interpolatedWith(bottom, (13.5f - 0.5f) / 25.0f);
}

// A freshly built button has no LED colour of its own until setLedColour is called.
TEST(LedButton, KeepsItsNameAndTexts)
{
    BrevindorLedButton button("tipsButton", "TIPS", "help");
    EXPECT_EQ(button.getName(), "tipsButton");
    EXPECT_EQ(button.getLabel(), "TIPS");
    EXPECT_EQ(button.getDetailText(), "help");
    EXPECT_FALSE(button.hasOwnLedColour());
}

TEST(LedButton, AClickTogglesItWhenAskedToAndCallsBackOnceEitherWay)
{
    // Runs once as a toggling switch and once as a momentary one; onClick must fire on each click
    // in both modes.
    for (bool toggles : {true, false})
    {
        BrevindorLedButton button("RUN", "RUN", {});
        button.setSize(76, 26);
        button.setVisible(true);
        button.setClickingTogglesState(toggles);
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };

        click(button);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(button.getToggleState(), toggles);

        // The second click turns a toggling button back off, and a non-toggling one was never on,
        // so the state is false in both cases.
        click(button);
        EXPECT_EQ(clicks, 2);
        EXPECT_FALSE(button.getToggleState());
    }
}

// Both toggling and the callback are checked, so a disabled button must neither change state nor
// call back.
TEST(LedButton, ADisabledButtonIgnoresClicks)
{
    BrevindorLedButton button("RUN", "RUN", {});
    button.setSize(76, 26);
    button.setVisible(true);
    button.setClickingTogglesState(true);
    button.setEnabled(false);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    click(button);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.getToggleState());
}

TEST(LedButton, SettingTheLedColourRepaintsEveryTime)
{
    BrevindorLedButton button("RUN", "RUN", {});
    button.setSize(76, 26);
    button.setVisible(true);
    // The component takes ownership of the cached image it is given, so the counter is not deleted
    // here.
    auto* repaints = new RepaintCounter;
    button.setCachedComponentImage(repaints);
    // Installing the cached image triggers one repaint, which is cleared so that only the two
    // setLedColour calls are counted.
    repaints->count = 0; // installing it repaints once

    button.setLedColour(cyan);
    button.setLedColour(cyan);
    // Setting the same colour twice still repaints twice, so setLedColour does not skip a repaint
    // when the colour is unchanged.
    EXPECT_EQ(repaints->count, 2);
    EXPECT_TRUE(button.hasOwnLedColour());
    EXPECT_EQ(button.getLedColour(), cyan);
}

TEST(LedButton, AnUnlitButtonHasADarkLedOnTheIdleBody)
{
    Switch s;
    s.button.setLedColour(cyan);
    const auto image = s.draw();

    // Pixel (12, 12) lies inside the LED centred at (12.5, 13), so it shows the unlit LED colour
    // rather than the body.
    EXPECT_TRUE(looksLike(image.getPixelAt(12, 12), juce::Colour(0xff1b2026)));
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 13), bodyMiddle(idleTop, idleBottom)));
    // Tolerance 8 allows for antialiasing of the outline where it meets the top row.
    EXPECT_TRUE(looksLike(image.getPixelAt(40, 0), juce::Colour(0xff05070a), 8)) << "outline";
}

TEST(LedButton, ALitButtonGlowsInItsLedColourAndTintsItsBody)
{
    Switch s;
    s.button.setLedColour(cyan);
    s.button.setToggleState(true, juce::dontSendNotification);
    const auto image = s.draw();

    EXPECT_TRUE(looksLike(image.getPixelAt(12, 12), cyan));
    // The lit body blends the idle gradient toward the LED colour, 22% at the top and 14% at the
    // bottom.
    const auto top = idleTop.interpolatedWith(cyan, 0.22f), bottom = idleBottom.interpolatedWith(cyan, 0.14f);
    const auto body = bodyMiddle(top, bottom);
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 13), body));
    // Between the LED (radius 5) and the glow's edge (radius 9).
    EXPECT_TRUE(looksLike(image.getPixelAt(19, 12), body.overlaidWith(cyan.withAlpha(0.25f)), 6));
}

// With no colour of its own, the LED falls back to the theme's lime accent and the body to a fixed
// greenish gradient.
TEST(LedButton, WithoutAnLedColourItLightsInTheThemesLimeOnAGreenishBody)
{
    Switch s;
    s.button.setToggleState(true, juce::dontSendNotification);
    const auto image = s.draw();

    EXPECT_TRUE(looksLike(image.getPixelAt(12, 12), BrevindorTheme::accentLime));
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 13), bodyMiddle(juce::Colour(0xff34402a), juce::Colour(0xff1e2618))));
}

TEST(LedButton, PressingDarkensTheBodyEvenWhileHovered)
{
    Switch s;
    s.button.setLedColour(cyan);
    s.button.setToggleState(true, juce::dontSendNotification);
    const auto top = idleTop.interpolatedWith(cyan, 0.22f), bottom = idleBottom.interpolatedWith(cyan, 0.14f);

    // Pressed and hovered together darkens both gradient ends by 0.15, so the press wins over the
    // hover brightening of 0.08 checked next.
    EXPECT_TRUE(looksLike(s.draw(true, true).getPixelAt(70, 13), bodyMiddle(top.darker(0.15f), bottom.darker(0.15f))));
    EXPECT_TRUE(
        looksLike(s.draw(true, false).getPixelAt(70, 13), bodyMiddle(top.brighter(0.08f), bottom.brighter(0.08f))));
}

TEST(LedButton, ADisabledButtonThatIsOnDrawsUnlitWithoutShading)
{
    installEmbeddedTypefaces();
    Switch s("RUN");
    s.button.setLedColour(cyan);
    s.button.setToggleState(true, juce::dontSendNotification);
    s.button.setEnabled(false);
    // Being disabled overrides the toggle state: the button reports itself unlit, and the draw
    // below with hover and press set still looks idle.
    EXPECT_FALSE(s.button.isLit());

    const auto image = s.draw(true, true);
    EXPECT_TRUE(looksLike(image.getPixelAt(12, 12), juce::Colour(0xff1b2026)));
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 13), bodyMiddle(idleTop, idleBottom)));

    // The label's most strongly inked pixel is in the muted text colour.
    juce::Colour ink = bodyMiddle(idleTop, idleBottom);
    // The scan covers the label's area right of the LED; starting from the body colour means only
    // pixels brighter than the body can be taken as ink.
    for (int y = 4; y < 22; ++y)
        for (int x = 25; x < 60; ++x)
            if (image.getPixelAt(x, y).getBrightness() > ink.getBrightness())
                ink = image.getPixelAt(x, y);
    EXPECT_TRUE(looksLike(ink, BrevindorTheme::textMuted, 12));
}

TEST(LedButton, TheLabelIsBrightWhenLitAndGreyWhenNot)
{
    installEmbeddedTypefaces();
    // Takes the highest brightness in the label area, which is the most strongly inked pixel of
    // the text.
    const auto brightestInk = [](const juce::Image& image)
    {
        float brightest = 0.0f;
        for (int y = 4; y < 22; ++y)
            for (int x = 25; x < 60; ++x)
                brightest = std::max(brightest, image.getPixelAt(x, y).getBrightness());
        return brightest;
    };

    Switch s("RUN");
    const float unlit = brightestInk(s.draw());
    s.button.setToggleState(true, juce::dontSendNotification);
    const float lit = brightestInk(s.draw());

    // Tolerance 0.05 on brightness absorbs antialiasing, so the brightest glyph pixel only has to
    // come close to the expected text colour.
    EXPECT_NEAR(unlit, juce::Colour(0xffacb4bf).getBrightness(), 0.05f);
    EXPECT_NEAR(lit, juce::Colour(0xfff0f0f0).getBrightness(), 0.05f);
}

TEST(LedButton, ADetailTextIsDrawnAfterTheLabel)
{
    installEmbeddedTypefaces();
    // Counts columns holding any pixel brighter than 0.5; the break moves on after the first such
    // pixel, so each column counts at most once.
    const auto inkedColumns = [](const juce::Image& image)
    {
        int columns = 0;
        for (int x = 25; x < 200; ++x)
            for (int y = 4; y < 22; ++y)
                if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                {
                    ++columns;
                    break;
                }
        return columns;
    };

    const auto draw = [](const juce::String& detail)
    {
        PaintableLedButton button("sync", "SYNC", detail);
        button.setSize(200, 26);
        juce::Image image(juce::Image::RGB, 200, 26, false);
        juce::Graphics g(image);
        button.paintButton(g, false, false);
        return image;
    };

    // The detail text must add more than 8 inked columns beyond those the label alone produces.
    EXPECT_GT(inkedColumns(draw("hard")), inkedColumns(draw({})) + 8);
}

TEST(LedButton, TinyButtonsDrawWithoutFailing)
{
    // The sizes are 0 x 0, 1 x 1 and 20 x 5, each too small for the text; the test passes as long
    // as painting, lit, hovered and pressed, returns normally.
    for (auto size : {juce::Point<int>(0, 0), juce::Point<int>(1, 1), juce::Point<int>(20, 5)})
    {
        PaintableLedButton button("x", "LONG LABEL", "and more");
        button.setSize(size.x, size.y);
        button.setToggleState(true, juce::dontSendNotification);
        juce::Image image(juce::Image::RGB, 20, 20, true);
        juce::Graphics g(image);
        button.paintButton(g, true, true);
    }
}

} // namespace
