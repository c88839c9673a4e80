// The preset bar's display, chevron and stamp buttons, and the look of its menu.

#include "ui/kit/PresetBar.h"

#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/JuceCompat.h"

#include <algorithm>
#include <cmath>

namespace brevindor
{

namespace
{

// Halves round away from zero (the framework's roundToInt rounds them to even).
juce::Rectangle<int> nearestInt(float x, float y, float w, float h)
{
    // std::lround sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Width and height
    // are rounded on their own, not taken from rounded edges: x 0.5 with w 10.5 gives x 1 and
    // width 11.
    const auto round = [](float v) { return static_cast<int>(std::lround(v)); };
    return {round(x), round(y), round(w), round(h)};
}

// The outline of a shape filled over (x, y, w, h), drawn half a pixel inside so that its
// one-pixel line falls on whole pixels.
juce::Rectangle<float> outlineInside(juce::Rectangle<float> area)
{
    // A 40×20 area at (0, 0) gives an outline at (0.5, 0.5) sized 39×19, so a one-pixel stroke
    // covers pixels 0 to 39. Sizes under one pixel clamp to zero instead of going negative.
    return {area.getX() + 0.5f, area.getY() + 0.5f, std::max(area.getWidth() - 1.0f, 0.0f),
            std::max(area.getHeight() - 1.0f, 0.0f)};
}

// "F07", "U12", "U100": a bank letter and a number of at least two digits.
juce::String numbered(const char* bank, int number)
{
    // paddedLeft only pads up to two characters, so 7 gives "07" and 100 stays "100".
    return bank + juce::String(number).paddedLeft('0', 2);
}

} // namespace

// ---- Display ----------------------------------------------------------------------------

void PresetBar::LcdDisplay::mouseEnter(const juce::MouseEvent&)
{
    // The hover flag only changes the frame's alpha in paint, so a repaint is all it needs.
    hovered = true;
    repaint();
}

void PresetBar::LcdDisplay::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PresetBar::LcdDisplay::mouseDown(const juce::MouseEvent&)
{
    // The menu is shown asynchronously, so this returns at once, whichever button was pressed.
    owner.showPresetMenu();
}

juce::String PresetBar::LcdDisplay::getBadgeText() const
{
    // The index runs across both banks. With 8 factory presets, index 3 gives "F04" and index 10
    // gives "U03". Any negative index shows "---" whatever the counts.
    const int index = owner.source.getCurrentIndex();
    const int numFactory = owner.source.getNumFactoryPresets();
    if (index < 0)
        return "---";
    return index < numFactory ? numbered("F", index + 1) : numbered("U", index - numFactory + 1);
}

juce::String PresetBar::LcdDisplay::getNameText() const
{
    const auto name = owner.source.getCurrentPresetName();
    // A current preset whose name is empty shows the same placeholder as no preset at all.
    return name.isEmpty() ? juce::String(noPresetText) : name;
}

void PresetBar::LcdDisplay::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    g.setColour(PresetBarColours::screen.darker(0.15f));
    g.fillRoundedRectangle(bounds, 3.0f);

    g.setColour(juce::Colours::black.withAlpha(0.55f));
    // A dark line one pixel below the top edge, inset 2 pixels at each end.
    g.drawHorizontalLine(static_cast<int>(y) + 1, x + 2.0f, x + w - 2.0f);

    // The frame's alpha rises from 0.65 to 0.95 while the pointer is over the display.
    g.setColour(BrevindorTheme::accentBlue.withAlpha(hovered ? 0.95f : 0.65f));
    g.drawRoundedRectangle(outlineInside(bounds), 3.0f, 1.0f);

    // The badge keeps 40 pixels of the display, less on a narrower one.
    const float badgeWidth = std::min(w, 40.0f);
    // The box is 8 pixels narrower than the badge and starts 4 pixels in. A 40-pixel badge gets a
    // 32-pixel box, 3 pixels from top and bottom. A display under 8 pixels wide gets an empty box.
    const float boxWidth = std::max(badgeWidth - 8.0f, 0.0f);
    const juce::Rectangle<float> badgeBox{x + 4.0f, y + 3.0f, boxWidth, std::max(h - 6.0f, 0.0f)};
    g.setColour(BrevindorTheme::accentBlue.withAlpha(0.16f));
    g.fillRoundedRectangle(badgeBox, 2.0f);

    g.setColour(BrevindorTheme::accentBlue);
    g.setFont(juce::Font(juce::FontOptions(10.5f)));
    g.drawText(getBadgeText(), nearestInt(badgeBox.getX(), badgeBox.getY(), badgeBox.getWidth(), badgeBox.getHeight()),
               juce::Justification::centred, false);

    g.setColour(PresetBarColours::hairline);
    // The separator falls 3 pixels right of the box's right edge. For a full badge that is x + 4 +
    // 32 + 3 = x + 39, the badge's last pixel.
    g.drawVerticalLine(static_cast<int>(x + 4.0f + boxWidth) + 3, y + 4.0f, y + h - 4.0f);

