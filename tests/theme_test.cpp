// The theme: the palette, the process-wide typefaces loaded from the embedded font files
// (their lifecycle, broken data, the glyphs they hold), the font makers with and without
// those typefaces, and the drawing routines checked on rendered pixels.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "tests/support/FontFile.h"
#include "tests/support/Ui.h"
#include "ui/kit/BrevindorTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{

using talvo::test::channelDistance;
using talvo::test::FontFile;
using talvo::test::installEmbeddedTypefaces;

namespace theme = BrevindorTheme;

using FontMaker = juce::Font (*)(float);

// Pairs a maker with its name, so a loop over all four makers can say which one failed.
struct NamedMaker
{
    const char* name;
    FontMaker make;
};

const NamedMaker fontMakers[] = {{"sansFont", theme::sansFont},
                                 {"sansBoldFont", theme::sansBoldFont},
                                 {"monoFont", theme::monoFont},
                                 {"monoBoldFont", theme::monoBoldFont}};

// The glyph outline a typeface draws for a character. The framework fills in characters
// that a typeface lacks from a system font, so this only shows that something draws.
juce::Path outlineOf(juce::Typeface& typeface, juce::juce_wchar character)
{
    // The path starts empty, so an empty result means the typeface gave nothing for the character.
    juce::Path path;
    typeface.getOutlineForGlyph(static_cast<int>(character), path);
    return path;
}

// Cleared and then filled opaque, so every pixel starts exactly at the background colour.
juce::Image canvas(int width, int height, juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(background);
    return image;
}

::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    // The tolerance holds for each of red, green and blue; the failure names the coordinates,
    // which looksLike does not.
    const auto actual = image.getPixelAt(x, y);
    if (channelDistance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString(false)
                                         << ", expected " << expected.toDisplayString(false);
}

// The smallest rectangle holding every pixel of the region that differs from the background
// by more than a faint anti-aliasing fringe, in image coordinates; empty when there is none.
juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Colour background, juce::Rectangle<int> region,
                               int threshold = 48)
{
    // Clipped first, so a region reaching past the image never reads a pixel outside it.
    region = region.getIntersection(image.getBounds());
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (channelDistance(image.getPixelAt(x, y), background) > threshold)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                // The any flag marks whether a pixel was found yet; the first one becomes the
                // bounds and each later one is joined to them.
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    // A default rectangle, empty at the origin, when no pixel passes the threshold.
    return bounds;
}

// Searches the whole image.
juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Colour background, int threshold = 48)
{
    return inkBounds(image, background, image.getBounds(), threshold);
}

// The pixel of the area that differs most from the background: the fullest coverage of a text.
juce::Colour strongestInk(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Returns the background itself when the area holds no differing pixel; the area is not
    // clipped, so callers pass areas inside the image, as the ink bounds found by inkBounds are.
    juce::Colour strongest = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance(image.getPixelAt(x, y), background) > channelDistance(strongest, background))
                strongest = image.getPixelAt(x, y);
    return strongest;
}

// The background's gradient alone, as the reference its scan lines are measured against.
juce::Image backgroundGradient(int width, int imageHeight, float gradientHeight)
{
    // The reference runs vertically from 0xff232a33 at the top to 0xff151a20 at the given height,
    // the gradient the background tests take drawBackground to draw.
    juce::Image image(juce::Image::ARGB, width, imageHeight, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff232a33), 0.0f, 0.0f, juce::Colour(0xff151a20), 0.0f,
                                           gradientHeight, false));
    g.fillAll();
    return image;
}

// The height drawBackground gets is passed apart from the image's height, so a background shorter
// than its image can be drawn.
juce::Image background(int width, int imageHeight, float height)
{
    juce::Image image(juce::Image::ARGB, width, imageHeight, true);
    juce::Graphics g(image);
    theme::drawBackground(g, static_cast<float>(width), height);
    return image;
}

// Rows on which the background is lighter than its gradient.
std::set<int> litRows(const juce::Image& drawn, const juce::Image& gradient)
{
    // Only the green channel of the first column is compared, and only a strictly lighter row
    // counts.
    std::set<int> rows;
    for (int y = 0; y < drawn.getHeight(); ++y)
        if (drawn.getPixelAt(0, y).getGreen() > gradient.getPixelAt(0, y).getGreen())
            rows.insert(y);
    return rows;
}

