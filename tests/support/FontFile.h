#pragma once
// A font file opened with the font engine itself, which tells whether the font maps a character
// to a glyph of its own: the reference against which the tests check what the editor's
// typefaces draw. Opened from embedded data (which must outlive it) or from a file.

#include <juce_core/juce_core.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace talvo::test
{

class FontFile
{
public:
    FontFile(const char* data, int size)
    {
        if (FT_Init_FreeType(&library) == 0)
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), size, 0, &face);
    }
    // The file's first face.
    explicit FontFile(const juce::File& file)
    {
        if (FT_Init_FreeType(&library) == 0)
            FT_New_Face(library, file.getFullPathName().toRawUTF8(), 0, &face);
    }
    ~FontFile()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    bool isOpen() const { return face != nullptr; }
    bool has(juce::juce_wchar character) const
    {
        return face != nullptr && FT_Get_Char_Index(face, static_cast<FT_ULong>(character)) != 0;
    }
    // The family and style names the font engine reads (the framework names its typefaces so).
    juce::String family() const { return face != nullptr ? juce::String(face->family_name) : juce::String(); }
    juce::String style() const { return face != nullptr ? juce::String(face->style_name) : juce::String(); }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

} // namespace talvo::test
