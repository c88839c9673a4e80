#include "ui/kit/BrevindorTheme.h"

#include "ui/kit/SystemFonts.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace BrevindorTheme
{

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

// What the theme knows of a typeface it installed: the characters it holds.
struct Coverage
{
    juce::String family, style;
    CharacterSet characters;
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

// What other typefaces (the framework's own, found by family) answered, per family and style:
// whether each character asked about has a glyph of its own.
using GlyphAnswers = std::unordered_map<juce::juce_wchar, bool>;

std::map<std::pair<juce::String, juce::String>, GlyphAnswers>& otherTypefaceAnswers()
{
    static std::map<std::pair<juce::String, juce::String>, GlyphAnswers> answers;
    return answers;
}

// The outline a typeface draws for a character, or nothing when it draws none.
std::optional<juce::Path> outlineOf(juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions(juce::String::charToString(character), glyphs, offsets);
    juce::Path outline;
    if (glyphs.isEmpty() || !typeface.getOutlineForGlyph(glyphs.getFirst(), outline))
        return std::nullopt;
    return outline;
}

// Whether a typeface the theme did not load draws a character with a glyph of its own rather
// than with the glyph that its font gives every character it does not map (the empty box):
// the typeface's outline of the last code point, a noncharacter that no font maps.
bool drawsOwnGlyph(juce::Typeface& typeface, GlyphAnswers& answers, juce::juce_wchar character)
{
    if (const auto found = answers.find(character); found != answers.end())
        return found->second;

    constexpr juce::juce_wchar unmapped = 0x10ffff;
    const auto own = outlineOf(typeface, character);
    const auto box = outlineOf(typeface, unmapped);
    const bool held = own.has_value() && (!box.has_value() || *own != *box);
    answers.emplace(character, held);
    return held;
}

// Whether one typeface holds characters, found once for a text.
class GlyphTest
{
public:
    explicit GlyphTest(juce::Typeface& face)
        : typeface(face), coverage(coverageOf(face)), system(dynamic_cast<SystemFallbackTypeface*>(&face)),
          answers(coverage == nullptr && system == nullptr ? &otherTypefaceAnswers()[{face.getName(), face.getStyle()}]
                                                           : nullptr)
    {
    }

    bool operator()(juce::juce_wchar character) const
    {
        if (coverage != nullptr)
            return holds(*coverage, character);
        if (system != nullptr)
            return system->holds(character);
        return drawsOwnGlyph(typeface, *answers, character);
    }

private:
    juce::Typeface& typeface;
    const Coverage* coverage;
    const SystemFallbackTypeface* system;
    GlyphAnswers* answers;
};

// Characters no font draws: the C0 and C1 controls.
bool isControl(juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

// The first call after the framework started, or after it shut down, registers the releaser
// that empties the holders and forgets the system's faces at shutdown.
void releaseAtShutdown()
{
    if (detail::releaser == nullptr)
        detail::releaser = new detail::TypefaceReleaser();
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

namespace detail
{

TypefaceReleaser* releaser = nullptr;

TypefaceReleaser::~TypefaceReleaser()
{
    sansTypeface() = nullptr;
    sansBoldTypeface() = nullptr;
    monoTypeface() = nullptr;
    monoBoldTypeface() = nullptr;
    releaseSystemTypefaces();
    otherTypefaceAnswers().clear();
    releaser = nullptr;
}

} // namespace detail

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
    releaseAtShutdown();

    auto characters = readFontCharacters(data, sizeInBytes);
    holder = characters.has_value() ? juce::Typeface::createSystemTypefaceFor(data, sizeInBytes) : nullptr;
    if (holder == nullptr || characters->empty())
        return; // a typeface whose characters are unknown is asked about each one

    auto& list = coverages();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Coverage& coverage)
                              { return coverage.family == holder->getName() && coverage.style == holder->getStyle(); }),
               list.end());
    list.push_back({holder->getName(), holder->getStyle(), std::move(*characters)});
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

std::vector<TextRun> textRuns(const juce::Font& font, const juce::String& text)
{
    const auto typeface = font.getTypefacePtr();
    if (typeface == nullptr || text.isEmpty())
        return {{font, text}};

    const GlyphTest ownGlyph(*typeface);
    const bool bold = typeface->getStyle().containsIgnoreCase("Bold");
    auto sans = bold && sansBoldTypeface() != nullptr ? sansBoldTypeface() : sansTypeface();
    if (sans == typeface)
        sans = nullptr;
    std::optional<GlyphTest> sansGlyph;
    if (sans != nullptr)
        sansGlyph.emplace(*sans);

    const auto typefaceFor = [&](juce::juce_wchar character) -> juce::Typeface::Ptr
    {
        if (isControl(character) || ownGlyph(character))
            return typeface;
        if (sansGlyph.has_value() && (*sansGlyph)(character))
            return sans;
        releaseAtShutdown();
        if (auto system = systemTypefaceFor(character, bold))
            return system;
        return typeface; // no font of the machine holds it
    };

    std::vector<TextRun> runs;
    auto runStart = text.getCharPointer();
    auto runFace = typeface;
    const auto endRun = [&](juce::String::CharPointerType end) {
        runs.push_back({runFace == typeface ? font : sameSizeAs(font, runFace), juce::String(runStart, end)});
    };

    for (auto position = text.getCharPointer(); !position.isEmpty();)
    {
        const auto here = position;
        auto face = typefaceFor(position.getAndAdvance());
        if (face == runFace)
            continue;
        if (here != runStart)
            endRun(here);
        runStart = here;
        runFace = std::move(face);
    }
    if (runs.empty() && runFace == typeface)
        return {{font, text}};
    endRun(text.getCharPointer().findTerminatingNull());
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
