/*
 * A preset browser row over a PresetSource: "<" and ">" buttons, a display, and SAVE and DEL keys,
 * with each click turned into a call on the source. SAVE swaps the display for a name editor. DEL
 * swaps the browsing controls for a YES/NO question placed in the same rectangles. The preset menu
 * and the file choosers run asynchronously, and their callbacks hold a SafePointer, so a bar
 * deleted meanwhile is never touched. The source's onChange keeps DEL's enabled state current, and
 * a timer polls the dirty flag to repaint the display.
 */
#include "ui/kit/PresetBar.h"

#include "ui/kit/BrevindorLookAndFeel.h"
#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/FallbackTextInput.h"

#include <algorithm>

namespace brevindor
{

namespace
{

// The bar's row is never taller than this; a taller bar centres it.
constexpr int rowHeight = 28;
// Bars up to 36 px tall use their full height. A taller bar gets a 28 px row centred in it: for
// example, a 50 px bar gives y + 11 and h 28.
constexpr int tallestFullHeightRow = 36;
// Widths of the parts that sit around the display: "<" 22 + gap 6 on its left, then
// gap 6 + ">" 22 + gap 6 + SAVE 50 + gap 6 + DEL 50 on its right.
constexpr int controlsWidth = 168;
// The display is never narrower than 120 px. In a bar narrower than 288 px the group therefore
// starts left of the bar's left edge: a 250 px bar gives left -38.
constexpr int minimumDisplayWidth = 120;
constexpr int chevronWidth = 22;
constexpr int keyWidth = 50;
constexpr int menuItemHeight = 22;
// Eight polls a second. timerCallback repaints the display only when the dirty flag changes.
constexpr int dirtyPollHz = 8;

} // namespace

PresetBar::PresetBar(PresetSource& presetSource) : source(presetSource)
{
    setOpaque(false);
    // The bar itself lets clicks through, while its children still take theirs.
    setInterceptsMouseClicks(false, true);

    addAndMakeVisible(lcd);

    prevButton.onClick = [this] { stepPreset(-1); };
    nextButton.onClick = [this] { stepPreset(+1); };
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    saveButton.onClick = [this] { beginNameEntry(); };
    // SAVE's enabled state is set only here, so it stays disabled for the bar's life when the
    // source cannot save user presets.
    saveButton.setEnabled(source.canSaveUserPresets());
    addAndMakeVisible(saveButton);

    deleteButton.onClick = [this] { showDeleteConfirm(); };
    // updateDeleteEnabled, a few lines below, decides DEL's real state.
    deleteButton.setEnabled(false);
    addAndMakeVisible(deleteButton);

    yesButton.onClick = [this]
    {
        source.deleteCurrentUserPreset();
        hideDeleteConfirm();
    };
    noButton.onClick = [this] { hideDeleteConfirm(); };
    addChildComponent(yesButton);
    addChildComponent(noButton);

    nameEditor.setFont(BrevindorTheme::sansBoldFont(12.5f));
    // The editor takes ownership of the filter (true), so it is deleted with the editor.
    nameEditor.setInputFilter(new BrevindorTheme::FallbackTextInput(), true);
    nameEditor.setColour(juce::TextEditor::backgroundColourId, PresetBarColours::screen.darker(0.15f));
    nameEditor.setColour(juce::TextEditor::textColourId, PresetBarColours::brightText);
    nameEditor.setColour(juce::TextEditor::outlineColourId, BrevindorTheme::accentBlue.withAlpha(0.65f));
    nameEditor.setColour(juce::TextEditor::focusedOutlineColourId, BrevindorTheme::accentBlue);
    nameEditor.setColour(juce::TextEditor::highlightColourId, BrevindorTheme::accentBlue.withAlpha(0.3f));
    nameEditor.setIndents(8, 4);
    const juce::Component::SafePointer<PresetBar> safeThis(this);
    nameEditor.onReturnKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->commitNameEntry();
    };
    nameEditor.onEscapeKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->cancelNameEntry();
    };
    // Clicking elsewhere cancels the entry just as Escape does, discarding the typed name.
    nameEditor.onFocusLost = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->cancelNameEntry();
    };
    addChildComponent(nameEditor);

    confirmLabel.setFont(BrevindorTheme::sansBoldFont(12.5f));
    confirmLabel.setColour(juce::Label::textColourId, PresetBarColours::alarmRed);
    confirmLabel.setJustificationType(juce::Justification::centredLeft);
    addChildComponent(confirmLabel);

    // The bar assigns the source's single onChange, replacing any earlier one; the destructor
    // clears it.
    source.onChange = [this] { updateDeleteEnabled(); };
    updateDeleteEnabled();

    startTimerHz(dirtyPollHz);
}

