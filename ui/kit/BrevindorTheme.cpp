#include "ui/kit/BrevindorTheme.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace BrevindorTheme
{

namespace detail
{

TypefaceReleaser* releaser = nullptr;

TypefaceReleaser::~TypefaceReleaser()
{
    sansTypeface() = nullptr;
    sansBoldTypeface() = nullptr;
    monoTypeface() = nullptr;
    monoBoldTypeface() = nullptr;
    releaser = nullptr;
}

} // namespace detail

namespace
{

// Smaller texts are unreadable on the editor's dark background.
constexpr float minimumFontHeight = 10.0f;

// The family of the mono fallback when no mono typeface is loaded.
const char* const monoFamily = "JetBrains Mono";

float legibleHeight(float height)
{
    // Written so that NaN gets the minimum too.
    return height >= minimumFontHeight ? height : minimumFontHeight;
}

juce::Font fontFrom(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(juce::FontOptions(typeface).withHeight(height));
}

// The characters a font maps to glyphs of its own, sorted.
using CharacterSet = std::vector<juce::juce_wchar>;

// What the theme knows of a typeface it installed: the characters it holds and the holder it
// was installed into, which decides its fallback.
struct Coverage
{
    juce::String family, style;
    CharacterSet characters;
    const juce::Typeface::Ptr* holder;
};

// One entry per family and style: every copy of an embedded font holds the same characters.
std::vector<Coverage>& coverages()
{
    static std::vector<Coverage> list;
    return list;
}

const Coverage* coverageOf(const juce::Typeface& typeface)
{
    for (const auto& coverage : coverages())
        if (coverage.family == typeface.getName() && coverage.style == typeface.getStyle())
            return &coverage;
    return nullptr;
}

bool holds(const Coverage& coverage, juce::juce_wchar character)
{
    return std::binary_search(coverage.characters.begin(), coverage.characters.end(), character);
}

// The framework's font loader trusts its input: data that its font engine cannot open
// crashes it. Only data with a font's signature that the engine opens with a character map
// and a family name is handed on. Gives the characters the font maps (none where the
// platform's font engine is not at hand here), or nothing for data that is no readable font.
std::optional<CharacterSet> readFontCharacters(const void* data, std::size_t size)
{
    constexpr std::size_t headerSize = 12; // signature, table count and search hints
    if (data == nullptr || size < headerSize)
        return std::nullopt;

    static const char signatures[][4] = {
        {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    const bool hasSignature =
        std::any_of(std::begin(signatures), std::end(signatures),
                    [data](const char* signature) { return std::memcmp(data, signature, 4) == 0; });
    if (!hasSignature)
        return std::nullopt;

#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return std::nullopt;

    FT_Face face = nullptr;
    std::optional<CharacterSet> characters;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0)
    {
        if (face->num_charmaps > 0 && face->family_name != nullptr && face->family_name[0] != '\0')
        {
            characters.emplace();
            FT_UInt glyph = 0;
            for (auto code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
                characters->push_back(static_cast<juce::juce_wchar>(code));
            std::sort(characters->begin(), characters->end());
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return characters;
#else
    return CharacterSet{};
#endif
}

// The typeface that draws what a typeface lacks: the sans one of the same weight for the
// mono typefaces, none for the others.
juce::Typeface::Ptr fallbackTypefaceOf(const Coverage& coverage)
{
    if (coverage.holder == &monoTypeface())
        return sansTypeface();
    if (coverage.holder == &monoBoldTypeface())
        return sansBoldTypeface();
    return nullptr;
}

// A font of another typeface at the same height, horizontal scale and letter spacing.
juce::Font sameSizeAs(const juce::Font& font, const juce::Typeface::Ptr& typeface)
{
    juce::Font other = fontFrom(typeface, font.getHeight());
    other.setHorizontalScale(font.getHorizontalScale());
    other.setExtraKerningFactor(font.getExtraKerningFactor());
    return other;
}

// Glyphs of the runs on one line from x = 0, baseline y = 0; with a width limit, glyphs
// beyond it are dropped (after an ellipsis when asked for).
juce::GlyphArrangement arrangeRuns(const std::vector<TextRun>& runs, float maximumWidth, bool useEllipses)
{
    juce::GlyphArrangement arrangement;
    float x = 0.0f;
    for (const auto& run : runs)
    {
        const float room = maximumWidth - x;
        if (room <= 0.0f)
            break;
        arrangement.addCurtailedLineOfText(run.font, run.text, x, 0.0f, room, useEllipses);
        x += run.font.getStringWidthFloat(run.text);
    }
    return arrangement;
}

} // namespace

juce::Typeface::Ptr& sansTypeface()
{
    static juce::Typeface::Ptr holder;
    return holder;
}

juce::Typeface::Ptr& sansBoldTypeface()
{
    static juce::Typeface::Ptr holder;
    return holder;
}

juce::Typeface::Ptr& monoTypeface()
{
    static juce::Typeface::Ptr holder;
    return holder;
}

juce::Typeface::Ptr& monoBoldTypeface()
{
    static juce::Typeface::Ptr holder;
    return holder;
}

void installTypeface(juce::Typeface::Ptr& holder, const void* data, std::size_t sizeInBytes)
{
    if (detail::releaser == nullptr)
        detail::releaser = new detail::TypefaceReleaser();

    auto characters = readFontCharacters(data, sizeInBytes);
    holder = characters.has_value() ? juce::Typeface::createSystemTypefaceFor(data, sizeInBytes) : nullptr;
    if (holder == nullptr || characters->empty())
        return; // a typeface whose characters are unknown draws everything itself

    auto& list = coverages();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Coverage& coverage)
                              { return coverage.family == holder->getName() && coverage.style == holder->getStyle(); }),
               list.end());
    list.push_back({holder->getName(), holder->getStyle(), std::move(*characters), &holder});
}

juce::Font sansFont(float height)
{
    height = legibleHeight(height);
    if (auto sans = sansTypeface())
        return fontFrom(sans, height);
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}

juce::Font sansBoldFont(float height)
{
    height = legibleHeight(height);
    if (auto sansBold = sansBoldTypeface())
        return fontFrom(sansBold, height);
    if (auto sans = sansTypeface())
        return fontFrom(sans, height);
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
}

juce::Font monoFont(float height)
{
    height = legibleHeight(height);
    if (auto mono = monoTypeface())
        return fontFrom(mono, height);
    return juce::Font(monoFamily, height, juce::Font::plain);
}

juce::Font monoBoldFont(float height)
{
    height = legibleHeight(height);
    if (auto monoBold = monoBoldTypeface())
        return fontFrom(monoBold, height);
    if (auto mono = monoTypeface())
        return fontFrom(mono, height);
    return juce::Font(monoFamily, height, juce::Font::bold);
}

bool hasGlyph(const juce::Typeface& typeface, juce::juce_wchar character)
{
    const auto* coverage = coverageOf(typeface);
    return coverage == nullptr || holds(*coverage, character);
}

std::vector<TextRun> textRuns(const juce::Font& font, const juce::String& text)
{
    const auto typeface = font.getTypefacePtr();
    const auto* coverage = typeface != nullptr ? coverageOf(*typeface) : nullptr;
    const auto fallback = coverage != nullptr ? fallbackTypefaceOf(*coverage) : nullptr;
    if (fallback == nullptr)
        return {{font, text}};

    const auto* fallbackCoverage = coverageOf(*fallback);
    const auto fallbackFont = sameSizeAs(font, fallback);

    std::vector<TextRun> runs;
    bool runIsFallback = false;
    for (auto remaining = text.getCharPointer(); !remaining.isEmpty();)
    {
        const auto character = remaining.getAndAdvance();
        const bool useFallback = !holds(*coverage, character) &&
                                 (fallbackCoverage == nullptr || holds(*fallbackCoverage, character));
        if (runs.empty() || useFallback != runIsFallback)
        {
            runs.push_back({useFallback ? fallbackFont : font, {}});
            runIsFallback = useFallback;
        }
        runs.back().text += juce::String::charToString(character);
    }
    if (runs.empty())
        runs.push_back({font, text});
    return runs;
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    for (const auto& run : textRuns(font, text))
        width += run.font.getStringWidthFloat(run.text);
    return width;
}

void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
              juce::Justification justification, bool useEllipsesIfTooBig)
{
    const auto font = g.getCurrentFont();
    const auto runs = textRuns(font, text);
    if (runs.size() == 1 && runs.front().font == font)
    {
        g.drawText(text, area, justification, useEllipsesIfTooBig);
        return;
    }

    auto arrangement = arrangeRuns(runs, area.getWidth(), useEllipsesIfTooBig);
    arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                              area.getHeight(), justification);
    arrangement.draw(g);
}

