#pragma once
// The last fallback of the theme's text drawing: the fonts of the system. For a character that
// no embedded typeface holds (a user preset named with emoji, Cyrillic or rare kanji), an
// outline font of the system that holds it, in the order the system's font configuration
// prefers for sans-serif text of the weight asked for. Message thread only.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace BrevindorTheme
{

// The characters a font maps to glyphs of its own, sorted.
using CharacterSet = std::vector<juce::juce_wchar>;

// The characters that font data (TrueType, OpenType or a collection, whose first face is read)
// maps, or nothing for data that is no readable font. The framework's font loader trusts its
// input and crashes on data its font engine cannot open: only data that has a font's signature
// and that the engine opens with a character map and a family name gives a set. Where the
// platform's font engine is not at hand here, a readable font gives an empty set.
std::optional<CharacterSet> readFontCharacters(const void* data, std::size_t sizeInBytes);

// The first face of a font file of the system, loaded from the file's data. It draws exactly as
// the framework's own typeface of that data would, under a name of its own (the family, then
// the file's path in brackets): the framework's glyph cache tells fonts apart by name, style and
// height only, and must never take one of these faces for an embedded typeface or for the
// framework's own typeface of the same family.
class SystemFallbackTypeface : public juce::Typeface
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SystemFallbackTypeface>;

    // The file's first face, or null when the file is no readable font.
    static Ptr load(const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }

    // Whether the face maps the character to a glyph of its own.
    bool holds(juce::juce_wchar character) const;

    float getAscent() const override { return face->getAscent(); }
    float getDescent() const override { return face->getDescent(); }
    float getHeightToPointsFactor() const override { return face->getHeightToPointsFactor(); }
    float getStringWidth(const juce::String& text) override { return face->getStringWidth(text); }
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        face->getGlyphPositions(text, glyphs, xOffsets);
    }
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override
    {
        return face->getOutlineForGlyph(glyphNumber, path);
    }
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override
    {
        return face->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
    }
    bool isHinted() const override { return face->isHinted(); }

private:
    SystemFallbackTypeface(juce::Typeface::Ptr loadedFace, const juce::File& fontFile, CharacterSet characterSet);

    juce::Typeface::Ptr face; // the framework's typeface of the file's data
    juce::File file;
    CharacterSet characters;
};

// A face of the system's fonts that holds the character, of the weight asked for where the
// system prefers one; null when no font on the machine that the framework can draw holds it.
// Only outline fonts are chosen: colour fonts (whose bitmap glyphs the framework cannot draw)
// and the faces of a collection after its first are passed over. The system's fonts are
// listed once per weight and each character is looked up once per weight; the faces stay
// loaded until releaseSystemTypefaces, which the theme calls when the framework shuts down.
SystemFallbackTypeface::Ptr systemTypefaceFor(juce::juce_wchar character, bool bold);

// Forgets every face and list above (at the framework's shutdown).
void releaseSystemTypefaces();

} // namespace BrevindorTheme