PresetBar::~PresetBar()
{
    // An open menu of this bar is drawn with its look, which goes with it.
    dismissMenusDrawnWith(menuLook);
    // The timer is stopped and onChange cleared before the members go, so neither the poll nor the
    // source can reach a half-destroyed bar.
    stopTimer();
    source.onChange = nullptr;
    chooser.reset();
}

void PresetBar::paint(juce::Graphics&) {}

void PresetBar::resized()
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int w = bounds.getWidth();
    int y = bounds.getY();
    int h = bounds.getHeight();

    if (h > tallestFullHeightRow)
    {
        y += (h - rowHeight) / 2;
        h = rowHeight;
    }

    // The display takes half of the width left after the controls, and the group is aligned right.
    // For example, w 500 gives d = max(120, 166) = 166 and left = 500 - 334 = 166.
    const int d = std::max(minimumDisplayWidth, (w - controlsWidth) / 2);
    // The group of controls ends at the bar's right edge.
    const int left = x + w - (d + controlsWidth);

    prevButton.setBounds(left, y, chevronWidth, h);
    // Offsets follow the widths: display at 22 + 6; ">" at 28 + d + 6; SAVE at d + 34 + 22 + 6 = d
    // + 62; DEL at d + 62 + 50 + 6 = d + 118. DEL ends at d + 168.
    lcd.setBounds(left + 28, y, d, h);
    // The editor sits one pixel inside the display's row at the top and bottom.
    nameEditor.setBounds(left + 28, y + 1, d, h - 2);
    nextButton.setBounds(left + d + 34, y, chevronWidth, h);
    saveButton.setBounds(left + d + 62, y, keyWidth, h);
    deleteButton.setBounds(left + d + 118, y, keyWidth, h);

    // The question takes the place of "<", the display and ">"; YES and NO take SAVE's and
    // DEL's places.
    confirmLabel.setBounds(left, y, d + 62, h);
    yesButton.setBounds(left + d + 62, y, keyWidth, h);
    noButton.setBounds(left + d + 118, y, keyWidth, h);
}

void PresetBar::timerCallback()
{
    const bool dirty = source.isDirty();
    if (dirty != lastDirty)
    {
        lastDirty = dirty;
        lcd.repaint();
    }
}

// ---- Browsing ---------------------------------------------------------------------------

void PresetBar::stepPreset(int direction)
{
    // Any direction that is not negative, 0 included, steps forward.
    if (direction < 0)
        source.loadPrevious();
    else
        source.loadNext();
}

bool PresetBar::isFactoryIndex(int index)
{
    // Negative indices and indices past the factory range count as not factory, so for them DEL
    // depends only on canSaveUserPresets.
    return index >= 0 && index < source.getNumFactoryPresets();
}

void PresetBar::updateDeleteEnabled()
{
    deleteButton.setEnabled(source.canSaveUserPresets() && !isFactoryIndex(source.getCurrentIndex()));
    lcd.repaint();
}

// ---- The preset menu --------------------------------------------------------------------

