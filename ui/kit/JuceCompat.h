#pragma once
// The few framework interfaces that the editor's code uses and that the framework version
// this project builds on (7.0.5) lacks. Each is written here on top of what that version
// has, under the name and with the meaning that newer versions give it, so the editor's
// code reads the same whichever version it is built against. Nothing is defined when the
// framework already has the interface.

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{

// The description of a font, turned into a juce::Font where one is needed:
//   Font (FontOptions (face).withHeight (12.0f))   the embedded typeface at 12 px
//   Font (FontOptions (13.0f))                     the default typeface at 13 px
// A typeface given here is kept by the font (the framework's own Font::withStyle would
// look the font up again by family name); an unset height leaves the framework's default.
class FontOptions
{
public:
    FontOptions() = default;

    // The default typeface at a height in pixels.
    explicit FontOptions(float fontHeight) : height(fontHeight) {}

    // A given typeface (for example one loaded from embedded data) at the default height.
    explicit FontOptions(Typeface::Ptr face) : typeface(std::move(face)) {}

    // A copy with the height in pixels changed.
    [[nodiscard]] FontOptions withHeight(float fontHeight) const
    {
        auto copy = *this;
        copy.height = fontHeight;
        return copy;
    }

    // The typeface given, or null for the default one.
    [[nodiscard]] Typeface::Ptr getTypeface() const { return typeface; }

    // The font these options describe.
    operator Font() const
    {
        if (typeface == nullptr)
            return height.has_value() ? Font(*height) : Font();

        Font font(typeface);
        if (height.has_value())
            font.setHeight(*height);
        return font;
    }

private:
    Typeface::Ptr typeface;
    std::optional<float> height;
};

} // namespace juce

#endif
