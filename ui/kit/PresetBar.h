#pragma once
// The kit's preset strip: an LCD-style display of the current preset that opens the preset
// menu, chevrons for the previous and next preset, SAVE (name entry over the display) and
// DEL (a YES/NO question in place of the strip). It knows presets only through a
// brevindor::PresetSource. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/PresetSource.h"

#include <functional>
#include <memory>

namespace brevindor
{

// Colours of the preset bar's display, buttons, name editor and menu (besides the theme's
// accent blue).
namespace PresetBarColours
{
inline const juce::Colour screen{0xff0a0a0b};      // display, name editor and menu background (darkened)
inline const juce::Colour brightText{0xffeef4fb};  // preset name, highlighted chevron, SAVE and NO texts
inline const juce::Colour idle{0xff4a6070};        // chevron at rest, disabled keys, NO's stripe
inline const juce::Colour hairline{0xff2a2a34};    // badge separator, chevron underline
inline const juce::Colour deleteAmber{0xffe8c03d}; // DEL
inline const juce::Colour alarmRed{0xffe04848};    // YES, the delete question
inline const juce::Colour keyTop{0xff1e1e26};      // key body gradient, top (bottom while pressed)
inline const juce::Colour keyBottom{0xff111114};   // key body gradient, bottom (top while pressed)
} // namespace PresetBarColours

// The bar shows one of three sets of children, its modes:
//   browsing (initial)  display, chevrons, SAVE, DEL
//   name entry          name editor (over the display), chevrons, SAVE, DEL
//   delete question     question label, YES, NO
// The source must outlive the bar. From construction to destruction the source's onChange
// refreshes this bar (DEL's enabled state and the display); the display also follows the
// source's dirty flag through an 8 Hz timer.
//
// Results that can arrive after the bar is gone (the preset menu, the file choosers, the name
// editor's keys) are handled through callbacks holding a SafePointer to the bar, which do
// nothing once it is null. Their handlers are public so that each flow can be driven with a
// given result.
class PresetBar : public juce::Component, public juce::Timer
{
public:
    // The display: the current preset's badge (F01, U01, --- for none) and name, a star while
    // the source reports unsaved changes. A press with any button opens the preset menu.
    class LcdDisplay : public juce::Component
    {
    public:
        explicit LcdDisplay(PresetBar& bar) : owner(bar) {}

        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void mouseDown(const juce::MouseEvent&) override;
        void paint(juce::Graphics&) override;

        // The badge as shown: "---" for no current preset, else "F" or "U" and the number in
        // its bank, at least two digits.
        juce::String getBadgeText() const;
        // The name as shown: the current preset's name, "(no preset)" when it is empty.
        juce::String getNameText() const;
        bool isHovered() const noexcept { return hovered; }

    private:
        PresetBar& owner;
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE(LcdDisplay)
    };

    // "<" or ">": a stroked chevron over a faint underline, no background.
    class ChevronButton : public juce::Button
    {
    public:
        // Like every key of the bar it answers the mouse only: a focused button would load,
        // save or delete a preset on Return or space.
        explicit ChevronButton(const juce::String& chevronText) : juce::Button({}), text(chevronText)
        {
            setWantsKeyboardFocus(false);
        }

        const juce::String& getText() const noexcept { return text; }

        void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    private:
        juce::String text;

        JUCE_DECLARE_NON_COPYABLE(ChevronButton)
    };

    // SAVE, DEL, YES or NO: a small dark key with a coloured top stripe.
    class StampButton : public juce::Button
    {
    public:
        enum Kind
        {
            saveKind = 0,
            deleteKind = 1,
            yesKind = 2,
            noKind = 3
        };

        StampButton(const juce::String& stampText, int stampKind) : juce::Button({}), text(stampText), kind(stampKind)
        {
            setWantsKeyboardFocus(false);
        }

        const juce::String& getText() const noexcept { return text; }
        int getKind() const noexcept { return kind; }

        void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    private:
        juce::String text;
        int kind;

        JUCE_DECLARE_NON_COPYABLE(StampButton)
    };

    // The preset menu's look: dark background with a blue frame, tinted section headers.
    // Items are laid out and drawn as LookAndFeel_V4 draws them, with the colours set by the
    // constructor, except that their texts (the presets' names) are measured and drawn in the
    // theme's runs, so characters the menu font lacks show in the theme's fallback fonts.
    class MenuLook : public juce::LookAndFeel_V4
    {
    public:
        MenuLook();

