// The info bar: which text it shows for its three inputs (tips, message, hovered control),
// setters that do nothing when nothing changes, providers that may be missing or empty, and
// its dot and text checked on rendered pixels.

#include <gtest/gtest.h>

#include "tests/support/Ui.h"
#include "ui/kit/InfoBar.h"

#include <cstdlib>

namespace
{

using talvo::test::channelDistance;
using talvo::test::RepaintCounter;

const juce::Colour background{0xff06090c}; // the recessed panel the editor paints behind the bar

// Providers that count their calls; the hover text is "help:<id>" except for the
// identifiers listed as having none.
struct Providers
{
    // Each lambda captures this, so the Providers object must outlive any bar built from make();
    // each one bumps its own counter before answering, which lets tests tell which text was asked
    // for and how often.
    InfoBar::TextProviders make()
    {
        return {[this](const juce::String& id)
                {
                    ++hoverCalls;
                    // An empty help text for "no_help" makes the bar fall back to the default
                    // text, as the third table case shows.
                    return id == "no_help" ? juce::String() : "help:" + id;
                },
                [this]
                {
                    ++defaultCalls;
                    // defaultText is read at each call, so a test can change it between paints and
                    // the next ask sees the new value.
                    return defaultText;
                },
                [this]
                {
                    ++tipsOffCalls;
                    return juce::String("tips off");
                }};
    }

    // The sum of all three counters lets a test prove that no provider was asked at all.
    int calls() const { return hoverCalls + defaultCalls + tipsOffCalls; }

