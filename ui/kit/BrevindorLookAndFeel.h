#pragma once
// The control kit's look-and-feel: the framework's dark look with a blue-grey colour scheme
// and the kit's own drawing of combo boxes, popup menus and plain toggle buttons. The kit's
// knobs, faders, LED and tab buttons and the info bar paint themselves; this look serves the
// framework components placed among them (combo boxes and their lists, menus, plain toggle
// buttons, linear sliders of the styles the kit's fader does not draw). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class BrevindorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The dark scheme of the base, then the kit's colours (see the table in the source).
    BrevindorLookAndFeel();
    ~BrevindorLookAndFeel() override;

    // ---- Buttons ------------------------------------------------------------------------------
    // A rounded box with an LED on its left and the text after it; lit in the tick colour
    // when on.
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    // ---- Popup menus --------------------------------------------------------------------------
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;

    // Items in the mono font: a soft accent highlight, a dot for a ticked item, an arrow for a
    // submenu, a thin line for a separator. The shortcut text, icon and text colour are unused.
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;

    // The mono font at 12 px.
    // A section header as the framework draws it (the menu font made bold, the header text
    // colour, bottom-left in the upper four fifths of its area), in the theme's own mono bold
    // font of the menu font's height, in runs.
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;

    juce::Font getPopupMenuFont() override;

    // Separators 50 x 9; items as wide as their text plus room for the tick and the arrow,
    // and at least 24 px high.
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // ---- Combo boxes --------------------------------------------------------------------------
    // A rounded box with a chevron at its right end, pointing up while the list is open.
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    // The mono font at 12 px.
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    // The text label left of the chevron, in this look's combo box font and the box's text
    // colour, centred-left.
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    // ---- Labels -------------------------------------------------------------------------------
    // A label as the framework's look draws it, with its text in the theme's runs: a label may
    // show a user's text (the preset bar's delete question names the preset).
    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    // ---- Sliders ------------------------------------------------------------------------------
    // The base's drawing, skipped for an empty area.
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // ---- The kit's own ------------------------------------------------------------------------
    // The font of a toggle button's text: the sans font at 0.44 x the button's height, kept
    // between 10 and 12 px.
    virtual juce::Font getToggleButtonFont(juce::Button& button);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorLookAndFeel)
};

namespace brevindor
{

// Closes every popup menu of the process that is drawn with the given look-and-feel (and so
// belongs to its owner), leaving menus drawn with other looks open. Called by the owner of a
// look before the look goes: each menu lets go of the look at once, leaves its modal state
// with the result 0 (its callback runs later, through the message queue) and hides; the
// framework deletes it afterwards. Message thread.
void dismissMenusDrawnWith(const juce::LookAndFeel& look);

} // namespace brevindor