    // The name starts 16 pixels after the badge and keeps 8 pixels clear on the right. With w 200
    // and a full badge it starts at x + 56 and gets 200 - 40 - 16 - 8 = 136 pixels.
    const float textX = x + badgeWidth + 16.0f;
    const float nameWidth = std::max(std::max(w - badgeWidth - 16.0f, 0.0f) - 8.0f, 0.0f);
    const auto name = getNameText();
    const auto nameFont = BrevindorTheme::sansBoldFont(12.5f);
    g.setColour(PresetBarColours::brightText);
    g.setFont(nameFont);

    // The name is the user's text: drawn in the theme's runs, so every character shows.
    if (!owner.source.isDirty())
    {
        BrevindorTheme::drawText(g, name, nearestInt(textX, y, nameWidth, h), juce::Justification::centredLeft, true);
        return;
    }

    // Unsaved changes: a star follows the name, inside the name area.
    constexpr float starWidth = 16.0f;
    // 16 pixels are taken from the name for the star, so a 136-pixel name area leaves 120 for the
    // text.
    const float shortenedWidth = std::max(nameWidth - starWidth, 0.0f);
    BrevindorTheme::drawText(g, name, nearestInt(textX, y, shortenedWidth, h), juce::Justification::centredLeft, true);

    // The full name's width, measured in the same font, whether or not it fits the shortened area.
    const float textWidth = BrevindorTheme::textWidth(nameFont, name);
    // The star goes 4 pixels after the name, but never past the end of the shortened area. A
    // 50-pixel name puts it at textX + 54; a name wider than 120 pixels puts it at textX + 120, in
    // the reserved slot.
    const float starX = std::min(textX + shortenedWidth, textX + textWidth + 4.0f);

    g.setColour(BrevindorTheme::accentBlue);
    g.setFont(BrevindorTheme::sansBoldFont(18.0f));
    // The star uses an 18-pixel font, larger than the name's 12.5, and is drawn 2 pixels lower
    // than the name's area.
    g.drawText("*", nearestInt(starX, y + 2.0f, starWidth, h), juce::Justification::centredLeft, false);
}

// ---- Chevron ----------------------------------------------------------------------------

void PresetBar::ChevronButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    g.setColour(PresetBarColours::hairline.withAlpha(highlighted ? 0.9f : 0.55f));
    // The underline sits on the last pixel row, inset 4 pixels at each end, and darkens from 0.9
    // to 0.55 alpha when not highlighted.
    g.drawHorizontalLine(getHeight() - 1, x + 4.0f, x + w - 4.0f);

    // Pressed takes precedence over hover: blue while down, bright when highlighted, idle
    // otherwise.
    g.setColour(down          ? BrevindorTheme::accentBlue
                : highlighted ? PresetBarColours::brightText
                              : PresetBarColours::idle);

    // A small open arrowhead, 4.8 wide and 8 high, pointing the way it steps.
    const float cx = x + w * 0.5f;
    const float cy = y + h * 0.5f;
    // The direction comes from the text alone: any text other than "<" draws a chevron pointing
    // right.
    const bool pointsLeft = text == "<";
    // For "<", the tip is at cx - 2.4 and both ends of the stroke are at cx + 2.4, 4 pixels above
    // and below centre, which gives the 4.8 by 8 shape.
    const float tip = pointsLeft ? cx - 2.4f : cx + 2.4f;
    const float back = pointsLeft ? cx + 2.4f : cx - 2.4f;

    juce::Path chevron;
    chevron.startNewSubPath(back, cy - 4.0f);
    chevron.lineTo(tip, cy);
    chevron.lineTo(back, cy + 4.0f);
    // Curved joins and rounded caps keep the 1.6-pixel stroke from ending in sharp corners.
    g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// ---- Stamp ------------------------------------------------------------------------------

void PresetBar::StampButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();

    // Every kind starts idle. Disabled SAVE and DEL keep the idle stripe and text. YES and NO look
    // the same enabled or not, and NO's stripe stays idle beside its bright text.
    juce::Colour accent = PresetBarColours::idle;
    juce::Colour textColour = PresetBarColours::idle;
    switch (kind)
    {
    case saveKind:
        if (enabled)
        {
            accent = BrevindorTheme::accentBlue;
            textColour = PresetBarColours::brightText;
        }
        break;
    case deleteKind:
        if (enabled)
            accent = textColour = PresetBarColours::deleteAmber;
        break;
    case yesKind:
        accent = textColour = PresetBarColours::alarmRed;
        break;
    case noKind:
        textColour = PresetBarColours::brightText;
        break;
    default:
        break;
    }

    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    // The gradient is flipped while pressed, darker at the top, so the key reads as pushed in.
    const auto top = down ? PresetBarColours::keyBottom : PresetBarColours::keyTop;
    const auto bottom = down ? PresetBarColours::keyTop : PresetBarColours::keyBottom;
    g.setGradientFill(juce::ColourGradient(top, x, y, bottom, x, y + h, false));
    g.fillRoundedRectangle(bounds, 2.5f);

    // The stripe thins while the key is pressed.
    const float stripe = down ? 2.0f : 3.0f;
    g.setColour(accent.withAlpha(highlighted ? 1.0f : 0.85f));
    // The stripe leaves one pixel free at each side and is cut to the key's height on very short
    // keys.
    g.fillRect(juce::Rectangle<float>{x + 1.0f, y, std::max(w - 2.0f, 0.0f), std::min(h, stripe)});

    // For every kind, the frame drops to 0.3 alpha when disabled; that is the only cue for YES and
    // NO.
    g.setColour(BrevindorTheme::accentBlue.withAlpha(enabled ? 0.65f : 0.3f));
    g.drawRoundedRectangle(outlineInside(bounds), 2.5f, 1.0f);

    g.setColour(textColour);
    g.setFont(BrevindorTheme::sansBoldFont(13.0f));
    g.drawText(text, getLocalBounds(), juce::Justification::centred, false);
}