    juce::String defaultText{"default"};
    int hoverCalls = 0, defaultCalls = 0, tipsOffCalls = 0;
};

// The bar is not opaque, so the image is filled with the panel colour first; painting is also what
// makes a bar with no chosen text ask its providers.
juce::Image snapshot(InfoBar& bar)
{
    juce::Image image(juce::Image::RGB, bar.getWidth(), bar.getHeight(), false);
    juce::Graphics g(image);
    g.fillAll(background);
    bar.paintEntireComponent(g, false);
    return image;
}

// The text is chosen lazily: construction asks nothing, and only the first paint fills in the
// default.
TEST(InfoBar, StartsWithTipsOnAndNothingChosenUntilPainted)
{
    Providers providers;
    InfoBar bar(providers.make());
    EXPECT_TRUE(bar.isTipsEnabled());
    EXPECT_TRUE(bar.getCurrentText().isEmpty());
    EXPECT_EQ(providers.calls(), 0);
    EXPECT_FLOAT_EQ(bar.font.getHeight(), 11.5f);
    EXPECT_FALSE(bar.isOpaque());

    bar.setSize(400, 30);
    snapshot(bar);
    EXPECT_EQ(bar.getCurrentText(), "default");
}

// Tips off overrides everything; with tips on, a message beats the hovered control's help, and a
// help text that is empty falls back to the default.
TEST(InfoBar, ChoosesItsTextFromTipsMessageAndHoveredControl)
{
    const struct
    {
        bool tips;
        const char* message;
        const char* hovered;
        const char* shown;
    } cases[] = {
        {true, "", "", "default"},
        {true, "", "vcf_cutoff", "help:vcf_cutoff"},
        {true, "", "no_help", "default"},
        {true, "Move a controller", "vcf_cutoff", "Move a controller"},
        {true, "Move a controller", "", "Move a controller"},
        {false, "Move a controller", "vcf_cutoff", "tips off"},
        {false, "", "vcf_cutoff", "tips off"},
        {false, "", "", "tips off"},
    };

    for (const auto& c : cases)
    {
        Providers providers;
        InfoBar bar(providers.make());
        bar.setTipsEnabled(c.tips);
        bar.setMessage(c.message);
        bar.setHoveredParam(c.hovered);
        // updateText makes the bar choose its text without painting, after all three inputs are
        // set.
        bar.updateText();
        EXPECT_EQ(bar.getCurrentText(), c.shown) << c.tips << " / " << c.message << " / " << c.hovered;
    }
}

// A message set while tips are off is kept rather than dropped, and shows as soon as tips return;
// clearing it with nothing hovered gives the default.
TEST(InfoBar, SwitchingTipsBackOnShowsTheMessageThatWaited)
{
    Providers providers;
    InfoBar bar(providers.make());
    bar.setTipsEnabled(false);
    bar.setMessage("Move a controller");
    EXPECT_EQ(bar.getCurrentText(), "tips off");

    bar.setTipsEnabled(true);
    EXPECT_EQ(bar.getCurrentText(), "Move a controller");

    bar.setMessage({});
    EXPECT_EQ(bar.getCurrentText(), "default");
}

TEST(InfoBar, ASetterGivenTheValueItHoldsNeitherAsksForTextsNorRepaints)
{
    Providers providers;
    InfoBar bar(providers.make());
    bar.setSize(400, 30);
    bar.setVisible(true);
    // The component takes ownership of its cached image, so the counter is allocated with new and
    // never deleted here.
    auto* repaints = new RepaintCounter;
    bar.setCachedComponentImage(repaints);
    repaints->count = 0; // installing it repaints once

    bar.setHoveredParam("vcf_cutoff");
    bar.setMessage("Move a controller");
    bar.setTipsEnabled(false);
    // Each of the three changed inputs repaints exactly once.
    EXPECT_EQ(repaints->count, 3);
    const int calls = providers.calls();

    bar.setHoveredParam("vcf_cutoff");
    bar.setMessage("Move a controller");
    bar.setTipsEnabled(false);
    EXPECT_EQ(repaints->count, 3);
    EXPECT_EQ(providers.calls(), calls);
}

// Once a non-empty text is chosen, later paints reuse it without asking the providers again.
TEST(InfoBar, KeepsItsTextUntilAnInputChanges)
{
    Providers providers;
    InfoBar bar(providers.make());
    bar.setSize(400, 30);
    bar.setHoveredParam("vcf_cutoff");
    const int calls = providers.calls();

    snapshot(bar);
    snapshot(bar);
    EXPECT_EQ(providers.calls(), calls);
    EXPECT_EQ(bar.getCurrentText(), "help:vcf_cutoff");
}

// An empty text counts as not yet chosen, so each of the three paints asks the default provider
// again, and a later non-empty answer sticks.
TEST(InfoBar, AnEmptyTextIsAskedForAgainAtEveryPaint)
{
    Providers providers;
    providers.defaultText = {};
    InfoBar bar(providers.make());
    bar.setSize(400, 30);

    snapshot(bar);
    snapshot(bar);
    snapshot(bar);
    EXPECT_EQ(providers.defaultCalls, 3);

    providers.defaultText = "ready";
    snapshot(bar);
    EXPECT_EQ(bar.getCurrentText(), "ready");
}

TEST(InfoBar, MissingProvidersCountAsEmptyTexts)
{
    // Default-constructed providers hold empty functions; the final snapshot checks that painting
    // with them still works.
    InfoBar bar(InfoBar::TextProviders{});
    bar.setSize(400, 30);
    bar.setHoveredParam("vcf_cutoff");
    EXPECT_TRUE(bar.getCurrentText().isEmpty());
    bar.setTipsEnabled(false);
    EXPECT_TRUE(bar.getCurrentText().isEmpty());
    snapshot(bar);
}

TEST(InfoBar, LetsMouseClicksThrough)
{
    InfoBar bar(InfoBar::TextProviders{});
    bool self = true, children = true;
    bar.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

// The dot is 6 px across at (11, h / 2 - 3): in a 30 px bar its centre is (14, 15).
TEST(InfoBar, TheDotIsLimeWithTipsOnAndDimGreyWithTipsOff)
{
    Providers providers;
    InfoBar bar(providers.make());
    bar.setSize(400, 30);

    // The dot spans x 11 to 16 and y 12 to 17, so (14, 14) lies inside it, while (4, 14) and (24,
    // 14) below lie outside and must be bare background.
    EXPECT_LE(channelDistance(snapshot(bar).getPixelAt(14, 14), InfoBar::tipsOnColour), 2);

    bar.setTipsEnabled(false);
    // With tips off, the dot is the text colour at 0.55 of its alpha, blended over the panel
    // colour.
    const auto dimmed = background.overlaidWith(InfoBar::textColour.withMultipliedAlpha(0.55f));
    const auto image = snapshot(bar);
    EXPECT_LE(channelDistance(image.getPixelAt(14, 14), dimmed), 2);
    EXPECT_EQ(image.getPixelAt(4, 14), background);
    EXPECT_EQ(image.getPixelAt(24, 14), background);
}

TEST(InfoBar, TheInfoBarsOwnColoursDifferFromThePalettesNearestOnes)
{
    EXPECT_EQ(InfoBar::tipsOnColour, juce::Colour(0xffc5f536));
    EXPECT_EQ(InfoBar::textColour, juce::Colour(0xff8a8888));
}

// The most strongly inked pixel of the text, right of the dot.
juce::Colour textInk(const juce::Image& image)
{
    // Starting from the background means an image with no text returns the background itself;
    // scanning from x = 30 skips the dot.
    juce::Colour strongest = background;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 30; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > strongest.getBrightness())
                strongest = image.getPixelAt(x, y);
    return strongest;
}

TEST(InfoBar, TheTextIsGreyAndFadesWithTipsOff)
{
    Providers providers;
    providers.defaultText = "IIIII HHHHH";
    InfoBar bar(providers.make());
    bar.setSize(400, 30);
    // A 20 px font and thick letters give pixels fully covered by ink, so the brightest one is
    // close to the pure text colour.
    bar.font = juce::Font(20.0f);

    EXPECT_LE(channelDistance(textInk(snapshot(bar)), InfoBar::textColour), 8);

    bar.setTipsEnabled(false);
    // The tips-off text is drawn at 0.65 of the text colour's alpha.
    EXPECT_LE(channelDistance(textInk(snapshot(bar)), background.overlaidWith(InfoBar::textColour.withAlpha(0.65f))),
              8);
}

TEST(InfoBar, ABarTooNarrowForTextDrawsOnlyTheDot)
{
    Providers providers;
    InfoBar bar(providers.make());
    // At 46 px there is no room for text: every column from x = 18 stays background, while the
    // dot's centre is still painted.
    bar.setSize(46, 30);
    const auto image = snapshot(bar);

    for (int y = 0; y < 30; ++y)
        for (int x = 18; x < 46; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), background) << x << ", " << y;
    EXPECT_NE(image.getPixelAt(14, 14), background);
}

} // namespace