juce::PopupMenu PresetBar::createPresetMenu()
{
    // numbered("F", 3, "Pad") gives "F03  Pad". A number over 99 keeps all its digits.
    const auto numbered = [](const char* bank, int number, const juce::String& name)
    { return bank + juce::String(number).paddedLeft('0', 2) + "  " + name; };

    juce::PopupMenu menu;
    const int numFactory = source.getNumFactoryPresets();
    const int current = source.getCurrentIndex();

    menu.addSectionHeader("FACTORY");
    // At most maxFactoryItems factory presets are listed, each with id factoryItemBase + index, so
    // handlePresetMenuResult turns the id straight back into the index.
    for (int i = 0; i < std::min(numFactory, maxFactoryItems); ++i)
        menu.addItem(factoryItemBase + i, numbered("F", i + 1, source.getPresetName(i)), true, i == current);

    // The max with 0 stops a source reporting fewer presets than factory ones from giving a
    // negative count.
    const int numUser = std::max(0, source.getNumPresets() - numFactory);
    if (numUser > 0)
    {
        menu.addSeparator();
        menu.addSectionHeader("USER");
        for (int n = 0; n < std::min(numUser, maxUserItems); ++n)
        {
            const int index = numFactory + n;
            // User ids count from userItemBase by the user number n, without numFactory;
            // handlePresetMenuResult adds numFactory back to reach the preset index.
            menu.addItem(userItemBase + n, numbered("U", n + 1, source.getPresetName(index)), true, index == current);
        }
    }

    if (source.supportsExportImport())
    {
        menu.addSeparator();
        menu.addItem(exportItemId, "Export current...");
        menu.addItem(importItemId, "Import...");
    }
    return menu;
}

void PresetBar::showPresetMenu()
{
    auto menu = createPresetMenu();
    // menuLook is a member, which is why the destructor dismisses the menus drawn with it.
    menu.setLookAndFeel(&menuLook);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&lcd)
                           .withMinimumWidth(lcd.getWidth())
                           .withStandardItemHeight(menuItemHeight),
                       makePresetMenuCallback());
}

std::function<void(int)> PresetBar::makePresetMenuCallback()
{
    return [safeThis = juce::Component::SafePointer<PresetBar>(this)](int result)
    {
        if (safeThis != nullptr)
            safeThis->handlePresetMenuResult(result);
    };
}

void PresetBar::handlePresetMenuResult(int result)
{
    // A result that matches none of these ranges or ids does nothing.
    if (result >= factoryItemBase && result < factoryItemBase + maxFactoryItems)
        source.loadPreset(result - factoryItemBase);
    else if (result >= userItemBase && result < userItemBase + maxUserItems)
        source.loadPreset(result - userItemBase + source.getNumFactoryPresets());
    else if (result == exportItemId)
        exportPreset();
    else if (result == importItemId)
        importPreset();
}

// ---- Saving -----------------------------------------------------------------------------

