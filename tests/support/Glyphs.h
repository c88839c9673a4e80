#pragma once
// The glyphs a test sees drawn, and the font files they come from. A subclass of the
// framework's software renderer notes every glyph it draws with the typeface of the font that
// draws it (the typefaces loaded from font data number their glyphs by character). Each glyph is
// then checked against the font file its typeface was loaded from, opened with the font engine
// itself: an embedded file, the system file of one of the theme's fallback faces, or, for a
// typeface the framework found by family, the system file whose family and style the font engine
// reads as the framework named it.

#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include "tests/support/FontFile.h"
#include "ui/kit/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <vector>

namespace talvo::test
{

struct DrawnGlyph
{
    juce::Typeface::Ptr typeface;
    juce::juce_wchar character;
};

// The framework's software renderer, noting every glyph it draws and the typeface drawing it.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back({getFont().getTypefacePtr(), static_cast<juce::juce_wchar>(glyphNumber)});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

    // The characters drawn, in order.
    juce::String drawnText() const
    {
        juce::String text;
        for (const auto& glyph : glyphs)
            text += juce::String::charToString(glyph.character);
        return text;
    }

    std::vector<DrawnGlyph> glyphs;
};

// Characters that take no room and draw nothing in the fonts that hold them: joiners and
// variation selectors.
inline bool isZeroWidth(juce::juce_wchar character)
{
    return (character >= 0x200b && character <= 0x200f) || (character >= 0xfe00 && character <= 0xfe0f);
}

// The font files the typefaces of drawn glyphs come from.
class FontFiles
{
public:
    FontFiles()
    {
        // Every file the system's font configuration lists, for the framework's own typefaces.
        auto* pattern = FcPatternCreate();
        auto* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        if (auto* list = FcFontList(nullptr, pattern, objects))
        {
            for (int i = 0; i < list->nfont; ++i)
            {
                FcChar8* path = nullptr;
                int index = -1;
                if (FcPatternGetString(list->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
                    FcPatternGetInteger(list->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index == 0)
                    systemPaths.addIfNotAlreadyThere(juce::String::fromUTF8(reinterpret_cast<const char*>(path)));
            }
            FcFontSetDestroy(list);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }

    // Whether a typeface is one of the four loaded from the embedded files.
    static bool isEmbedded(const juce::Typeface& typeface)
    {
        return dynamic_cast<const BrevindorTheme::SystemFallbackTypeface*>(&typeface) == nullptr &&
               (typeface.getName() == "Noto Sans CJK JP" || typeface.getName() == "JetBrains Mono");
    }

    // The file a typeface was loaded from, or null when none is found.
    const FontFile* fileOf(const juce::Typeface& typeface)
    {
        if (auto* system = dynamic_cast<const BrevindorTheme::SystemFallbackTypeface*>(&typeface))
            return &systemFile(system->getFile().getFullPathName());

        const bool bold = typeface.getStyle() == "Bold";
        if (isEmbedded(typeface))
            return typeface.getName() == "Noto Sans CJK JP" ? (bold ? &sansBold : &sans) : (bold ? &monoBold : &mono);

        for (const auto& path : systemPaths)
        {
            const auto& file = systemFile(path);
            if (file.family() == typeface.getName() && file.style() == typeface.getStyle())
                return &file;
        }
        return nullptr;
    }

    // Whether the glyph is drawn from a typeface that holds it: the font file maps the
    // character, and the typeface has an outline for a visible character (a colour font's
    // bitmap glyphs have none).
    ::testing::AssertionResult holds(const DrawnGlyph& glyph)
    {
        const auto failure = [&glyph]
        {
            return ::testing::AssertionFailure()
                   << "U+" << juce::String::toHexString(static_cast<int>(glyph.character)).toUpperCase() << " ("
                   << juce::String::charToString(glyph.character) << ") drawn with " << glyph.typeface->getName() << " "
                   << glyph.typeface->getStyle();
        };
        const auto* file = fileOf(*glyph.typeface);
        if (file == nullptr || !file->isOpen())
            return failure() << ", whose font file is not found";
        if (!file->has(glyph.character))
            return failure() << ", whose font file has no glyph for it";

        juce::Path outline;
        const bool visible = !juce::CharacterFunctions::isWhitespace(glyph.character) && !isZeroWidth(glyph.character);
        if (visible &&
            (!glyph.typeface->getOutlineForGlyph(static_cast<int>(glyph.character), outline) || outline.isEmpty()))
            return failure() << ", which has no outline for it";
        return ::testing::AssertionSuccess();
    }

private:
    const FontFile& systemFile(const juce::String& path)
    {
        auto& file = systemFiles[path];
        if (file == nullptr)
            file = std::make_unique<FontFile>(juce::File(path));
        return *file;
    }

    FontFile sans{TalvoBinaryData::NotoSansJPSubset_ttf, TalvoBinaryData::NotoSansJPSubset_ttfSize};
    FontFile sansBold{TalvoBinaryData::NotoSansJPBoldSubset_ttf, TalvoBinaryData::NotoSansJPBoldSubset_ttfSize};
    FontFile mono{TalvoBinaryData::JetBrainsMonoRegular_ttf, TalvoBinaryData::JetBrainsMonoRegular_ttfSize};
    FontFile monoBold{TalvoBinaryData::JetBrainsMonoBoldSubset_ttf, TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize};
    juce::StringArray systemPaths;
    std::map<juce::String, std::unique_ptr<FontFile>> systemFiles;
};

} // namespace talvo::test
