#pragma once
// The visual vocabulary of the control kit and the editor: the named palette, the four
// process-wide typefaces loaded from the embedded font files, the font makers every text
// is drawn with, and the drawing routines of the editor's background, header, sections,
// panels, labels and captions. Message thread only.

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "ui/kit/JuceCompat.h"

#include <cstddef>
#include <vector>

namespace BrevindorTheme
{

// ---- Palette ------------------------------------------------------------------------------
// Inline constants are initialised in the order written here in every translation unit, so
// each copy below is set after its source.

inline const juce::Colour accentBlue{0xff378add};   // VCO and mixer sections, maker text
inline const juce::Colour accentLime{0xffc5f636};   // filter section, sequencer transport
inline const juce::Colour accentCyan{0xff36d6e7};   // envelope sections, TIPS LED
inline const juce::Colour accentViolet{0xffa78bfa}; // modulation section, morph fader
inline const juce::Colour accentOrange{0xfff5a623}; // snapshot A
inline const juce::Colour snapshotB{0xffa78bfa};    // snapshot B (its own value, not a copy)

inline const juce::Colour lanePitch = accentBlue;
inline const juce::Colour laneVelocity = accentLime;
inline const juce::Colour lanePan = accentCyan;
inline const juce::Colour stepHighlight = accentLime;

inline const juce::Colour learnOutline{0xffe6edf5};   // outline of the control awaiting a controller
inline const juce::Colour textSecondary{0xff9d9ba3};  // captions, version text
inline const juce::Colour accentGrey{0xffc8c4cf};     // OUT and SEQ titles
inline const juce::Colour textMuted{0xff5d6570};      // label of a disabled, unlit LED button
inline const juce::Colour sectionTop{0xff0f1419};     // section box gradient, top
inline const juce::Colour sectionBottom{0xff171d24};  // section box gradient, bottom
inline const juce::Colour panelFill{0xff06090c};      // recessed panel
inline const juce::Colour panelOutline{0xff2d353f};   // recessed panel outline, idle step markers
inline const juce::Colour controlFill{0xff14181e};    // combo box background
inline const juce::Colour controlOutline{0xff2a2e33}; // combo box outline, menu separators
inline const juce::Colour menuBackground{0xff0d1218}; // popup menus
inline const juce::Colour toggleOutline{0xff3c4a5c};  // toggle button that is off and not hovered

// ---- Typefaces ----------------------------------------------------------------------------
// Process-wide holders shared by every plug-in instance; each is empty until the first
// editor installs its typeface. Readers copy the pointer before use: a juce::Font keeps its
// own reference, so replacing or emptying a holder never invalidates a font already made.

juce::Typeface::Ptr& sansTypeface();
juce::Typeface::Ptr& sansBoldTypeface();
juce::Typeface::Ptr& monoTypeface();
juce::Typeface::Ptr& monoBoldTypeface();

// Loads a typeface from font data (TrueType, OpenType or a collection, whose first face is
// used) into a holder, releasing the typeface it held before. Data that is not a readable
// font leaves the holder empty. The first call in the process, and the first after the
// framework's shutdown, registers the releaser that empties the holders at shutdown.
void installTypeface(juce::Typeface::Ptr& holder, const void* data, std::size_t sizeInBytes);

// Font makers: heights in pixels, raised to at least 10. Each uses its embedded typeface and
// falls back, when the holder is empty, to another embedded typeface or a system font:
//   sansFont      the default sans-serif family
//   sansBoldFont  the sans typeface, else the default sans-serif family, bold
//   monoFont      the system family "JetBrains Mono"
//   monoBoldFont  the mono typeface, else the system family "JetBrains Mono", bold
// A font made from an embedded typeface is never given another style: the framework would
// drop the typeface and look the family up among the system's fonts, and its glyph cache,
// which tells fonts apart by family, style and height only, would then mix the two faces'
// glyphs.
juce::Font sansFont(float height);
juce::Font sansBoldFont(float height);
juce::Font monoFont(float height);
juce::Font monoBoldFont(float height);

// ---- Text with a fallback per character ----------------------------------------------------
// The framework draws a character that a font's typeface lacks as an empty box. The theme
// draws text in runs instead, each character with the first of these that holds it:
//   1. the font itself;
//   2. the embedded sans font of the font's weight, unless the font is that sans font;
//   3. a font of the system that holds it, of the same weight where the system has one
//      (SystemFonts.h: outline fonts only, found once per character and weight);
// and with the font itself when no font of the machine holds it (its empty box). Every
// fallback font has the height, horizontal scale and letter spacing of the font. A text that
// its own font holds entirely is drawn exactly as the framework draws it.

// A typeface holds a character when it maps it to a glyph of its own. For the typefaces the
// theme installed, that is read from the characters their font data maps (by family and style,
// so every copy of an embedded font answers alike); for the system's fallback faces, likewise;
// any other typeface is asked once per character whether the character's outline differs from
// the one it draws for a character it does not map.

// A piece of text and the font that draws it.
struct TextRun
{
    juce::Font font;
    juce::String text;
};

// The text cut into runs as the theme draws it, each run in the font of the first typeface
// above that holds its characters: one run with the font itself when it holds every character.
std::vector<TextRun> textRuns(const juce::Font& font, const juce::String& text);

// The width of the text drawn in runs, in pixels.
float textWidth(const juce::Font& font, const juce::String& text);

// juce::Graphics::drawText with the context's current font, drawn in runs.
void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
              juce::Justification justification, bool useEllipsesIfTooBig);
void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
              juce::Justification justification, bool useEllipsesIfTooBig);

// juce::Graphics::drawFittedText with the context's current font, drawn in runs. A text
// that needs its fallback is set on one line: squeezed down to the minimum horizontal scale
// (the framework's default for 0), and cut with an ellipsis beyond that.
void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumNumberOfLines,
                    float minimumHorizontalScale = 0.0f);

namespace detail
{

// Empties the four holders and forgets the system's fallback faces when the framework shuts its
// GUI support down, so no typeface outlives the framework. At most one exists; `releaser`
// points to it.
struct TypefaceReleaser : juce::DeletedAtShutdown
{
    TypefaceReleaser() = default;
    ~TypefaceReleaser() override;
};

extern TypefaceReleaser* releaser;

} // namespace detail

// ---- Drawing routines ---------------------------------------------------------------------
// None saves or restores the context: the colour, fill and font set last stay set.

// The editor's background: a vertical gradient over the whole clip region with faint scan
// lines on the even rows above `height`.
void drawBackground(juce::Graphics& g, float width, float height);

// The header texts from the origin (x, y): the maker text, the product name on the baseline
// y + 36 and the version text in its own area.
void drawHeader(juce::Graphics& g, int x, int y, const juce::String& productName, juce::Rectangle<int> versionArea,
                const juce::String& versionText);

// Mono bold text of height 13 centred in the area (the texts over the knobs).
void drawLabel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);

// Sans text of height 12 centred in the area (the captions under the knobs).
void drawCaption(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);

// A section title on the baseline y, spaced out, over a shadow one pixel lower.
void drawSectionTitle(juce::Graphics& g, int x, int baselineY, const juce::String& title, juce::Colour colour);

// The recessed panel behind the info bar, with a shadow line just inside its top edge.
void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

// A section box with its gradient, outline and a light line one pixel below its bottom edge.
void drawSection(juce::Graphics& g, juce::Rectangle<float> area);

} // namespace BrevindorTheme
