#pragma once
// The instrument's editor window, fixed at 1200 x 750 pixels. The processor makes one each
// time the host opens the plug-in's view and the host deletes it when the view closes; the
// processor keeps no pointer to it. The editor owns everything the window shows: the look,
// the info bar and its TIPS switch, the morph fader and the SET A / SET B tabs, the header
// icon, the preset manager with the preset bar that drives it, and one control for each of
// the 75 parameters with its attachment to the parameter tree.
//
// The class is defined across several files, one per concern:
//   TalvoEditor.cpp          construction and destruction, hover tracking, the control lookup
//                            and the 30 Hz poll of the processor
//   EditorLayout.cpp         the controls, their factories and their fixed rectangles
//   EditorPainting.cpp       everything the window draws itself
//   EditorInfoTexts.cpp      the info bar's texts, the TIPS switch and the knobs' value text
//   MidiLearnMenu.cpp        the control registry, the right-click MIDI-learn menu and the
//                            learn message
//   EditorMorphControls.cpp  the SET tabs, the morph fader's handler and the morph markers
// Everything runs on the message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/EditorGeometry.h"
#include "ui/linux/HostKeyboardFocus.h"
#include "ui/InterfaceLanguage.h"
#include "ui/KnobCell.h"
#include "ui/RightClickable.h"
#include "ui/TalvoLook.h"
#include "ui/kit/BrevindorHardwareKnob.h"
#include "ui/kit/BrevindorKnob.h"
#include "ui/kit/BrevindorLedButton.h"
#include "ui/kit/BrevindorSlider.h"
#include "ui/kit/BrevindorTabButton.h"
#include "ui/kit/InfoBar.h"
#include "ui/kit/PresetBar.h"
#include "ui/presets/PresetManager.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace talvo
{
class TalvoAudioProcessor;
}

namespace talvo::ui
{

// The editor's value text of a knob: the value as the knob's format code writes it (the range
// matters to the percentage codes), without the unit, since the labels around the knobs carry
// the units: "1200 Hz" shows 1200, "50 %" shows 50, "+0.5 dB" shows +0.5; a text without a
// unit (a plain number, a rate name) is shown as it is.
juce::String formatKnobValue(int formatCode, double minimum, double maximum, double value);

// Installs the editor's value text on a knob; the knob's format code and range are read each
// time the text is made.
void attachValueFormatter(BrevindorKnob& knob);

class TalvoEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // The parameter controls other than the knob cells.
    using ChoiceBox = RightClickable<juce::ComboBox>;
    using LedSwitch = RightClickable<BrevindorLedButton>;
    using Fader = RightClickable<BrevindorSlider>;
    using StepKnob = RightClickable<BrevindorHardwareKnob>;

    static constexpr int editorWidth = 1200;
    static constexpr int editorHeight = 750;
    static constexpr int pollHz = 30;

    explicit TalvoEditor(TalvoAudioProcessor& owner);

    // Cancels a MIDI learn this editor armed before anything else goes, so no controller
    // message completes it once the window is closed, and closes the popup menus this editor
    // opened that are still open (menus of other editors stay open).
    ~TalvoEditor() override;

    // The editor listens to the mouse of every nested child: entering a control (or any part
    // of one, such as the text inside a choice box) shows its parameter in the info bar;
    // leaving clears it.
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    // A press anywhere but on the open text field takes the keyboard focus from it, so the
    // field ends as it does when it loses the focus; then the host's keyboard focus follows
    // the press (hostFocus). No control of the editor takes the keyboard focus itself.
    void mouseDown(const juce::MouseEvent& event) override;
    // A click has done what it does (opened a field or a menu, or not): the host's keyboard
    // focus follows.
    void mouseUp(const juce::MouseEvent& event) override;
    // A text field of the editor has gained or lost the keyboard focus: the host's keyboard
    // focus follows.
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    // EditorPainting.cpp: the static layer (from a cache, unless switched off), then what
    // changes with the editor's state.
    void paint(juce::Graphics& g) override;

    // What the window draws that never changes: background, header, section frames and
    // titles, the MORPH label, the lanes' and the bottom row's captions.
    void paintStaticLayer(juce::Graphics& g) const;

    // What the window draws from its state: the SET rings, the morph percentage, the
    // modulation slot backgrounds, the step strip and the MIDI-learn outline.
    void paintChangingLayer(juce::Graphics& g) const;