// Each test starts with empty holders and no releaser, as a new process does, also when all
// tests run in one process: deleting the releaser empties the holders.
class FreshTheme : public ::testing::Test
{
protected:
    // Deleting a null pointer does nothing, so the first test of a process starts the same way as
    // any later one; HoldersAreEmptyUntilTheEditorInstallsTheEmbeddedFonts checks that the
    // releaser is null afterwards.
    void SetUp() override { delete theme::detail::releaser; }
};

using ThemeTypefaces = FreshTheme;
using ThemeFonts = FreshTheme;
using ThemeDrawing = FreshTheme;

// ---- Palette ------------------------------------------------------------------------------

TEST(ThemePalette, EveryNamedColourHoldsItsArgbValue)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } palette[] = {
        {"accentBlue", theme::accentBlue, 0xff378add},
        {"accentLime", theme::accentLime, 0xffc5f636},
        {"accentCyan", theme::accentCyan, 0xff36d6e7},
        {"accentViolet", theme::accentViolet, 0xffa78bfa},
        {"accentOrange", theme::accentOrange, 0xfff5a623},
        {"snapshotB", theme::snapshotB, 0xffa78bfa},
        {"lanePitch", theme::lanePitch, 0xff378add},
        {"laneVelocity", theme::laneVelocity, 0xffc5f636},
        {"lanePan", theme::lanePan, 0xff36d6e7},
        {"stepHighlight", theme::stepHighlight, 0xffc5f636},
        {"learnOutline", theme::learnOutline, 0xffe6edf5},
        {"textSecondary", theme::textSecondary, 0xff9d9ba3},
        {"accentGrey", theme::accentGrey, 0xffc8c4cf},
        {"textMuted", theme::textMuted, 0xff5d6570},
        {"sectionTop", theme::sectionTop, 0xff0f1419},
        {"sectionBottom", theme::sectionBottom, 0xff171d24},
        {"panelFill", theme::panelFill, 0xff06090c},
        {"panelOutline", theme::panelOutline, 0xff2d353f},
        {"controlFill", theme::controlFill, 0xff14181e},
        {"controlOutline", theme::controlOutline, 0xff2a2e33},
        {"menuBackground", theme::menuBackground, 0xff0d1218},
        {"toggleOutline", theme::toggleOutline, 0xff3c4a5c},
    };
    // Each colour's full ARGB value, alpha included, is compared, and a failure is reported under
    // its name.
    for (const auto& entry : palette)
        EXPECT_EQ(entry.colour.getARGB(), entry.argb) << entry.name;
}

TEST(ThemePalette, LaneAndStepColoursEqualTheAccentsTheyAreCopiedFrom)
{
    EXPECT_EQ(theme::lanePitch, theme::accentBlue);
    EXPECT_EQ(theme::laneVelocity, theme::accentLime);
    EXPECT_EQ(theme::lanePan, theme::accentCyan);
    EXPECT_EQ(theme::stepHighlight, theme::accentLime);
}

// ---- Typefaces ----------------------------------------------------------------------------

TEST_F(ThemeTypefaces, HoldersAreEmptyUntilTheEditorInstallsTheEmbeddedFonts)
{
    // Right after SetUp: no typeface in any of the four holders and no releaser.
    EXPECT_EQ(theme::sansTypeface(), nullptr);
    EXPECT_EQ(theme::sansBoldTypeface(), nullptr);
    EXPECT_EQ(theme::monoTypeface(), nullptr);
    EXPECT_EQ(theme::monoBoldTypeface(), nullptr);
    EXPECT_EQ(theme::detail::releaser, nullptr);

    installEmbeddedTypefaces();

    const struct
    {
        juce::Typeface::Ptr typeface;
        const char* family;
        const char* style;
    } installed[] = {{theme::sansTypeface(), "Noto Sans", "Regular"},
                     {theme::sansBoldTypeface(), "Noto Sans", "Bold"},
                     {theme::monoTypeface(), "JetBrains Mono", "Regular"},
                     {theme::monoBoldTypeface(), "JetBrains Mono", "Bold"}};
    // ASSERT stops before a null typeface is dereferenced; the family is matched as the start of
    // the name, and the style must match exactly.
    for (const auto& holder : installed)
    {
        ASSERT_NE(holder.typeface, nullptr) << holder.family << " " << holder.style;
        EXPECT_TRUE(holder.typeface->getName().startsWith(holder.family)) << holder.typeface->getName();
        EXPECT_EQ(holder.typeface->getStyle(), holder.style) << holder.family;
    }
    // Installing creates the releaser.
    EXPECT_NE(theme::detail::releaser, nullptr);
}