void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
              juce::Justification justification, bool useEllipsesIfTooBig)
{
    drawText(g, text, area.toFloat(), justification, useEllipsesIfTooBig);
}

void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumNumberOfLines, float minimumHorizontalScale)
{
    const auto font = g.getCurrentFont();
    const auto runs = textRuns(font, text);
    if (runs.size() == 1 && runs.front().font == font)
    {
        g.drawFittedText(text, area, justification, maximumNumberOfLines, minimumHorizontalScale);
        return;
    }
    if (area.isEmpty())
        return;

    const auto width = static_cast<float>(area.getWidth());
    auto arrangement = arrangeRuns(runs, std::numeric_limits<float>::max(), false);
    const float textWidthNow = arrangement.getBoundingBox(0, -1, false).getWidth();
    if (textWidthNow > width)
    {
        const float minimumScale = minimumHorizontalScale > 0.0f ? minimumHorizontalScale
                                                                 : juce::Font::getDefaultMinimumHorizontalScaleFactor();
        const float scale = width / textWidthNow;
        if (scale >= minimumScale)
            arrangement.stretchRangeOfGlyphs(0, arrangement.getNumGlyphs(), scale);
        else
            arrangement = arrangeRuns(runs, width, true);
    }
    arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), static_cast<float>(area.getX()),
                              static_cast<float>(area.getY()), width, static_cast<float>(area.getHeight()),
                              justification);
    arrangement.draw(g);
}