void PresetBar::beginNameEntry()
{
    // showNameEntryFailed(false) clears a red frame left over from an earlier failed save;
    // cancelNameEntry does not reset it.
    lcd.setVisible(false);
    nameEditor.setText({}, false);
    showNameEntryFailed(false);
    nameEditor.setVisible(true);
    // Only a bar on screen can take the keyboard focus (a SAVE click always comes from one).
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void PresetBar::commitNameEntry()
{
    const auto name = nameEditor.getText().trim();
    // An empty or all-blank name closes the entry without saving anything.
    if (name.isNotEmpty() && !source.saveUserPreset(name))
    {
        // Nothing was saved: the entry stays open with the typed name, framed in red, so the
        // display never shows the old preset as if the new one were stored. Escape leaves.
        showNameEntryFailed(true);
        return;
    }

    nameEditor.setVisible(false);
    lcd.setVisible(true);
}

void PresetBar::showNameEntryFailed(bool failed)
{
    const auto frame = failed ? PresetBarColours::alarmRed : BrevindorTheme::accentBlue;
    nameEditor.setColour(juce::TextEditor::outlineColourId, failed ? frame : frame.withAlpha(0.65f));
    nameEditor.setColour(juce::TextEditor::focusedOutlineColourId, frame);
}

void PresetBar::cancelNameEntry()
{
    nameEditor.setVisible(false);
    lcd.setVisible(true);
}

// ---- Deleting ---------------------------------------------------------------------------

void PresetBar::showBrowsingControls(bool shouldShow)
{
    for (auto* child :
         std::initializer_list<juce::Component*>{&prevButton, &lcd, &nextButton, &saveButton, &deleteButton})
        child->setVisible(shouldShow);
}

void PresetBar::showDeleteConfirm()
{
    // A factory preset never reaches the question, whatever DEL's enabled state.
    if (isFactoryIndex(source.getCurrentIndex()))
        return;

    auto name = source.getCurrentPresetName();
    // A preset without a name is asked about as noPresetText.
    if (name.isEmpty())
        name = noPresetText;
    confirmLabel.setText("DELETE  \"" + name + "\"  ?", juce::dontSendNotification);

    // A name entry still open gives way to the question.
    nameEditor.setVisible(false);
    showBrowsingControls(false);
    confirmLabel.setVisible(true);
    yesButton.setVisible(true);
    noButton.setVisible(true);
}

void PresetBar::hideDeleteConfirm()
{
    confirmLabel.setVisible(false);
    yesButton.setVisible(false);
    noButton.setVisible(false);
    // All five browsing controls come back, the display included, so a name entry that the
    // question interrupted ends with the display showing, not with the editor reopened.
    showBrowsingControls(true);
}

// ---- Export and import ------------------------------------------------------------------

juce::File PresetBar::getChooserStartFolder()
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;

    // On Linux the documents folder named by the user's settings may not exist.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // When neither folder exists, the documents path is returned anyway.
    return home.isDirectory() ? home : documents;
}

juce::File PresetBar::getProposedExportFile()
{
    const auto name = juce::File::createLegalFileName(source.getCurrentPresetName());
    // createLegalFileName removes characters not allowed in file names, and an empty result
    // becomes "preset". No extension is added here; the chooser gets the source's wildcard.
    return getChooserStartFolder().getChildFile(name.isEmpty() ? juce::String("preset") : name);
}

void PresetBar::exportPreset()
{
    const auto proposed = getProposedExportFile();
    // The chooser is held as a member so it lives until its asynchronous result arrives, and the
    // old one is destroyed before a new one is made.
    chooser.reset();
    chooser =
        std::make_unique<juce::FileChooser>("Export preset", proposed, source.getFileWildcard(), true, false, nullptr);
    chooser->launchAsync(exportChooserFlags,
                         [done = makeExportCallback()](const juce::FileChooser& closed) { done(closed.getResult()); });
}

void PresetBar::importPreset()
{
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser>("Import preset", getChooserStartFolder(), source.getFileWildcard(),
                                                  true, false, nullptr);
    chooser->launchAsync(importChooserFlags,
                         [done = makeImportCallback()](const juce::FileChooser& closed) { done(closed.getResult()); });
}

std::function<void(const juce::File&)> PresetBar::makeExportCallback()
{
    return [safeThis = juce::Component::SafePointer<PresetBar>(this)](const juce::File& chosen)
    {
        if (safeThis != nullptr)
            safeThis->handleExportResult(chosen);
    };
}

std::function<void(const juce::File&)> PresetBar::makeImportCallback()
{
    return [safeThis = juce::Component::SafePointer<PresetBar>(this)](const juce::File& chosen)
    {
        if (safeThis != nullptr)
            safeThis->handleImportResult(chosen);
    };
}

void PresetBar::handleExportResult(const juce::File& chosen)
{
    // A cancelled chooser yields an empty File, which exports nothing.
    if (chosen != juce::File())
        source.exportPreset(chosen);
}

void PresetBar::handleImportResult(const juce::File& chosen)
{
    // After a successful import, DEL's enabled state is worked out again for whatever preset is
    // now current.
    if (chosen.existsAsFile() && source.importPreset(chosen))
        updateDeleteEnabled();
}

} // namespace brevindor