TEST_F(ThemeTypefaces, ASecondEditorReplacesTheTypefacesAndFontsMadeEarlierStillDraw)
{
    installEmbeddedTypefaces();
    const auto* firstReleaser = theme::detail::releaser;
    const auto* firstSans = theme::sansTypeface().get();
    // A font made before the second install, holding the first sans typeface.
    const auto earlierFont = theme::sansFont(24.0f);

    installEmbeddedTypefaces();

    // The holder now holds a new typeface, while the releaser stays the one created first.
    EXPECT_NE(theme::sansTypeface().get(), firstSans);
    EXPECT_EQ(theme::detail::releaser, firstReleaser) << "one releaser however many editors";
    // The earlier font still holds the first typeface; its reference-counted pointer keeps that
    // typeface alive after the holder lets it go.
    EXPECT_EQ(earlierFont.getTypefacePtr().get(), firstSans);

    auto image = canvas(120, 40, juce::Colours::black);
    juce::Graphics g(image);
    g.setFont(earlierFont);
    g.setColour(juce::Colours::white);
    // Ink of any sort shows that the replaced typeface still draws.
    g.drawSingleLineText(juce::String::fromUTF8("音色"), 10, 30);
    EXPECT_FALSE(inkBounds(image, juce::Colours::black).isEmpty());
}

TEST_F(ThemeTypefaces, ShutdownEmptiesTheHoldersAndTheNextEditorRefillsThem)
{
    installEmbeddedTypefaces();
    const auto* firstMono = theme::monoTypeface().get();
    const auto earlierFont = theme::monoFont(13.0f);

    // Runs the shutdown deletions as the framework would at its end; the releaser is among them
    // and empties the four holders.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_EQ(theme::detail::releaser, nullptr);
    EXPECT_EQ(theme::sansTypeface(), nullptr);
    EXPECT_EQ(theme::sansBoldTypeface(), nullptr);
    EXPECT_EQ(theme::monoTypeface(), nullptr);
    EXPECT_EQ(theme::monoBoldTypeface(), nullptr);
    EXPECT_EQ(earlierFont.getTypefacePtr().get(), firstMono) << "a font keeps its own typeface";
    // The first typeface still gives the outline of 'A' after its holder is empty.
    EXPECT_FALSE(outlineOf(*earlierFont.getTypefacePtr(), 'A').isEmpty());

    // After a shutdown, the next install creates a new releaser and fills all four holders again.
    installEmbeddedTypefaces();

    EXPECT_NE(theme::detail::releaser, nullptr);
    EXPECT_NE(theme::sansTypeface(), nullptr);
    EXPECT_NE(theme::sansBoldTypeface(), nullptr);
    EXPECT_NE(theme::monoTypeface(), nullptr);
    EXPECT_NE(theme::monoBoldTypeface(), nullptr);
}

