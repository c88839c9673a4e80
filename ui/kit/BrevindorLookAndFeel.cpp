/*
 * Draws stock JUCE widgets in the kit's style: toggle buttons as boxes with an LED, popup menus,
 * combo boxes, labels and linear sliders. The constructor overrides a fixed list of colour ids.
 * Several draw routines read these colours back through findColour, so a colour set on a component
 * changes its drawing, while accent, dim and the theme constants stay fixed. Menu items, the combo
 * box label and its font all use menuFont. getIdealPopupMenuItemSize sizes items with the same
 * margins that drawPopupMenuItem lays out. brevindor::dismissMenusDrawnWith closes the open modal
 * windows that use a given look-and-feel.
 */
#include "ui/kit/BrevindorLookAndFeel.h"

#include "ui/kit/BrevindorTheme.h"

#include <algorithm>

namespace
{

// The kit's accent (the theme's blue) and the dim colour of idle texts and outlines.
const juce::Colour accent{0xff378add};
const juce::Colour dim{0xff4a6070};
const juce::Colour brightText{0xffeef4fb};

constexpr float boxCorner = 4.0f;

// The font of menu items and of the combo box label.
juce::Font menuFont()
{
    return BrevindorTheme::monoFont(12.0f);
}

// A rectangle inset by half a pixel, so one-pixel outlines fall on pixel centres.
juce::Rectangle<float> outlineArea(float width, float height)
{
    return {0.5f, 0.5f, std::max(width - 1.0f, 0.0f), std::max(height - 1.0f, 0.0f)};
}

void strokeOpenPath(juce::Graphics& g, const juce::Path& path, float thickness)
{
    // Curved joins and rounded caps give the open chevron and the submenu arrow soft ends.
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace

BrevindorLookAndFeel::BrevindorLookAndFeel()
{
    struct SchemeEntry
    {
        int colourId;
        juce::Colour colour;
    };

    // Set after the base's dark scheme, in this order; every other colour keeps the base's value.
    const SchemeEntry scheme[] = {
        {juce::Slider::thumbColourId, accent},
        {juce::Slider::trackColourId, juce::Colour(0xff18181c)},
        {juce::Slider::backgroundColourId, juce::Colour(0xff18181c)},
        {juce::ToggleButton::tickColourId, accent},
        {juce::ToggleButton::tickDisabledColourId, dim},
        {juce::TextButton::buttonColourId, juce::Colours::transparentBlack},
        {juce::TextButton::textColourOffId, dim},
        {juce::TextButton::textColourOnId, accent},
        {juce::ComboBox::backgroundColourId, BrevindorTheme::controlFill},
        {juce::ComboBox::outlineColourId, BrevindorTheme::controlOutline},
        {juce::ComboBox::textColourId, brightText},
        {juce::ComboBox::arrowColourId, accent},
        {juce::ComboBox::focusedOutlineColourId, accent},
        {juce::PopupMenu::backgroundColourId, BrevindorTheme::menuBackground},
        {juce::PopupMenu::textColourId, brightText},
        {juce::PopupMenu::headerTextColourId, dim},
        {juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha(0.16f)},
        {juce::PopupMenu::highlightedTextColourId, accent},
    };

    // Each entry overrides one colour id; no id appears twice in the list.
    for (const auto& entry : scheme)
        setColour(entry.colourId, entry.colour);
}

BrevindorLookAndFeel::~BrevindorLookAndFeel() = default;

void BrevindorLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // A button without area is not drawn, so the sizes derived below never go negative.
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    const bool hot = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    const auto tick =
        button.findColour(enabled ? juce::ToggleButton::tickColourId : juce::ToggleButton::tickDisabledColourId);
    // Only a text colour given to the button itself counts; the scheme's default is too bright.
    const auto textColour = button.isColourSpecified(juce::ToggleButton::textColourId)
                                ? button.findColour(juce::ToggleButton::textColourId)
                                : dim;

    const auto r = outlineArea(bounds.getWidth(), bounds.getHeight());

    // A button that is on gets a 12 % tick-coloured fill and a pressed one 20 %; a button both on
    // and pressed takes 20 %.
    if (on || shouldDrawButtonAsDown)
    {
        g.setColour(tick.withAlpha(shouldDrawButtonAsDown ? 0.2f : 0.12f));
        g.fillRoundedRectangle(r, boxCorner);
    }

    // Solid 1.4 px tick outline when on, a 55 % one while hovered or pressed, otherwise the
    // theme's toggle outline.
    if (on)
    {
        g.setColour(tick);
        g.drawRoundedRectangle(r, boxCorner, 1.4f);
    }
    else if (hot)
    {
        g.setColour(tick.withAlpha(0.55f));
        g.drawRoundedRectangle(r, boxCorner, 1.0f);
    }
    else
    {
        g.setColour(BrevindorTheme::toggleOutline);
        g.drawRoundedRectangle(r, boxCorner, 1.0f);
    }

    // The LED grows with the button between 5 and 8 px and sits 6 px in from the left edge.
    const float d = juce::jlimit(5.0f, 8.0f, 0.28f * (bounds.getHeight() - 1.0f));
    // For a 24 px tall button d = 0.28 × 23 = 6.44 px, so the LED centre is at 0.5 + 6 + 3.22 =
    // 9.72 px.
    const float cx = 0.5f + 6.0f + d / 2.0f;
    const float cy = r.getCentreY();
    const auto led = juce::Rectangle<float>(d, d).withCentre({cx, cy});

    if (on && enabled)
    {
        {
            // The saved state restores the clip after the glow, so the LED and text drawn next are
            // not clipped to the box.
            juce::Graphics::ScopedSaveState clipped(g);
            juce::Path box;
            box.addRoundedRectangle(r, boxCorner);
            g.reduceClipRegion(box);

            // The radial gradient fades from 38 % alpha at the LED centre to transparent at 2.2 ×
            // d (about 14.2 px for d = 6.44). The clip keeps the glow inside the rounded box.
            const float glowRadius = 2.2f * d;
            g.setGradientFill(
                juce::ColourGradient(tick.withAlpha(0.38f), cx, cy, tick.withAlpha(0.0f), cx + glowRadius, cy, true));
            g.fillEllipse(juce::Rectangle<float>(2.0f * glowRadius, 2.0f * glowRadius).withCentre({cx, cy}));
        }
        g.setColour(tick);
        g.fillEllipse(led);
    }
    else
    {
        // When off or disabled the LED is a hollow ring, tinted with the tick colour while hovered
        // or pressed.
        g.setColour(hot ? tick.withAlpha(0.45f) : BrevindorTheme::toggleOutline);
        g.drawEllipse(led, 1.2f);
    }

    const auto text = button.getButtonText();
    if (text.isEmpty())
        return;

    // Text starts 7 px past the LED's right edge and stops 5 px short of the box edge; with d =
    // 6.44 it starts at 19.94 px. Text is skipped when 1 px or less remains.
    const float textLeft = cx + d / 2.0f + 7.0f;
    const float textWidth = r.getRight() - 5.0f - textLeft;
    if (textWidth <= 1.0f)
        return;

    // Text in the tick colour when on; a hover brightens the chosen text colour.
    g.setColour(on ? tick : (hot ? textColour.brighter(0.35f) : textColour));
    g.setFont(getToggleButtonFont(button));
    g.drawText(text, juce::Rectangle<float>(textLeft, r.getY(), textWidth, r.getHeight()),
               juce::Justification::centredLeft, false);
}

void BrevindorLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(BrevindorTheme::menuBackground);
    g.setColour(accent.withAlpha(0.3f));
    // The menu gets a 1 px border in the accent at 30 % alpha over the theme's menu background.
    g.drawRect(juce::Rectangle<int>(0, 0, width, height), 1);
}

void BrevindorLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& /*shortcutKeyText*/,
                                             const juce::Drawable* /*icon*/, const juce::Colour* /*textColour*/)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour(BrevindorTheme::controlOutline);
        // A separator is a 1 px line, inset 8 px on each side, at the vertical middle of its area.
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x + 8), static_cast<float>(y) + std::max(h, 0) * 0.5f,
                                          static_cast<float>(std::max(w - 16, 0)), 1.0f));
        return;
    }

    // The inner area is inset 3 px horizontally and 1 px vertically; the highlight fills it.
    const juce::Rectangle<int> inner(x + 3, y + 1, std::max(w - 6, 0), std::max(h - 2, 0));
    const int ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();

    juce::Colour colour;
    // An inactive item is dimmed whether or not it is highlighted.
    if (!isActive)
    {
        colour = dim.withAlpha(0.6f);
    }
    else if (isHighlighted)
    {
        g.setColour(accent.withAlpha(0.16f));
        g.fillRoundedRectangle(inner.toFloat(), 3.0f);
        colour = accent;
    }
    else
    {
        colour = brightText;
    }

    // Room for the tick dot on the left and the submenu arrow on the right.
    juce::Rectangle<int> textArea(ix + 12, iy, std::max(iw - 24, 0), ih);

    // A ticked item gets a 5 px dot 7 px into the inner area. Its text moves 3 px further right
    // and loses 3 px of width.
    if (isTicked)
    {
        g.setColour(colour);
        g.fillEllipse(static_cast<float>(ix + 7), static_cast<float>(iy + ih / 2) - 2.5f, 5.0f, 5.0f);
        textArea = {ix + 15, iy, std::max(textArea.getWidth() - 3, 0), ih};
    }

    g.setColour(colour);
    g.setFont(menuFont());
    BrevindorTheme::drawText(g, text, textArea, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // The arrow points right. It is centred about 11 px in from the inner area's right edge
        // and drawn in the item's text colour.
        const float ax = static_cast<float>(ix + iw - 11);
        const float ay = static_cast<float>(iy + ih / 2);
        juce::Path arrow;
        arrow.startNewSubPath(ax - 3.0f, ay - 3.0f);
        arrow.lineTo(ax + 1.8f, ay);
        arrow.lineTo(ax - 3.0f, ay + 3.0f);
        strokeOpenPath(g, arrow, 1.3f);
    }
}

void BrevindorLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    // Headers use the bold mono font at the menu font's height, in the scheme's header colour.
    g.setFont(BrevindorTheme::monoBoldFont(menuFont().getHeight()));
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    // The text occupies the top 80 % of the header area and is aligned to that part's bottom,
    // leaving a fifth of the height below it.
    const juce::Rectangle<int> textArea(area.getX() + 12, area.getY(), area.getWidth() - 16,
                                        static_cast<int>(static_cast<float>(area.getHeight()) * 0.8f));
    BrevindorTheme::drawFittedText(g, sectionName, textArea, juce::Justification::bottomLeft, 1);
}

juce::Font BrevindorLookAndFeel::getPopupMenuFont()
{
    return menuFont();
}

void BrevindorLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // The fixed 9 px separator height leaves room around the 1 px line drawn at its middle.
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // 12 px of margin on each side plus the inner area's inset and the arrow's room.
    constexpr int horizontalRoom = 38;
    // Items are never shorter than 24 px, even when the menu's standard height is smaller.
    constexpr int minimumItemHeight = 24;
    // For example, text measuring 100 px gives an item 138 px wide.
    idealWidth = juce::roundToInt(BrevindorTheme::textWidth(menuFont(), text)) + horizontalRoom;
    idealHeight = std::max(standardMenuItemHeight, minimumItemHeight);
}

void BrevindorLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int /*buttonX*/,
                                        int /*buttonY*/, int /*buttonW*/, int /*buttonH*/, juce::ComboBox& box)
{
    // A box without area is not drawn.
    if (width <= 0 || height <= 0)
        return;

    // The box counts as open while its popup shows or it is pressed. isMouseOver(true) also counts
    // the mouse over its child label.
    const bool open = box.isPopupActive() || isButtonDown;
    const bool hovered = box.isMouseOver(true);

    const auto r = outlineArea(static_cast<float>(width), static_cast<float>(height));
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(r, boxCorner);

    if (open)
    {
        g.setColour(box.findColour(juce::ComboBox::focusedOutlineColourId));
        g.drawRoundedRectangle(r, boxCorner, 1.4f);
    }
    else if (hovered)
    {
        g.setColour(box.findColour(juce::ComboBox::focusedOutlineColourId).withAlpha(0.55f));
        g.drawRoundedRectangle(r, boxCorner, 1.0f);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle(r, boxCorner, 1.0f);
    }

    // The chevron is centred 13 px in from the right edge of the outline area.
    const float cx = r.getRight() - 13.0f;
    const float cy = r.getCentreY();
    // The chevron's arms: 3.6 px to either side, its tip 2.34 px from the centre line.
    const float side = 3.6f, foot = 1.98f, tip = 2.34f;
    // With direction 1 the arms end 1.98 px above the centre line and the tip 2.34 px below it,
    // pointing down; -1 mirrors this to point up.
    const float direction = open ? -1.0f : 1.0f; // up while open

    juce::Path chevron;
    chevron.startNewSubPath(cx - side, cy - direction * foot);
    chevron.lineTo(cx, cy + direction * tip);
    chevron.lineTo(cx + side, cy - direction * foot);

    // The arrow uses the scheme's arrow colour while open or hovered, and dim otherwise.
    g.setColour(open || hovered ? box.findColour(juce::ComboBox::arrowColourId) : dim);
    strokeOpenPath(g, chevron, 1.6f);
}

juce::Font BrevindorLookAndFeel::getComboBoxFont(juce::ComboBox& /*box*/)
{
    return menuFont();
}

void BrevindorLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the chevron's 24 px at the right.
    label.setBounds(9, 1, box.getWidth() - 24, box.getHeight() - 2);
    // Font, colour and justification are set on every positioning, so the label follows the box's
    // current text colour.
    label.setFont(getComboBoxFont(box));
    label.setColour(juce::Label::textColourId, box.findColour(juce::ComboBox::textColourId));
    label.setJustificationType(juce::Justification::centredLeft);
}

void BrevindorLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The background is filled in both the editing and the display case.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // While the label is being edited only the outline is drawn here; the text is not drawn.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);

        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // Lines allowed: the text area height divided by the font height, at least one. A 40 px
        // area with a 13 px font allows 3 lines.
        BrevindorTheme::drawFittedText(
            g, label.getText(), textArea, label.getJustificationType(),
            juce::jmax(1, static_cast<int>(static_cast<float>(textArea.getHeight()) / font.getHeight())),
            label.getMinimumHorizontalScale());

        // The outline fades with the text when disabled and is drawn by the drawRect at the end.
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }

    // The rectangle uses whichever colour was set above.
    g.drawRect(label.getLocalBounds());
}

void BrevindorLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
{
    // The base slider is drawn only when there is area for it.
    if (width > 0 && height > 0)
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
}

juce::Font BrevindorLookAndFeel::getToggleButtonFont(juce::Button& button)
{
    // The font is 44 % of the button height, held between 10 and 12 px; a 24 px button gives 10.56
    // px.
    return BrevindorTheme::sansFont(juce::jlimit(10.0f, 12.0f, 0.44f * static_cast<float>(button.getHeight())));
}

void brevindor::dismissMenusDrawnWith(const juce::LookAndFeel& look)
{
    // Every open popup menu window is modal, its submenus included.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Counts down the modal component indices, skipping null entries and windows drawn with
    // another look-and-feel.
    for (int index = modal.getNumModalComponents(); --index >= 0;)
    {
        auto* window = modal.getModalComponent(index);
        if (window == nullptr || &window->getLookAndFeel() != &look)
            continue;
        // Clearing the look-and-feel first means the window no longer refers to `look` once this
        // function returns.
        window->setLookAndFeel(nullptr);
        // Ends the modal state with result 0 and then hides the window.
        window->exitModalState(0);
        window->setVisible(false);
    }
}
