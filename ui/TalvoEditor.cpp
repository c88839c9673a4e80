/*
 * Constructs and tears down the editor, tracks the hovered control for the info bar, hands mouse
 * presses and focus changes to the host keyboard-focus helper, and polls the processor 30 times a
 * second. The constructor installs the typefaces and the look before it makes any control, then
 * builds the info bar, the TIPS switch, the morph fader, the SET tabs, the preset bar and the
 * parameter controls, and only then starts the timer and sets the size. Each poll compares the
 * processor's state with fields recorded at the previous poll and repaints only the areas that
 * changed. The poll also consumes the controller map's change flag and saves the map.
 */
#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "ui/kit/BrevindorLookAndFeel.h"
#include "ui/kit/BrevindorTheme.h"

#include <BinaryData.h>

#include <cmath>

namespace talvo::ui
{

namespace
{

// Font sizes of the editor's own texts.
constexpr float infoBarFontHeight = 14.0f;

// Smaller moves of the applied morph amount leave the markers as they are.
constexpr float morphMarkerThreshold = 0.0005f;

// The fonts are embedded in the binary and are installed again each time an editor is made.
void installThemeTypefaces()
{
    using namespace BrevindorTheme;
    installTypeface(sansTypeface(), TalvoBinaryData::NotoSansJPSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::NotoSansJPSubset_ttfSize));
    installTypeface(sansBoldTypeface(), TalvoBinaryData::NotoSansJPBoldSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::NotoSansJPBoldSubset_ttfSize));
    installTypeface(monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::JetBrainsMonoRegular_ttfSize));
    installTypeface(monoBoldTypeface(), TalvoBinaryData::JetBrainsMonoBoldSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize));
}

} // namespace

TalvoEditor::TalvoEditor(TalvoAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner), presetManager(owner.apvts, owner.morphState)
{
    setResizable(false, false);
    // The background covers every pixel: nothing behind the editor needs painting, and the
    // window's image needs no alpha channel.
    setOpaque(true);

    // Before anything that makes a font: every editor loads the typefaces anew.
    installThemeTypefaces();

    // Set before any child is added; children without a look of their own draw with their
    // parent's.
    setLookAndFeel(&look);

    InfoBar::TextProviders providers;
    providers.hoverText = [this](const juce::String& id) { return hoverTextFor(id); };
    providers.defaultText = [] { return defaultInfoText(); };
    providers.tipsOffText = [] { return tipsOffText(); };
    infoBar = std::make_unique<InfoBar>(std::move(providers));
    infoBar->font = BrevindorTheme::sansFont(infoBarFontHeight);
    infoBar->repaint();
    // With no stored choice, help texts start switched on.
    infoBar->setTipsEnabled(globalSettings().getBoolValue(settingsKey::tipsEnabled, true));
    addAndMakeVisible(*infoBar);

    tipsButton = std::make_unique<BrevindorLedButton>("tipsButton", "TIPS", juce::String());
    tipsButton->setClickingTogglesState(true);
    tipsButton->setLedColour(BrevindorTheme::accentCyan);
    // The switch starts in whatever state the info bar took from the settings.
    tipsButton->setToggleState(infoBar->isTipsEnabled(), juce::dontSendNotification);
    tipsButton->onClick = [this] { onTipsClicked(); };
    addAndMakeVisible(*tipsButton);

    addFader(morphSlider, "morph", BrevindorTheme::accentViolet, juce::Slider::LinearHorizontal);
    morphSlider->onValueChange = [this] { onMorphChanged(); };

    createSetTab(setAButton, "SET A", false);
    createSetTab(setBButton, "SET B", true);

    headerIcon = juce::Drawable::createFromImageData(TalvoBinaryData::talvo_icon_svg,
                                                     static_cast<std::size_t>(TalvoBinaryData::talvo_icon_svgSize));

    presetBar = std::make_unique<brevindor::PresetBar>(presetManager);
    addAndMakeVisible(*presetBar);

    createMainControls();
    createModSlots();
    createSequencerControls();

    // With nested listening on, events from every descendant reach this editor, and eventComponent
    // names the child that saw them.
    addMouseListener(this, true);
    // setSize comes last; it triggers resized, which places the controls that were made above.
    startTimerHz(pollHz);
    setSize(editorWidth, editorHeight);
}

TalvoEditor::~TalvoEditor()
{
    processorRef.ccMap.learning.store(nullptr);
    // A menu this editor opened (a control's learn menu or choice list) is drawn with its
    // look, which goes with it: it is closed now, and its result, arriving later, finds no
    // editor and is dropped. Menus of other editors in the process stay open.
    brevindor::dismissMenusDrawnWith(look);
    // The listener is removed and the look detached before the members are destroyed, so no
    // component still points to the look when it goes.
    removeMouseListener(this);
    setLookAndFeel(nullptr);
}