TEST_F(ThemeTypefaces, DataThatIsNoReadableFontEmptiesTheHolderWithoutCrashing)
{
    // Fourteen bytes of plain text, far too few for a font.
    const std::vector<char> text{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', '!', '!'};
    std::vector<char> signatureOnly(64, 0);
    std::memcpy(signatureOnly.data(), "OTTO", 4);
    std::vector<char> collectionOnly(64, 0x7f);
    std::memcpy(collectionOnly.data(), "ttcf", 4);
    // The real font's first 256 bytes: a valid start and nothing after it.
    const std::vector<char> truncated(TalvoBinaryData::NotoSansJPSubset_ttf,
                                      TalvoBinaryData::NotoSansJPSubset_ttf + 256);
    const std::vector<char> shortMagic{0, 1, 0, 0};

    const struct
    {
        const char* name;
        const void* data;
        std::size_t size;
    } cases[] = {
        {"no data", nullptr, 0},
        {"a null pointer with a size", nullptr, 1000},
        {"plain text", text.data(), text.size()},
        {"an OpenType signature and zeros", signatureOnly.data(), signatureOnly.size()},
        {"a collection signature and noise", collectionOnly.data(), collectionOnly.size()},
        {"the first 256 bytes of a font", truncated.data(), truncated.size()},
        {"a signature alone", shortMagic.data(), shortMagic.size()},
        {"a font's data with size 0", TalvoBinaryData::NotoSansJPSubset_ttf, 0},
    };
    // All four typefaces are installed again before each case, so the sans holder is full before
    // the broken data arrives; without it, every case after the first would start from an empty
    // holder and prove nothing.
    for (const auto& broken : cases)
    {
        installEmbeddedTypefaces();
        theme::installTypeface(theme::sansTypeface(), broken.data, broken.size);

        EXPECT_EQ(theme::sansTypeface(), nullptr) << broken.name;
        // Only the holder it was given is emptied; the bold one keeps its typeface.
        EXPECT_NE(theme::sansBoldTypeface(), nullptr) << broken.name;
        // With its holder empty, the sans maker falls back to the system's default sans-serif
        // family.
        EXPECT_EQ(theme::sansFont(13.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << broken.name;
    }
}

TEST_F(ThemeTypefaces, TheSansFontsHoldEveryCharacterOfTheJapaneseTexts)
{
    // Every code point counts, ASCII letters, digits and spaces as well as dashes, full-width
    // parentheses and the signs ± × … ≈ ≤ ≥.
    const char* const texts[] = {
        "MORPH — A の音色から B の音色へ全体を変化させる。編集する側は A / B で選ぶ",
        "WAVE (VCO 1) — 波形。Tri 丸い / Saw 明るい / Sqr 中空 / Sin 純音（低音向き）",
        "EG AMT (VCO 1) — VCF EG で音程を動かす量。プラスで高い所から下降（キックの決め手）",
        "SWING — 偶数ステップを後ろへずらす量。跳ねたノリになる",
        "DRIVE — フィルター入力段のゲイン。上げるほど太く荒くなる",
        " — コントローラーを動かすと割り当て（右クリック → 中止 で戻る）",
        "すべての MIDI 割り当てを解除",
        "MIDI ラーン待機中: ",
        "TIPS オフ — 右の TIPS ボタンで説明表示を戻せます",
        "v1.2.0 ±12 st × 0.5 … ≈ 100% ≤ 8 ≥ 1",
    };
    const struct
    {
        const char* name;
        const char* data;
        int size;
    } files[] = {
        {"NotoSansJP-Subset", TalvoBinaryData::NotoSansJPSubset_ttf, TalvoBinaryData::NotoSansJPSubset_ttfSize},
        {"NotoSansJP-Bold-Subset", TalvoBinaryData::NotoSansJPBoldSubset_ttf,
         TalvoBinaryData::NotoSansJPBoldSubset_ttfSize}};
    for (const auto& file : files)
    {
        // Built over the embedded bytes themselves, not over an installed typeface.
        const FontFile font(file.data, file.size);
        ASSERT_TRUE(font.isOpen()) << file.name;
        // A Hangul syllable and a level-2 kanji are left out of the subset.
        EXPECT_FALSE(font.has(0xd55c)) << file.name;
        EXPECT_FALSE(font.has(0x9b31)) << file.name;

        for (const char* text : texts)
            for (auto c : juce::String::fromUTF8(text))
                EXPECT_TRUE(font.has(c)) << file.name << " lacks U+" << juce::String::toHexString((int)c);
    }

    // And the installed typefaces draw them.
    installEmbeddedTypefaces();
    // Both sans typefaces are checked, the regular and the bold.
    for (auto typeface : {theme::sansTypeface(), theme::sansBoldTypeface()})
    {
        ASSERT_NE(typeface, nullptr);
        EXPECT_FALSE(outlineOf(*typeface, 0x97f3).isEmpty()) << typeface->getStyle(); // 音
    }
}

TEST_F(ThemeTypefaces, TheMonoFontsHoldPrintableAscii)
{
    const FontFile regular(TalvoBinaryData::JetBrainsMonoRegular_ttf, TalvoBinaryData::JetBrainsMonoRegular_ttfSize);
    const FontFile bold(TalvoBinaryData::JetBrainsMonoBoldSubset_ttf, TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize);
    ASSERT_TRUE(regular.isOpen());
    ASSERT_TRUE(bold.isOpen());
    // From space to tilde: the 95 printable ASCII characters.
    for (juce::juce_wchar c = ' '; c <= '~'; ++c)
    {
        EXPECT_TRUE(regular.has(c)) << "regular lacks " << (char)c;
        EXPECT_TRUE(bold.has(c)) << "bold lacks " << (char)c;
    }
    // Only the regular file is checked for the absence of 音.
    EXPECT_FALSE(regular.has(0x97f3)) << "no Japanese in the mono fonts";
}

// ---- Font makers --------------------------------------------------------------------------

TEST_F(ThemeFonts, HeightsBelowTenAreRaisedToTenWithOrWithoutTypefaces)
{
    const struct
    {
        float requested;
        float expected;
    } heights[] = {{8.0f, 10.0f},  {0.0f, 10.0f},  {-5.0f, 10.0f}, {std::numeric_limits<float>::quiet_NaN(), 10.0f},
                   {10.0f, 10.0f}, {12.0f, 12.0f}, {20.5f, 20.5f}};
    // The first pass runs with the holders empty and the second after installing; the installed
    // typefaces then stay for the rest of the test.
    for (bool installed : {false, true})
    {
        if (installed)
            installEmbeddedTypefaces();
        for (const auto& maker : fontMakers)
            for (const auto& height : heights)
                EXPECT_FLOAT_EQ(maker.make(height.requested).getHeight(), height.expected)
                    << maker.name << "(" << height.requested << ")" << (installed ? " installed" : " empty");
    }
}

TEST_F(ThemeFonts, WithEmptyHoldersTheMakersFallBackToSystemFamilies)
{
    // With the holders empty, the sans makers give the system's default sans-serif name and the
    // mono makers ask for JetBrains Mono by name; only the bold makers are bold, none is italic,
    // and the height stays 13.
    const auto defaultSans = juce::Font::getDefaultSansSerifFontName();
    const struct
    {
        FontMaker make;
        const char* name;
        juce::String family;
        bool bold;
    } fallbacks[] = {{theme::sansFont, "sansFont", defaultSans, false},
                     {theme::sansBoldFont, "sansBoldFont", defaultSans, true},
                     {theme::monoFont, "monoFont", "JetBrains Mono", false},
                     {theme::monoBoldFont, "monoBoldFont", "JetBrains Mono", true}};
    for (const auto& fallback : fallbacks)
    {
        const auto font = fallback.make(13.0f);
        EXPECT_EQ(font.getTypefaceName(), fallback.family) << fallback.name;
        EXPECT_EQ(font.isBold(), fallback.bold) << fallback.name;
        EXPECT_FALSE(font.isItalic()) << fallback.name;
        EXPECT_FLOAT_EQ(font.getHeight(), 13.0f) << fallback.name;
    }
}

TEST_F(ThemeFonts, InstalledTypefacesAreTheOnesTheFontsDrawWith)
{
    // The typefaces are read from the holders only after installing, so each maker is compared
    // with the typeface actually installed.
    installEmbeddedTypefaces();
    const struct
    {
        FontMaker make;
        const char* name;
        juce::Typeface* typeface;
    } makers[] = {{theme::sansFont, "sansFont", theme::sansTypeface().get()},
                  {theme::sansBoldFont, "sansBoldFont", theme::sansBoldTypeface().get()},
                  {theme::monoFont, "monoFont", theme::monoTypeface().get()},
                  {theme::monoBoldFont, "monoBoldFont", theme::monoBoldTypeface().get()}};
    for (const auto& maker : makers)
        EXPECT_EQ(maker.make(14.0f).getTypefacePtr().get(), maker.typeface) << maker.name;

    // The section titles' letter spacing keeps the embedded typeface.
    EXPECT_EQ(theme::monoBoldFont(15.0f).withExtraKerningFactor(0.18f).getTypefacePtr().get(),
              theme::monoBoldTypeface().get());
}

// Here only the two regular holders are filled, and the bold ones stay empty from SetUp.
TEST_F(ThemeFonts, ABoldMakerWithoutItsOwnTypefaceUsesTheRegularEmbeddedOneUnrestyled)
{
    // Restyling a font made from an embedded typeface would drop the typeface for a system
    // lookup by family name; the regular embedded typeface keeps every glyph it holds.
    const struct
    {
        FontMaker make;
        const char* name;
        // A reference to the holder itself, so the pointer read after installTypeface is the one
        // just installed.
        juce::Typeface::Ptr& regularHolder;
        const char* data;
        int size;
    } makers[] = {{theme::sansBoldFont, "sansBoldFont", theme::sansTypeface(), TalvoBinaryData::NotoSansJPSubset_ttf,
                   TalvoBinaryData::NotoSansJPSubset_ttfSize},
                  {theme::monoBoldFont, "monoBoldFont", theme::monoTypeface(),
                   TalvoBinaryData::JetBrainsMonoRegular_ttf, TalvoBinaryData::JetBrainsMonoRegular_ttfSize}};
    for (const auto& maker : makers)
    {
        // The generated size is an int; installTypeface takes a std::size_t.
        theme::installTypeface(maker.regularHolder, maker.data, static_cast<std::size_t>(maker.size));
        const auto font = maker.make(20.0f);
        EXPECT_EQ(font.getTypefacePtr().get(), maker.regularHolder.get()) << maker.name;
        EXPECT_FALSE(font.isBold()) << maker.name;
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f) << maker.name;
    }
}

// The framework's own conversions from FontOptions: a typeface and height are kept, a bare height
// equals Font(13), and nothing at all equals a default Font.
TEST_F(ThemeFonts, FontOptionsGiveTheTypefaceAndHeightTheyDescribe)
{
    installEmbeddedTypefaces();
    const auto mono = theme::monoTypeface();

    const juce::Font fromTypeface(juce::FontOptions(mono).withHeight(12.0f));
    EXPECT_EQ(fromTypeface.getTypefacePtr(), mono);
    EXPECT_FLOAT_EQ(fromTypeface.getHeight(), 12.0f);

    const juce::Font fromHeight(juce::FontOptions(13.0f));
    EXPECT_EQ(fromHeight, juce::Font(13.0f));

    const juce::Font fromNothing = juce::FontOptions();
    EXPECT_EQ(fromNothing, juce::Font());
}

// ---- Drawing routines ---------------------------------------------------------------------

TEST_F(ThemeDrawing, BackgroundScanLinesRepeatSevenAlphaStepsEveryFourteenRows)
{
    // 750 rows hold 53 full 14-row cycles and part of another, so each of the seven averages rests
    // on many rows.
    constexpr int width = 4, height = 750;
    const auto drawn = background(width, height, static_cast<float>(height));
    const auto gradient = backgroundGradient(width, height, static_cast<float>(height));

    // Odd rows show the gradient untouched.
    for (int y = 1; y < height; y += 2)
        ASSERT_TRUE(pixelIs(drawn, 0, y, gradient.getPixelAt(0, y), 0)) << "row " << y;

    // The white over each even row, measured against the gradient and averaged per place in
    // the 14-row cycle.
    const double expected[] = {0.012, 0.028, 0.016, 0.032, 0.020, 0.036, 0.024};
    double sum[7] = {}, count[7] = {};
    for (int y = 0; y < height; y += 2)
    {
        const auto over = drawn.getPixelAt(1, y), under = gradient.getPixelAt(1, y);
        // Red, green and blue each add one sample.
        for (auto [lit, base] : {std::pair{over.getRed(), under.getRed()}, std::pair{over.getGreen(), under.getGreen()},
                                 std::pair{over.getBlue(), under.getBlue()}})
        {
            // White at alpha a over a channel value b gives about b + a(255 - b), so (lit - base)
            // / (255 - base) estimates a. For example, y = 30 gives 30 % 14 = 2, place 1, expected
            // 0.028; on a red of 35, alpha 0.012 would give about 37.6, which rounds to 38 and
            // measures 3 / 220, near 0.0136.
            sum[(y % 14) / 2] += double(lit - base) / double(255 - base);
            count[(y % 14) / 2] += 1.0;
        }
    }
    // Blending in 8 bits darkens every line alike by a fraction of a level; the steps between
    // the seven alphas stand out exactly.
    double measured[7];
    for (int step = 0; step < 7; ++step)
        measured[step] = sum[step] / count[step];
    for (int step = 0; step < 7; ++step)
    {
        // Each average must be within 0.004 of its alpha, and its step from place 0 within 0.0015,
        // since an offset common to all lines cancels in the difference.
        EXPECT_NEAR(measured[step], expected[step], 0.004) << "rows " << 2 * step << " + 14n";
        EXPECT_NEAR(measured[step] - measured[0], expected[step] - expected[0], 0.0015)
            << "rows " << 2 * step << " + 14n against rows 0 + 14n";
    }
}

TEST_F(ThemeDrawing, BackgroundScanLinesStopAtTheTruncatedHeight)
{
    const struct
    {
        float height;
        std::set<int> rows;
    } cases[] = {{0.0f, {}}, {1.0f, {0}}, {2.9f, {0}}, {3.0f, {0, 2}}, {6.5f, {0, 2, 4}}, {-4.0f, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(litRows(background(4, 12, c.height), backgroundGradient(4, 12, c.height)), c.rows)
            << "height " << c.height;
}

TEST_F(ThemeDrawing, SectionBoxHasAGradientAnOutlineAndALightLineBelowItsBottomEdge)
{
    // The box covers rows 96 to 231 and columns 16 to 303 on black, so each outline, the light
    // line and the clear rows can be read.
    auto image = canvas(320, 250, juce::Colours::black);
    juce::Graphics g(image);
    theme::drawSection(g, {16.0f, 96.0f, 288.0f, 136.0f});

    // One pixel inside the top and bottom outlines, the gradient is at its two end colours.
    EXPECT_TRUE(pixelIs(image, 160, 97, theme::sectionTop, 2));
    EXPECT_TRUE(pixelIs(image, 160, 230, theme::sectionBottom, 2));
    EXPECT_TRUE(pixelIs(image, 160, 96, juce::Colour(0xff05070a), 2)) << "top outline";
    EXPECT_TRUE(pixelIs(image, 160, 231, juce::Colour(0xff05070a), 2)) << "bottom outline";
    EXPECT_TRUE(pixelIs(image, 16, 160, juce::Colour(0xff05070a), 2)) << "left outline";
    EXPECT_TRUE(pixelIs(image, 160, 232, juce::Colours::black, 0)) << "the row under the box stays clear";

    // The light line: white at 6 % on row 233, from 6 pixels in on either side.
    const auto light = juce::Colours::black.interpolatedWith(juce::Colours::white, 0.06f);
    EXPECT_TRUE(pixelIs(image, 22, 233, light, 1));
    // The line runs from 16 + 6 = 22 to 16 + 288 - 6 = 298, exclusive, so 297 is its last pixel;
    // 21 and 298 stay black.
    EXPECT_TRUE(pixelIs(image, 297, 233, light, 1));
    EXPECT_TRUE(pixelIs(image, 21, 233, juce::Colours::black, 0));
    EXPECT_TRUE(pixelIs(image, 298, 233, juce::Colours::black, 0));
    EXPECT_TRUE(pixelIs(image, 160, 234, juce::Colours::black, 0));
}

TEST_F(ThemeDrawing, PanelHasAnOutlineAndAShadowLineJustInsideItsTopEdge)
{
    // On white, any pixel the panel leaves uncovered shows at once.
    auto image = canvas(140, 60, juce::Colours::white);
    juce::Graphics g(image);
    theme::drawPanel(g, {10.0f, 10.0f, 100.0f, 30.0f}, 4.0f);

    EXPECT_TRUE(pixelIs(image, 60, 25, theme::panelFill, 0));
    EXPECT_TRUE(pixelIs(image, 60, 10, theme::panelOutline, 2)) << "top outline";
    EXPECT_TRUE(pixelIs(image, 60, 39, theme::panelOutline, 2)) << "bottom outline";
    EXPECT_TRUE(pixelIs(image, 10, 25, theme::panelOutline, 2)) << "left outline";

    const auto shadow = theme::panelFill.interpolatedWith(juce::Colours::black, 0.5f);
    // With corner size 4, the shadow on row 11 runs from 10 + 4 = 14 to 110 - 4 = 106, exclusive,
    // so 105 is its last pixel.
    EXPECT_TRUE(pixelIs(image, 14, 11, shadow, 1)) << "shadow starts one corner size in";
    EXPECT_TRUE(pixelIs(image, 105, 11, shadow, 1)) << "shadow ends one corner size before the right edge";
    EXPECT_TRUE(pixelIs(image, 60, 12, theme::panelFill, 0)) << "the shadow is one pixel high";
    // Row 41 lies outside the panel's rows 10 to 39 and stays white.
    EXPECT_TRUE(pixelIs(image, 60, 41, juce::Colours::white, 0));
}

TEST_F(ThemeDrawing, SectionTitleIsDrawnOverItsShadowOnePixelLower)
{
    installEmbeddedTypefaces();
    const auto title = juce::Colour(0xffff0000);
    auto image = canvas(120, 40, juce::Colours::white);
    juce::Graphics g(image);
    theme::drawSectionTitle(g, 10, 25, "IIII", title);

    // Title pixels stay pure title colour where the shadow lies under them.
    int lowestTitleRow = -1, lowestShadowRow = -1;
    // Rows are scanned from the top down, so each variable ends on the lowest row where its colour
    // appears; the shadow is white taken 60 % toward black.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (channelDistance(p, title) <= 4)
                lowestTitleRow = y;
            else if (channelDistance(p, juce::Colours::white.interpolatedWith(juce::Colours::black, 0.6f)) <= 4)
                lowestShadowRow = y;
        }
    EXPECT_EQ(lowestTitleRow, 24) << "the title sits on its baseline";
    EXPECT_EQ(lowestShadowRow, 25) << "the shadow lies one pixel lower";

    auto blank = canvas(120, 40, juce::Colours::white);
    juce::Graphics blankGraphics(blank);
    theme::drawSectionTitle(blankGraphics, 10, 25, {}, title);
    // Threshold 0 counts any changed pixel at all.
    EXPECT_TRUE(inkBounds(blank, juce::Colours::white, 0).isEmpty()) << "an empty title draws nothing";
}

TEST_F(ThemeDrawing, HeaderPlacesTheMakerTheProductAndTheVersionWhereTheEditorShowsThem)
{
    installEmbeddedTypefaces();
    const auto back = juce::Colours::black;
    auto image = canvas(300, 60, back);
    juce::Graphics g(image);
    // Drawn at x 32, y 2 with the text "TALVO", the version area 196, 4, 60, 14 and "v1.2.0"; the
    // three inks are then found in separate regions.
    theme::drawHeader(g, 32, 2, "TALVO", {196, 4, 60, 14}, "v1.2.0");

    // Each text alone in its own region of the header.
    const auto makerArea = juce::Rectangle<int>(80, 4, 116, 14);
    const auto versionArea = juce::Rectangle<int>(196, 4, 60, 14);
    // The region left of the version's column and above row 19.
    const auto maker = inkBounds(image, back, {0, 0, 196, 19});
    // Half coverage and more: the faint overshoot of the O below the baseline is left out.
    const auto product = inkBounds(image, back, {0, 19, 300, 41}, 128);
    const auto version = inkBounds(image, back, {196, 0, 104, 19});

    EXPECT_TRUE(makerArea.contains(maker)) << maker.toString();
    // x 32 + 48 = 80; one pixel of slack allows for the side bearing of the first letter.
    EXPECT_LE(maker.getX(), 81) << "the maker text starts at x + 48";
    EXPECT_LT(channelDistance(strongestInk(image, maker, back), theme::accentBlue), 24);

    EXPECT_TRUE(versionArea.contains(version)) << version.toString();
    EXPECT_LE(version.getX(), 197) << "the version text starts at the left of its area";
    EXPECT_LT(channelDistance(strongestInk(image, version, back), theme::textSecondary), 24);

    EXPECT_NEAR(product.getX(), 80, 2) << "the product name starts at x + 48";
    // The bottom is exclusive, so the last inked row is 37, just above the baseline 2 + 36 = 38.
    EXPECT_EQ(product.getBottom(), 38) << "its capitals stand on the baseline y + 36";
    // The outline of 'T' is taken at height 1, so times 20 it gives the height of a capital at 20
    // pixels.
    const auto capHeight = outlineOf(*theme::sansBoldTypeface(), 'T').getBounds().getHeight() * 20.0f;
    EXPECT_NEAR(product.getHeight(), capHeight, 1.0f) << "the capitals of the sans bold font of height 20";
    // Each text's strongest pixel must lie within 24 of its own colour.
    EXPECT_LT(channelDistance(strongestInk(image, product, back), juce::Colour(0xffe8e8e8)), 24);
}

TEST_F(ThemeDrawing, LabelsAndCaptionsAreCentredInTheirArea)
{
    installEmbeddedTypefaces();
    using Routine = void (*)(juce::Graphics&, juce::Rectangle<int>, const juce::String&, juce::Colour);
    const struct
    {
        const char* name;
        Routine draw;
        const char* text;
    } routines[] = {{"drawLabel", theme::drawLabel, "CUTOFF"}, {"drawCaption", theme::drawCaption, "Cutoff"}};

    // The area's centre is (70, 25); the ink's centre may stray 2 pixels sideways and 3 up or
    // down.
    const auto area = juce::Rectangle<int>(20, 10, 100, 30);
    for (const auto& routine : routines)
    {
        auto image = canvas(140, 50, juce::Colours::black);
        juce::Graphics g(image);
        routine.draw(g, area, routine.text, theme::accentCyan);

        // Ink anywhere in the image counts, so text drawn outside the area would fail the next
        // check.
        const auto ink = inkBounds(image, juce::Colours::black);
        ASSERT_FALSE(ink.isEmpty()) << routine.name;
        EXPECT_TRUE(area.contains(ink)) << routine.name;
        EXPECT_NEAR(ink.toFloat().getCentreX(), area.toFloat().getCentreX(), 2.0f) << routine.name;
        EXPECT_NEAR(ink.toFloat().getCentreY(), area.toFloat().getCentreY(), 3.0f) << routine.name;
        EXPECT_LT(channelDistance(strongestInk(image, area, juce::Colours::black), theme::accentCyan), 24)
            << routine.name;
    }
}

} // namespace