    // EditorLayout.cpp: places every component at its fixed rectangle.
    void resized() override;

    // The poll, 30 times a second: current sequencer step, snapshot flags, the parameter
    // armed for MIDI learn and its outline's blink, a completed learn, the morph amount.
    // Repaints only what changed.
    void timerCallback() override;

    // The first registered control of a parameter identifier (case-sensitive), or null.
    juce::Component* findControl(const juce::String& id) const;

    // Repaints the area in which the MIDI-learn outline of the parameter's control is drawn:
    // the control's bounds grown by 4 pixels. Nothing for an empty or unregistered identifier.
    void repaintControlOutline(const juce::String& id);

    // ---- Controls and factories (EditorLayout.cpp) ----------------------------------------
    // Each factory makes its control, puts it into the slot (deleting what the slot held),
    // registers it under the parameter identifier, which also becomes its component
    // identifier, adds it to the editor and attaches it to the parameter.

    void createMainControls();
    void createModSlots();
    void createSequencerControls();

    void addKnobCell(std::unique_ptr<KnobCell>& slot, const juce::String& id, const juce::String& label,
                     juce::Colour colour, int formatCode, const juce::String& unit);
    void addChoiceBox(std::unique_ptr<ChoiceBox>& slot, const juce::String& id, juce::Colour colour);
    void addLedButton(std::unique_ptr<LedSwitch>& slot, const juce::String& id, const juce::String& text,
                      juce::Colour colour);
    void addFader(std::unique_ptr<Fader>& slot, const juce::String& id, juce::Colour colour,
                  juce::Slider::SliderStyle style);
    void addStepKnob(std::vector<std::unique_ptr<StepKnob>>& lane, const juce::String& id, juce::Colour colour,
                     int formatCode);

    // ---- Info bar texts and the TIPS switch ------------------------------------------------

    // The info bar's text for a hovered parameter: its help text (or its name when it has
    // none), its current value text and the MIDI controller bound to it; empty for an
    // identifier that names no parameter.
    juce::String hoverTextFor(const juce::String& id) const;

    // The info bar's text when nothing more specific applies, in the editor's language or in
    // a given one.
    static juce::String defaultInfoText();
    static juce::String defaultInfoText(UiLanguage language);

    // The info bar's text while help texts are switched off, in the editor's language or in a
    // given one.
    static juce::String tipsOffText();
    static juce::String tipsOffText(UiLanguage language);

    // The TIPS switch's click: the info bar follows the switch, and the choice is written to
    // the settings file at once.
    void onTipsClicked();

    // ---- MIDI learn ------------------------------------------------------------------------

    // Records a parameter control under its identifier and gives it its right-click menu.
    void registerControl(const juce::String& id, RightClickTarget& target);

    // Opens the MIDI-learn menu of a parameter at its control: learn (or cancel a learn),
    // clear this parameter's controller, clear all controllers.
    void showMidiLearnMenu(const juce::String& id);

    // The learn menu's result callback for a parameter. It holds the editor through a safe
    // pointer: a result that arrives after the editor has gone does nothing.
    std::function<void(int)> midiLearnMenuCallback(const juce::String& id);

    // Applies the learn menu's choice for a parameter (the ids of midiLearnMenuId): arm it,
    // cancel the learn, clear its controller or clear all; then the map is saved, the learn
    // message follows and the window repaints. A dismissed menu (0) changes nothing.
    void handleMidiLearnMenuResult(int result, const juce::String& id);

    // Shows the learn message in the info bar while a parameter is armed, removes it when none is.
    void updateLearnMessage();

    // ---- Snapshots and morph ---------------------------------------------------------------

    // Makes a SET tab for snapshot A (isSlotB false) or B into its holder and adds it.
    void createSetTab(std::unique_ptr<BrevindorTabButton>& holder, const juce::String& text, bool isSlotB);

    // A SET tab's click: clears the snapshot when it is captured, captures it otherwise.
    void onSetTabClicked(bool isSlotB);

    // Records which SET tab is under the mouse (anything else counts as none) and repaints
    // the rings that change.
    void setHoveredSetTab(juce::Component* component);

    // Shows snapshot B's value as a marker on every knob of a morph target while both
    // snapshots are captured, and hides every marker otherwise.
    void updateMorphMarkers();

