#include "ui/kit/BrevindorTheme.h"

#include <algorithm>
#include <cstring>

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

// The framework's font loader trusts its input: data that its font engine cannot open
// crashes it. Only data with a font's signature that the engine opens with a character map
// and a family name is handed on.
bool isReadableFont(const void* data, std::size_t size)
{
    constexpr std::size_t headerSize = 12; // signature, table count and search hints
    if (data == nullptr || size < headerSize)
        return false;

    static const char signatures[][4] = {
        {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    const bool hasSignature =
        std::any_of(std::begin(signatures), std::end(signatures),
                    [data](const char* signature) { return std::memcmp(data, signature, 4) == 0; });
    if (!hasSignature)
        return false;

#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;

    FT_Face face = nullptr;
    bool readable = false;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0)
    {
        readable = face->num_charmaps > 0 && face->family_name != nullptr && face->family_name[0] != '\0';
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return readable;
#else
    return true;
#endif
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

    holder = isReadableFont(data, sizeInBytes) ? juce::Typeface::createSystemTypefaceFor(data, sizeInBytes) : nullptr;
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
        return fontFrom(sans, height).withStyle(juce::Font::bold);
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
    return monoFont(height).boldened();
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