        void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                               const juce::String& shortcutKeyText, const juce::Drawable* icon,
                               const juce::Colour* textColour) override;
        void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                        const juce::String& sectionName) override;
        juce::Font getPopupMenuFont() override;
        void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                       int& idealWidth, int& idealHeight) override;
    };

    // Menu item IDs. Factory item i has the ID factoryItemBase + i, user item n the ID
    // userItemBase + n; at most maxFactoryItems and maxUserItems of them are listed, so that
    // no preset item takes an ID of the export and import items.
    static constexpr int factoryItemBase = 1;
    static constexpr int maxFactoryItems = 1000;
    static constexpr int userItemBase = 1001;
    static constexpr int maxUserItems = 999;
    static constexpr int exportItemId = 2001;
    static constexpr int importItemId = 2002;

    // What the display and the delete question show for a preset without a name.
    static constexpr const char* noPresetText = "(no preset)";

    // Chooser flags: a save dialog that warns before replacing a file, and an open dialog.
    static constexpr int exportChooserFlags = juce::FileBrowserComponent::saveMode |
                                              juce::FileBrowserComponent::canSelectFiles |
                                              juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int importChooserFlags =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    explicit PresetBar(PresetSource& presetSource);
    ~PresetBar() override;

    // Draws nothing: the bar is transparent and its children draw themselves.
    void paint(juce::Graphics&) override;
    void resized() override;
    // Repaints the display when the source's dirty flag has changed since the last tick.
    void timerCallback() override;

    // Opens the preset menu under the display, asynchronously.
    void showPresetMenu();

    // The preset menu's contents: "FACTORY" and its items, then (with user presets) a
    // separator, "USER" and their items, the current preset ticked; then, when the source
    // offers them, a separator, "Export current..." and "Import...".
    juce::PopupMenu createPresetMenu();
    // What a menu choice does: a preset item loads its preset, the export and import items
    // open their file choosers; a dismissed menu (an ID below 1) and unknown IDs do nothing.
    void handlePresetMenuResult(int result);
    // The callback given to the preset menu: passes the chosen ID on while the bar exists.
    std::function<void(int)> makePresetMenuCallback();

    // The folder both file choosers start in: the user's documents folder, or the home folder
    // when the documents folder does not exist.
    static juce::File getChooserStartFolder();
    // The file the export chooser proposes: the current preset's name made legal as a file
    // name ("preset" when that is empty), without extension, in the start folder.
    juce::File getProposedExportFile();
    // The export chooser's result: the source writes the current sound to the chosen file;
    // a cancelled chooser (the empty File) does nothing.
    void handleExportResult(const juce::File& chosen);
    // The import chooser's result: an existing file is handed to the source, and after a
    // successful import DEL's enabled state is brought up to date; anything else does nothing.
    void handleImportResult(const juce::File& chosen);
    // The callbacks given to the export and import choosers, with the chooser's result: each
    // passes it on while the bar exists.
    std::function<void(const juce::File&)> makeExportCallback();
    std::function<void(const juce::File&)> makeImportCallback();

private:
    void stepPreset(int direction);
    void beginNameEntry();
    void commitNameEntry();
    void cancelNameEntry();
    // Frames the name entry in red after a save that failed, or in its usual blue.
    void showNameEntryFailed(bool failed);
    void showDeleteConfirm();
    void hideDeleteConfirm();
    void updateDeleteEnabled();
    void exportPreset();
    void importPreset();

    // Whether the index is a factory preset's (a negative index is not).
    bool isFactoryIndex(int index);
    void showBrowsingControls(bool shouldShow);

    PresetSource& source;
    LcdDisplay lcd{*this};
    ChevronButton prevButton{"<"};
    ChevronButton nextButton{">"};
    StampButton saveButton{"SAVE", StampButton::saveKind};
    StampButton deleteButton{"DEL", StampButton::deleteKind};
    StampButton yesButton{"YES", StampButton::yesKind};
    StampButton noButton{"NO", StampButton::noKind};
    juce::TextEditor nameEditor;
    juce::Label confirmLabel;
    MenuLook menuLook;
    std::unique_ptr<juce::FileChooser> chooser; // the chooser opened last, kept alive while open
    bool lastDirty = false;                     // the source's dirty flag seen by the last tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};

} // namespace brevindor