    // The morph fader's value change: markers and percentage follow.
    void onMorphChanged();

    // ---- State -----------------------------------------------------------------------------
    // Read by the editor's parts (and its tests); changed only by the functions above.
    // Declaration order is destruction order reversed: the attachments go before the controls
    // they refer to, the preset bar before the manager it drives, the look after everything
    // that uses it.

    TalvoAudioProcessor& processorRef;
    presets::PresetManager presetManager;
    // Where the keys go while a host embeds the editor: to the editor while a text field or a
    // menu of it is open, back to the host otherwise. It follows the focus changes of the
    // controls, which a text field still open when the editor closes makes as it goes, so it
    // outlives them.
    HostKeyboardFocus hostFocus{*this};
    std::unique_ptr<juce::Drawable> headerIcon;
    TalvoLook look;
    std::unique_ptr<InfoBar> infoBar;
    std::unique_ptr<BrevindorLedButton> tipsButton;
    std::unique_ptr<brevindor::PresetBar> presetBar;
    std::unique_ptr<Fader> morphSlider;
    std::unique_ptr<BrevindorTabButton> setAButton, setBButton;

    // VCO, MIXER, VCF, EG and OUT sections.
    std::unique_ptr<KnobCell> vco1FreqCell, vco1EgAmtCell, vco2FreqCell, vco2EgAmtCell, vcoFmAmtCell;
    std::unique_ptr<KnobCell> mixVco1Cell, mixSubCell, mixVco2Cell, mixNoiseCell;
    std::unique_ptr<KnobCell> vcfCutoffCell, vcfResoCell, vcfEgAmtCell, vcfDriveCell;
    std::unique_ptr<KnobCell> vcfEgAtkCell, vcfEgDecCell, vcaEgAtkCell, vcaEgDecCell, vcaVelDepthCell;
    std::unique_ptr<KnobCell> outGainCell;
    std::unique_ptr<ChoiceBox> vco1WaveBox, subShapeBox, vco2WaveBox, vcoFmDirBox, vcfModeBox;
    std::unique_ptr<LedSwitch> vco1SeqEnButton, vco2SeqEnButton, vcoHardSyncButton;

    // The four modulation slots, slot 1 first.
    std::vector<std::unique_ptr<ChoiceBox>> modSourceBoxes, modDestBoxes;
    std::vector<std::unique_ptr<Fader>> modAmountFaders;

    // The sequencer's three lanes, step 1 first, and its other controls.
    std::vector<std::unique_ptr<StepKnob>> stepPitchKnobs, stepVelKnobs, stepPanKnobs;
    std::unique_ptr<LedSwitch> seqRunButton;
    std::unique_ptr<ChoiceBox> seqRateBox, seqDirBox, seqQuantizeBox, seqPitchRangeBox;
    std::unique_ptr<Fader> seqLengthFader, seqSwingFader, outWidthFader;
    std::unique_ptr<Fader> seqPitchScaleFader, seqVelScaleFader, seqPanSpreadFader;

    // Attachments of every fader and step knob (the knob cells own theirs), choice box and
    // LED switch.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    // Every knob (each cell's and each step's) and every parameter control, with their
    // parameter identifiers, in creation order. Non-owning.
    std::vector<std::pair<juce::String, BrevindorKnob*>> knobsById;
    std::vector<std::pair<juce::String, juce::Component*>> controlsById;

    int lastStep = 0;                         // the sequencer step the poll saw last; painted highlighted
    float lastMorphAmount = -1.0f;            // the morph amount the poll saw last; -1 so the first poll refreshes
    juce::Component* hoveredSetTab = nullptr; // the SET tab under the mouse, or null
    juce::String lastLearnId;                 // the parameter armed for MIDI learn, as the poll saw it last
    int learnBlinkTicks = 0;                  // polls since the armed parameter last changed

    // The static layer drawn once per scale: paint copies it from here while cacheStaticLayer
    // is set, and draws it directly otherwise.
    bool cacheStaticLayer = true;
    juce::Image staticLayer;                         // at staticLayerScale device pixels per pixel
    float staticLayerScale = 0.0f;                   // 0: not drawn yet
    const juce::Drawable* staticLayerIcon = nullptr; // the header icon the cached layer shows

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvoEditor)
};

} // namespace talvo::ui