void TalvoEditor::mouseEnter(const juce::MouseEvent& event)
{
    setHoveredSetTab(event.eventComponent);

    // Walks from the child up to the editor and stops at the first non-empty component identifier:
    // text inside a choice box has none, so its box's identifier is shown.
    for (auto* component = event.eventComponent; component != nullptr && component != this;
         component = component->getParentComponent())
    {
        const auto& id = component->getComponentID();
        if (id.isNotEmpty())
        {
            infoBar->setHoveredParam(id);
            return;
        }
    }
}

void TalvoEditor::mouseExit(const juce::MouseEvent& /*event*/)
{
    setHoveredSetTab(nullptr);
    infoBar->setHoveredParam({});
}

void TalvoEditor::mouseDown(const juce::MouseEvent& event)
{
    // The focus is given up only when the press falls outside the focused component and its
    // children; for example, a press on a knob while a text field is open ends the field.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf(focused))
        if (event.eventComponent != focused && !focused->isParentOf(event.eventComponent))
            focused->giveAwayKeyboardFocus();

    // The press is recorded first; mouseUp then lets the focus helper settle once the click has
    // opened a field or a menu, or has not.
    hostFocus.pressed();
}

void TalvoEditor::mouseUp(const juce::MouseEvent& /*event*/)
{
    hostFocus.update();
}

void TalvoEditor::focusOfChildComponentChanged(FocusChangeType /*cause*/)
{
    hostFocus.update();
}

juce::Component* TalvoEditor::findControl(const juce::String& id) const
{
    // A linear search over one entry per control, in creation order.
    for (const auto& [controlId, control] : controlsById)
        if (controlId == id)
            return control;
    return nullptr;
}

void TalvoEditor::repaintControlOutline(const juce::String& id)
{
    if (id.isEmpty())
        return;
    if (auto* control = findControl(id))
        repaint(getLocalArea(control, control->getLocalBounds()).expanded(4));
}

void TalvoEditor::timerCallback()
{
    hostFocus.poll();

    const int step = processorRef.engine.getCurrentStep();
    // Only the step strip is repainted when the step moves.
    if (step != lastStep)
    {
        lastStep = step;
        repaint(editorArea::stepStrip);
    }

    // Snapshots captured or cleared other than through the tabs (a state restored by the
    // host, for one): the tabs and the markers follow.
    auto& morph = processorRef.morphState;
    bool snapshotsChanged = false;
    // The tabs mirror the snapshot flags without notifying, so this sync does not run the click
    // handler that would capture or clear a snapshot.
    if (setAButton->getToggleState() != morph.hasA)
    {
        setAButton->setToggleState(morph.hasA, juce::dontSendNotification);
        repaint(editorArea::setATab);
        snapshotsChanged = true;
    }
    if (setBButton->getToggleState() != morph.hasB)
    {
        setBButton->setToggleState(morph.hasB, juce::dontSendNotification);
        repaint(editorArea::setBTab);
        snapshotsChanged = true;
    }
    // The markers depend on both snapshots, so either flag changing refreshes them.
    if (snapshotsChanged)
        updateMorphMarkers();

    auto& ccMap = processorRef.ccMap;
    const auto learnId = ccMap.learningParamId();
    // On a change the old outline is repainted to erase it and the new one to draw it; the blink
    // count starts again from zero.
    if (learnId != lastLearnId)
    {
        repaintControlOutline(lastLearnId);
        lastLearnId = learnId;
        learnBlinkTicks = 0;
        updateLearnMessage();
        repaintControlOutline(lastLearnId);
    }
    else if (learnId.isNotEmpty())
    {
        // Counted from the moment of arming, so the outline is repainted at a fixed interval while
        // the parameter stays armed.
        if (++learnBlinkTicks % editorGeometry::learnBlinkPolls == 0)
            repaintControlOutline(learnId);
    }

    // exchange reads and clears in one step, so a completion flagged between a separate read and
    // clear cannot be lost; the save happens here on the message thread.
    if (ccMap.mappingChanged.exchange(false))
    {
        ccMap.save();
        updateLearnMessage();
        repaint();
    }

    const float amount = morph.amount;
    // For example, a move from 0.5000 to 0.5003 (a difference of 0.0003) leaves the markers alone,
    // while a move to 0.5010 refreshes them and the percentage.
    if (std::abs(amount - lastMorphAmount) > morphMarkerThreshold)
    {
        lastMorphAmount = amount;
        updateMorphMarkers();
        repaint(editorArea::morphPercentage);
    }
}

} // namespace talvo::ui
