/*
 * Finds, for one character and weight, a system font that can draw it. On Linux and BSD,
 * fontconfig lists the sans-serif fonts of that weight in preference order. The list keeps only
 * first faces of non-colour outline fonts that have an absolute file path. systemTypefaceFor walks
 * the list, asks fontconfig's character set first, then loads the file once into a
 * SystemFallbackTypeface, whose own character list has the final word. Results, misses included,
 * are cached per character and weight and per file until releaseSystemTypefaces drops every cache.
 * On other platforms every lookup gives null.
 */
#include "ui/kit/SystemFonts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace BrevindorTheme
{

std::optional<CharacterSet> readFontCharacters(const void* data, std::size_t size)
{
    // Data shorter than the 12-byte header, or whose first four bytes match none of the listed
    // signatures, is refused before FreeType is started.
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
    // Only face 0 is parsed, straight from the caller's memory. The face is released before this
    // returns, so the data only has to live for the call.
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0)
    {
        // A face without charmaps or with an empty family name gives nullopt, the same as data
        // FreeType cannot parse.
        if (face->num_charmaps > 0 && face->family_name != nullptr && face->family_name[0] != '\0')
        {
            characters.emplace();
            FT_UInt glyph = 0;
            // Walks the charmap until FreeType reports glyph 0. The sort afterwards is what lets
            // holds use a binary search.
            for (auto code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
                characters->push_back(static_cast<juce::juce_wchar>(code));
            std::sort(characters->begin(), characters->end());
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return characters;
#else
    // Other platforms give an empty set for a recognised header, and load refuses an empty set.
    return CharacterSet{};
#endif
}

SystemFallbackTypeface::SystemFallbackTypeface(juce::Typeface::Ptr loadedFace, const juce::File& fontFile,
                                               CharacterSet characterSet)
    : juce::Typeface(loadedFace->getName() + " (" + fontFile.getFullPathName() + ")", loadedFace->getStyle()),
      face(std::move(loadedFace)), file(fontFile), characters(std::move(characterSet))
{
}

SystemFallbackTypeface::Ptr SystemFallbackTypeface::load(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return nullptr;

    auto characters = readFontCharacters(data.getData(), data.getSize());
    // An unreadable file, data that is not a usable font, or an empty character list all give
    // null, which systemTypefaceFor caches for the file.
    if (!characters.has_value() || characters->empty())
        return nullptr;

    // The framework keeps its own copy of the data.
    auto face = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (face == nullptr)
        return nullptr;
    return new SystemFallbackTypeface(std::move(face), file, std::move(*characters));
}

bool SystemFallbackTypeface::holds(juce::juce_wchar character) const
{
    // This relies on the list being sorted, as readFontCharacters leaves it.
    return std::binary_search(characters.begin(), characters.end(), character);
}

namespace
{

#if JUCE_LINUX || JUCE_BSD

// A font of the system's list that the framework can draw: the first face of an outline font.
struct Candidate
{
    juce::File file;
    // Not owned: it is valid only as long as the PreferenceList's font set that holds it.
    const FcCharSet* characters; // held by the list's font set
};

// The system's fonts for sans-serif text of one weight, the most preferred first.
class PreferenceList
{
public:
    explicit PreferenceList(bool bold)
    {
        auto* pattern = FcPatternCreate();
        if (pattern == nullptr)
            return;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        // Configuration substitutions, then defaults, complete the pattern before fonts are ranked
        // against it.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);

        // Untrimmed: a font that adds nothing to the ones before it is still listed, in case
        // those cannot be drawn.
        FcResult result = FcResultNoMatch;
        fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (fonts == nullptr)
            return;

        for (int i = 0; i < fonts->nfont; ++i)
        {
            const auto* font = fonts->fonts[i];
            FcBool outline = FcFalse;
            int index = -1;
            FcChar8* path = nullptr;
            FcCharSet* characters = nullptr;
            // A font is skipped unless it is an outline font, not a colour font, the first face in
            // its file, at an absolute path, and with a character set.
            if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline == FcFalse)
                continue;
#ifdef FC_COLOR
            // A colour font's glyphs are bitmaps.
            FcBool colour = FcFalse;
            if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour != FcFalse)
                continue;
#endif
            // The framework loads the first face of a collection only.
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch || index != 0)
                continue;
            if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr || path[0] != '/')
                continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch || characters == nullptr)
                continue;
            // fontconfig paths are taken as UTF-8.
            candidates.push_back({juce::File(juce::CharPointer_UTF8(reinterpret_cast<const char*>(path))), characters});
        }
    }

    ~PreferenceList()
    {
        // Destroying the set also frees the character sets the candidates point to, which is why
        // the list cannot be copied.
        if (fonts != nullptr)
            FcFontSetDestroy(fonts);
    }

    PreferenceList(const PreferenceList&) = delete;
    PreferenceList& operator=(const PreferenceList&) = delete;

    FcFontSet* fonts = nullptr;
    std::vector<Candidate> candidates;
};

#else

struct PreferenceList
{
    explicit PreferenceList(bool) {}
};

#endif

struct Caches
{
    // Index 0 holds regular and index 1 holds bold, each built by the first lookup of that weight.
    std::unique_ptr<PreferenceList> lists[2];                        // regular and bold, listed on first use
    std::map<juce::String, SystemFallbackTypeface::Ptr> facesByFile; // null for a file that is no readable font
    std::unordered_map<std::uint64_t, SystemFallbackTypeface::Ptr> facesByCharacter; // null where none holds it
};

std::unique_ptr<Caches>& caches()
{
    // A function-local holder: releaseSystemTypefaces resets it, and the next lookup builds a new
    // one.
    static std::unique_ptr<Caches> holder;
    return holder;
}

} // namespace

SystemFallbackTypeface::Ptr systemTypefaceFor(juce::juce_wchar character, bool bold)
{
    auto& cache = caches();
    if (cache == nullptr)
        cache = std::make_unique<Caches>();

    // The character is shifted left by one, with the weight in the low bit. 'A' (65) gives 131
    // when bold and 130 when regular.
    const auto key = (static_cast<std::uint64_t>(character) << 1) | (bold ? 1u : 0u);
    // A cached null is returned as well, so a character no font holds is not searched again.
    if (const auto found = cache->facesByCharacter.find(key); found != cache->facesByCharacter.end())
        return found->second;

    SystemFallbackTypeface::Ptr chosen;
#if JUCE_LINUX || JUCE_BSD
    auto& list = cache->lists[bold ? 1 : 0];
    if (list == nullptr)
        list = std::make_unique<PreferenceList>(bold);

    for (const auto& candidate : list->candidates)
    {
        // fontconfig's character set is a cheap first check; the loaded face's own list decides
        // below.
        if (FcCharSetHasChar(candidate.characters, static_cast<FcChar32>(character)) == FcFalse)
            continue;

        const auto path = candidate.file.getFullPathName();
        auto loaded = cache->facesByFile.find(path);
        if (loaded == cache->facesByFile.end())
            loaded = cache->facesByFile.emplace(path, SystemFallbackTypeface::load(candidate.file)).first;

        // Both fontconfig and the face's own list must hold the character.
        if (loaded->second != nullptr && loaded->second->holds(character))
        {
            chosen = loaded->second;
            break;
        }
    }
#endif
    // The result is stored even when it is null.
    cache->facesByCharacter.emplace(key, chosen);
    return chosen;
}

void releaseSystemTypefaces()
{
    // Drops both preference lists, which destroys their font sets, and both caches. The next
    // lookup starts from scratch.
    caches().reset();
}

} // namespace BrevindorTheme