void drawBackground(juce::Graphics& g, float width, float height)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff232a33), 0.0f, 0.0f, //
                                           juce::Colour(0xff151a20), 0.0f, height, false));
    g.fillAll();

    // Rows below the truncated height; a NaN or negative height has none.
    const int rows = height >= 1.0f ? static_cast<int>(std::min(height, 1.0e6f)) : 0;
    for (int row = 0; row < rows; row += 2)
    {
        // The alpha steps through seven values and repeats every 14 rows: 37 x row modulo 7,
        // taken on row modulo 7 so that the product cannot overflow.
        const int step = (37 * (row % 7)) % 7;
        g.setColour(juce::Colours::white.withAlpha(0.012f + 0.004f * static_cast<float>(step)));
        g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(row), width, 1.0f));
    }
}

void drawHeader(juce::Graphics& g, int x, int y, const juce::String& productName, juce::Rectangle<int> versionArea,
                const juce::String& versionText)
{
    // The header icon sits in the first 48 pixels from the origin.
    constexpr int textLeft = 48;

    g.setFont(monoFont(12.0f));
    g.setColour(accentBlue);
    g.drawText("BREVINDOR", x + textLeft, y + 2, 116, 14, juce::Justification::centredLeft, false);

    g.setFont(sansBoldFont(20.0f));
    g.setColour(juce::Colour(0xffe8e8e8));
    g.drawSingleLineText(productName, x + textLeft, y + 36, juce::Justification::left);

    g.setFont(monoFont(12.0f));
    g.setColour(textSecondary);
    g.drawText(versionText, versionArea, juce::Justification::centredLeft, false);
}

void drawLabel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    g.setFont(monoBoldFont(13.0f));
    g.setColour(colour);
    g.drawText(text, area, juce::Justification::centred, false);
}

void drawCaption(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    g.setFont(sansFont(12.0f));
    g.setColour(colour);
    g.drawText(text, area, juce::Justification::centred, false);
}

void drawSectionTitle(juce::Graphics& g, int x, int baselineY, const juce::String& title, juce::Colour colour)
{
    constexpr float letterSpacing = 0.18f;
    g.setFont(monoBoldFont(15.0f).withExtraKerningFactor(letterSpacing));

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawSingleLineText(title, x, baselineY + 1, juce::Justification::left);

    g.setColour(colour);
    g.drawSingleLineText(title, x, baselineY, juce::Justification::left);
}

void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(panelFill);
    g.fillRoundedRectangle(area, cornerSize);

    // Half-pixel inset: a one-pixel line centred on pixel centres stays sharp.
    g.setColour(panelOutline);
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), cornerSize, 1.0f);

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(juce::Rectangle<float>(x + cornerSize, y + 1.0f, std::max(w - 2.0f * cornerSize, 0.0f), 1.0f));
}

void drawSection(juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float corner = 6.0f;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill(juce::ColourGradient(sectionTop, 0.0f, y, sectionBottom, 0.0f, y + h, false));
    g.fillRoundedRectangle(area, corner);

    g.setColour(juce::Colour(0xff05070a));
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), corner, 1.0f);

    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.fillRect(juce::Rectangle<float>(x + corner, y + h + 1.0f, std::max(w - 2.0f * corner, 0.0f), 1.0f));
}

} // namespace BrevindorTheme