// ---- Menu look --------------------------------------------------------------------------

PresetBar::MenuLook::MenuLook()
{
    // These colours feed the base look's drawing of highlights and ticks. drawPopupMenuItem below
    // also reads the text and highlighted-text colours itself.
    setColour(juce::PopupMenu::backgroundColourId, PresetBarColours::screen.darker(0.1f));
    setColour(juce::PopupMenu::textColourId, PresetBarColours::brightText);
    setColour(juce::PopupMenu::headerTextColourId, BrevindorTheme::accentBlue);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, BrevindorTheme::accentBlue.withAlpha(0.22f));
    setColour(juce::PopupMenu::highlightedTextColourId, PresetBarColours::brightText);
}

void PresetBar::MenuLook::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(BrevindorTheme::accentBlue.withAlpha(0.65f));
    // A one-pixel frame drawn just inside the menu's bounds.
    g.drawRect(0, 0, width, height, 1);
}

void PresetBar::MenuLook::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Everything but the text as the framework's look draws it.
    juce::LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, {},
                                            shortcutKeyText, icon, textColour);
    // Separators and items without text are complete after the base look's drawing.
    if (isSeparator || text.isEmpty())
        return;

    // The text where the framework's look puts it, in its font and colour.
    auto textArea = area.reduced(1);
    // A 1-pixel inset on all sides, then up to 5 pixels at each side. Narrow items take width / 20
    // instead, so a 60-pixel item loses 3.
    textArea.reduce(juce::jmin(5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    // The font may be at most the area's height / 1.3. A 24-pixel row leaves 22 pixels, capping it
    // at about 16.9, so the 13-pixel font is kept.
    const float maxFontHeight = static_cast<float>(textArea.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    // The tick's width is removed whether or not the item is ticked, so ticked and unticked names
    // line up. An icon takes half as much again.
    textArea.removeFromLeft(juce::roundToInt(maxFontHeight)); // the tick's or the icon's place
    if (icon != nullptr)
        textArea.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));
    if (hasSubMenu)
        textArea.removeFromRight(static_cast<int>(0.6f * getPopupMenuFont().getAscent()));
    textArea.removeFromRight(3);

    // A highlighted active item uses the highlight text colour. Otherwise a caller's colour takes
    // precedence over the menu's, at half alpha when inactive.
    if (isHighlighted && isActive)
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    else
        g.setColour((textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId))
                        .withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    g.setFont(font);
    // Fitted on one line in the theme's runs, so characters missing from the menu font come from
    // fallback fonts.
    BrevindorTheme::drawFittedText(g, text, textArea, juce::Justification::centredLeft, 1);
}

void PresetBar::MenuLook::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    g.setColour(BrevindorTheme::accentBlue.withAlpha(0.12f));
    g.fillRect(area);

    constexpr int inset = 8;
    // The header text is inset 8 pixels each side. An area narrower than 16 pixels gets zero width
    // instead of a negative one.
    const juce::Rectangle<int> textArea{area.getX() + inset, area.getY(), std::max(area.getWidth() - 2 * inset, 0),
                                        area.getHeight()};
    g.setColour(BrevindorTheme::accentBlue);
    g.setFont(juce::Font(juce::FontOptions(11.0f)));
    g.drawText(sectionName, textArea, juce::Justification::centredLeft, true);
}

juce::Font PresetBar::MenuLook::getPopupMenuFont()
{
    // One fixed 13-pixel font, used for drawing, clamping and measuring items alike.
    return juce::Font(juce::FontOptions(13.0f));
}

void PresetBar::MenuLook::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The base look supplies idealHeight; its width is replaced below for non-separators.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    if (isSeparator)
        return;

    // As wide as the framework's look makes it for the text drawn in runs.
    auto font = getPopupMenuFont();
    // This is the same height / 1.3 clamp as in drawing, so the measured width matches the drawn
    // text. A non-positive standard height skips the clamp.
    if (standardMenuItemHeight > 0 && font.getHeight() > static_cast<float>(standardMenuItemHeight) / 1.3f)
        font.setHeight(static_cast<float>(standardMenuItemHeight) / 1.3f);
    // Twice the item height is added for the tick and margins. An 80-pixel name on a 24-pixel item
    // gives 80 + 48 = 128.
    idealWidth = juce::roundToInt(BrevindorTheme::textWidth(font, text)) + idealHeight * 2;
}

} // namespace brevindor
