// The editor window on a real processor: its size, one control per parameter, the controls'
// attachments, hover tracking, the 30 Hz poll, and what closing and reopening leaves behind.
// The editor's timer never fires here (no message loop runs); the tests call its poll.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "tests/support/ParameterAccess.h"
#include "tests/support/Ui.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

#include <cmath>
#include <map>
#include <memory>
#include <typeinfo>

namespace
{

using talvo::test::click;
using talvo::test::mouseEventOn;
using talvo::ui::TalvoEditor;

// Every component inside the editor, at any depth.
void collectDescendants(juce::Component& parent, std::vector<juce::Component*>& out)
{
    // Depth-first: each child is pushed before its own children, so the list holds every level
    // below the parent but never the parent itself.
    for (auto* child : parent.getChildren())
    {
        out.push_back(child);
        collectDescendants(*child, out);
    }
}

// Renders one block of silence input with the given MIDI through the processor.
void renderBlock(talvo::TalvoAudioProcessor& processor, const juce::MidiBuffer& midi)
{
    // A newly built juce::AudioBuffer does not promise zeroed samples, so the clear makes the
    // input true silence.
    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    // processBlock takes a non-const MidiBuffer it may change, so the caller's const buffer is
    // copied first.
    auto events = midi;
    processor.processBlock(audio, events);
}

juce::MidiBuffer oneMessage(const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    // Sample position 0 puts the message at the very start of the block.
    midi.addEvent(message, 0);
    return midi;
}

// The processor is declared before the editor, so it is built first and destroyed last; the editor
// refers to it for its whole life. Each test gets a fresh pair, and a test may reset the pointer
// to close the editor early.
struct EditorTest : ::testing::Test
{
    talvo::TalvoAudioProcessor processor;
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(processor);
};

TEST_F(EditorTest, IsAFixed1200By750WindowThatCannotBeResized)
{
    EXPECT_EQ(editor->getWidth(), 1200);
    EXPECT_EQ(editor->getHeight(), 750);
    EXPECT_FALSE(editor->isResizable());
    // A null corner means no resizer component was created at all, not merely a hidden one.
    EXPECT_EQ(editor->resizableCorner, nullptr);
    // The editor installs its own look member, so the theme's drawing reaches every child that has
    // no look of its own.
    EXPECT_EQ(&editor->getLookAndFeel(), &editor->look);
}

TEST_F(EditorTest, EveryParameterHasExactlyOneControlCarryingItsIdentifierAndNoOtherComponentHasOne)
{
    std::vector<juce::Component*> components;
    collectDescendants(*editor, components);

    // Counts how many components carry each identifier, so a duplicate shows up as a count of 2 or
    // more.
    std::map<juce::String, int> componentsPerId;
    for (auto* component : components)
        if (component->getComponentID().isNotEmpty())
            ++componentsPerId[component->getComponentID()];

    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 75);
    for (auto* parameter : parameters)
    {
        // The parameter's paramID is the string each control's component ID must match exactly.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID;
        EXPECT_EQ(componentsPerId[id], 1) << id;
        auto* control = editor->findControl(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(control->getComponentID(), id);
        EXPECT_TRUE(control->isVisible()) << id;
    }
    EXPECT_EQ(componentsPerId.size(), 75u); // nothing but the parameters' controls has an identifier
    EXPECT_EQ(editor->controlsById.size(), 75u);
}

TEST_F(EditorTest, OnlyTextFieldsTakeTheKeyboardFocusSoReturnAndSpacePressNoControl)
{
    // Knobs (and their value fields once opened), switches, tabs, the preset keys, choice
    // boxes and faders answer the mouse only: a control with the focus would act on Return or
    // space, and a click would give it the focus.
    std::vector<juce::Component*> all;
    collectDescendants(*editor, all);
    // Guards against the loop below passing trivially over a near-empty tree.
    ASSERT_GT(all.size(), 100u);
    int textFields = 0;
    for (auto* component : all)
    {
        // Text editors are the one kind allowed to take the focus; they are only counted.
        if (dynamic_cast<juce::TextEditor*>(component) != nullptr)
        {
            ++textFields;
            continue;
        }
        // typeid on the dereferenced pointer names the dynamic type, so the message says which
        // kind of control is at fault.
        EXPECT_FALSE(component->getWantsKeyboardFocus())
            << "a " << typeid(*component).name() << " named \"" << component->getName() << "\" ("
            << component->getComponentID() << ") takes the keyboard focus";
    }
    EXPECT_FALSE(editor->getWantsKeyboardFocus());
    EXPECT_EQ(textFields, 1) << "the preset name field is the editor's one text field until a knob opens its own";
}

TEST_F(EditorTest, FindControlMatchesTheIdentifierExactlyAndAnswersNullOtherwise)
{
    // The match is exact: a different case, a prefix one character short and an empty identifier
    // all give null.
    EXPECT_EQ(editor->findControl("vcf_cutoff"), &editor->vcfCutoffCell->knob);
    EXPECT_EQ(editor->findControl("morph"), editor->morphSlider.get());
    EXPECT_EQ(editor->findControl("VCF_CUTOFF"), nullptr);
    EXPECT_EQ(editor->findControl("vcf_cutof"), nullptr);
    EXPECT_EQ(editor->findControl(""), nullptr);
}

TEST_F(EditorTest, MovingAControlMovesItsParameter)
{
    using talvo::test::real;

    // sendNotificationSync makes the attachment write the parameter before setValue returns; no
    // message loop runs to deliver an asynchronous change.
    editor->vcfCutoffCell->knob.setValue(1234.0, juce::sendNotificationSync);
    // The tolerance of 1 Hz allows for the round trip through the parameter's normalised range.
    EXPECT_NEAR(real(processor, "vcf_cutoff"), 1234.0f, 1.0f);

    // Index 2 is the third step, so this knob drives seq_pitch_3: the arrays count from 0 and the
    // identifiers from 1.
    auto* stepKnob = editor->stepPitchKnobs[2].get();
    stepKnob->setValue(stepKnob->getMinimum(), juce::sendNotificationSync);
    EXPECT_EQ(real(processor, "seq_pitch_3"), static_cast<float>(stepKnob->getMinimum()));

    editor->seqSwingFader->setValue(editor->seqSwingFader->getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ(real(processor, "seq_swing"), static_cast<float>(editor->seqSwingFader->getMaximum()));

    // Item IDs start at 1: the second item is choice index 1, the first is index 0.
    editor->vcfModeBox->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(real(processor, "vcf_mode"), 1.0f);
    editor->vcfModeBox->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(real(processor, "vcf_mode"), 0.0f);

    // The expected value is worked out from the state before the click, so the check holds
    // whatever the default is: 0 becomes 1, and 1 becomes 0.
    const float syncBefore = real(processor, "vco_hard_sync");
    click(*editor->vcoHardSyncButton);
    EXPECT_EQ(real(processor, "vco_hard_sync"), 1.0f - syncBefore);
}

TEST_F(EditorTest, ChangingAParameterMovesItsControl)
{
    using talvo::test::setReal;

    // The control is checked straight after the parameter is set, with no poll and no message loop
    // in between.
    setReal(processor, "vcf_cutoff", 5000.0f);
    EXPECT_NEAR(editor->vcfCutoffCell->knob.getValue(), 5000.0, 1.0);

    setReal(processor, "seq_vel_8", 0.25f);
    // stepVelKnobs[7] belongs to seq_vel_8, the eighth step.
    EXPECT_NEAR(editor->stepVelKnobs[7]->getValue(), 0.25, 1e-6);

    setReal(processor, "morph", 0.75f);
    EXPECT_NEAR(editor->morphSlider->getValue(), 0.75, 1e-6);

    setReal(processor, "mod2_dst", 3.0f);
    // modDestBoxes[1] is the second slot's box; choice value 3 is item index 3.
    EXPECT_EQ(editor->modDestBoxes[1]->getSelectedItemIndex(), 3);

    setReal(processor, "seq_run", 0.0f);
    EXPECT_FALSE(editor->seqRunButton->getToggleState());
    setReal(processor, "seq_run", 1.0f);
    EXPECT_TRUE(editor->seqRunButton->getToggleState());
}

TEST_F(EditorTest, HoveringAnyPartOfAControlShowsItsParameterAndLeavingClearsIt)
{
    auto& infoBar = *editor->infoBar;

    // The text label inside a choice box reports the box's parameter.
    auto* boxLabel = editor->vcfModeBox->getChildComponent(0);
    ASSERT_NE(boxLabel, nullptr);
    // The event names the label as its component; the editor still reports the enclosing box's
    // parameter.
    editor->mouseEnter(mouseEventOn(*boxLabel));
    EXPECT_EQ(infoBar.getHoveredParam(), "vcf_mode");

    editor->mouseExit(mouseEventOn(*boxLabel));
    EXPECT_EQ(infoBar.getHoveredParam(), "");

    editor->mouseEnter(mouseEventOn(editor->vcfCutoffCell->knob));
    EXPECT_EQ(infoBar.getHoveredParam(), "vcf_cutoff");
    editor->mouseExit(mouseEventOn(editor->vcfCutoffCell->knob));

    // The label area under a knob belongs to its cell, which has no identifier.
    editor->mouseEnter(mouseEventOn(*editor->vcfCutoffCell));
    EXPECT_EQ(infoBar.getHoveredParam(), "");

    // Each pointer is cast to juce::Component* because a braced list needs one common element
    // type.
    for (juce::Component* unlabelled :
         {static_cast<juce::Component*>(editor->presetBar.get()),
          static_cast<juce::Component*>(editor->tipsButton.get()), static_cast<juce::Component*>(editor.get())})
    {
        editor->mouseEnter(mouseEventOn(*unlabelled));
        EXPECT_EQ(infoBar.getHoveredParam(), "");
        editor->mouseExit(mouseEventOn(*unlabelled));
    }
}

TEST_F(EditorTest, HoveringASetTabMarksItUntilTheMouseLeaves)
{
    editor->mouseEnter(mouseEventOn(*editor->setAButton));
    // The set tab is tracked in its own field and leaves the info bar's parameter empty.
    EXPECT_EQ(editor->hoveredSetTab, editor->setAButton.get());
    EXPECT_EQ(editor->infoBar->getHoveredParam(), "");

    editor->mouseExit(mouseEventOn(*editor->setAButton));
    editor->mouseEnter(mouseEventOn(*editor->setBButton));
    EXPECT_EQ(editor->hoveredSetTab, editor->setBButton.get());

    editor->mouseExit(mouseEventOn(*editor->setBButton));
    editor->mouseEnter(mouseEventOn(*editor->morphSlider));
    // Entering a control that carries an identifier clears the tab mark and shows that control's
    // parameter.
    EXPECT_EQ(editor->hoveredSetTab, nullptr);
    EXPECT_EQ(editor->infoBar->getHoveredParam(), "morph");
}

TEST_F(EditorTest, ThePollFollowsTheSequencersCurrentStep)
{
    EXPECT_EQ(editor->lastStep, 0);

    // The processor must be prepared before it renders; the note-on then moves the sequencer from
    // step 0 to step 1.
    processor.prepareToPlay(48000.0, 256);
    renderBlock(processor, oneMessage(juce::MidiMessage::noteOn(1, 60, 1.0f)));
    ASSERT_EQ(processor.engine.getCurrentStep(), 1);
    EXPECT_EQ(editor->lastStep, 0); // only the poll reads the engine

    // The timer never fires here, so the poll is called by hand.
    editor->timerCallback();
    EXPECT_EQ(editor->lastStep, 1);
}

TEST_F(EditorTest, ThePollLightsAndDimsTheSetTabsWhenTheSnapshotFlagsChangeElsewhere)
{
    auto& morph = processor.morphState;
    EXPECT_FALSE(editor->setAButton->getToggleState());
    EXPECT_FALSE(editor->setBButton->getToggleState());

    morph.captureA(); // as a state restore that brings snapshot A would
    editor->timerCallback();
    EXPECT_TRUE(editor->setAButton->getToggleState());
    EXPECT_FALSE(editor->setBButton->getToggleState());

    morph.captureB();
    // After capturing B and clearing A, only B's flag is set, so the lit tab swaps from A to B.
    morph.clearA();
    editor->timerCallback();
    EXPECT_FALSE(editor->setAButton->getToggleState());
    EXPECT_TRUE(editor->setBButton->getToggleState());
}

TEST_F(EditorTest, ThePollRefreshesTheMorphMarkersOnlyWhenTheAmountMovesByMoreThanAHalfThousandth)
{
    auto& morph = processor.morphState;
    auto& cutoffKnob = editor->vcfCutoffCell->knob;
    morph.captureA();
    morph.captureB();
    EXPECT_FALSE(cutoffKnob.hasMorphMarker); // nothing has refreshed the markers yet

    editor->timerCallback(); // the first poll always refreshes
    EXPECT_TRUE(cutoffKnob.hasMorphMarker);
    EXPECT_NEAR(cutoffKnob.morphMarkerValue, morph.getB("vcf_cutoff"), 1e-3);

    // Snapshot B taken again with the tabs staying lit: the markers would move at the next
    // refresh.
    const double markerBefore = cutoffKnob.morphMarkerValue;
    talvo::test::setReal(processor, "vcf_cutoff", 123.0f);
    morph.captureB();
    // B's cutoff must move by more than 1, so a marker that missed its refresh is told apart from
    // one that was refreshed.
    ASSERT_GT(std::abs(morph.getB("vcf_cutoff") - markerBefore), 1.0);
    // 0.0004 is below the 0.0005 threshold, so this poll leaves the markers where they were even
    // though B has changed.
    morph.amount += 0.0004f;
    editor->timerCallback();
    EXPECT_DOUBLE_EQ(cutoffKnob.morphMarkerValue, markerBefore);

    // The comparison is made against lastMorphAmount, which the skipped poll did not update, so
    // the two steps add up to 0.0008 and cross the threshold.
    morph.amount += 0.0004f; // 0.0008 from the amount last seen
    editor->timerCallback();
    EXPECT_NEAR(cutoffKnob.morphMarkerValue, morph.getB("vcf_cutoff"), 1e-3);
    EXPECT_FLOAT_EQ(editor->lastMorphAmount, morph.amount);
}

TEST_F(EditorTest, ThePollFollowsTheArmedParameterAndCountsTheOutlinesBlink)
{
    auto& ccMap = processor.ccMap;
    ccMap.armLearn("vcf_cutoff");
    editor->timerCallback();
    EXPECT_EQ(editor->lastLearnId, "vcf_cutoff");
    EXPECT_EQ(editor->learnBlinkTicks, 0);
    // The learn message names the armed parameter by its upper-case label.
    EXPECT_TRUE(editor->infoBar->getMessage().contains("CUTOFF"));

    for (int tick = 0; tick < 15; ++tick)
        editor->timerCallback();
    EXPECT_EQ(editor->learnBlinkTicks, 15);

    // Arming a different parameter restarts the blink count from 0 at the next poll.
    ccMap.armLearn("vcf_reso"); // armed elsewhere: the count starts again
    editor->timerCallback();
    EXPECT_EQ(editor->lastLearnId, "vcf_reso");
    EXPECT_EQ(editor->learnBlinkTicks, 0);

    // Storing null straight into the atomic disarms the learn without going through the editor.
    ccMap.learning.store(nullptr);
    editor->timerCallback();
    EXPECT_EQ(editor->lastLearnId, "");
    EXPECT_EQ(editor->infoBar->getMessage(), "");
    editor->timerCallback();
    EXPECT_EQ(editor->learnBlinkTicks, 0); // no blink while nothing is armed
}

TEST_F(EditorTest, ALearnCompletedOnTheAudioThreadIsSavedByTheNextPoll)
{
    auto& ccMap = processor.ccMap;
    processor.prepareToPlay(48000.0, 256);
    ccMap.armLearn("vcf_cutoff");
    editor->timerCallback();

    // Controller 74 arrives while vcf_cutoff is armed, so the audio thread binds it and raises
    // mappingChanged.
    renderBlock(processor, oneMessage(juce::MidiMessage::controllerEvent(1, 74, 64)));
    ASSERT_EQ(ccMap.ccForParameter("vcf_cutoff"), 74);
    ASSERT_TRUE(ccMap.mappingChanged.load());
    // The persistent settings hold no map yet: the audio thread only flags the change, and the
    // poll writes it.
    EXPECT_EQ(talvo::globalSettings().getValue(talvo::settingsKey::midiMap), "");

    editor->timerCallback();
    EXPECT_FALSE(ccMap.mappingChanged.load());
    // A saved binding is written as controller:identifier.
    EXPECT_EQ(talvo::globalSettings().getValue(talvo::settingsKey::midiMap), "74:vcf_cutoff");
    EXPECT_EQ(editor->lastLearnId, "");
    EXPECT_EQ(editor->infoBar->getMessage(), "");

    // Saved on disk, not only in memory.
    auto onDisk = talvo::makeGlobalSettings();
    EXPECT_EQ(onDisk->getValue(talvo::settingsKey::midiMap), "74:vcf_cutoff");

    // The settings outlive this test; saving an empty map keeps later processors in the same run
    // from loading this binding.
    ccMap.clearAll(); // leaves no binding for the next processor of this test program
    ccMap.save();
}

TEST_F(EditorTest, ClosingTheEditorCancelsALearnItArmed)
{
    auto& ccMap = processor.ccMap;
    processor.prepareToPlay(48000.0, 256);
    ccMap.armLearn("vcf_reso");
    editor->timerCallback();

    // Destroying the editor disarms the learn it started, so a later controller message binds
    // nothing.
    editor.reset();
    EXPECT_EQ(ccMap.learning.load(), nullptr);

    renderBlock(processor, oneMessage(juce::MidiMessage::controllerEvent(1, 20, 100)));
    // -1 means no controller is bound to the parameter.
    EXPECT_EQ(ccMap.ccForParameter("vcf_reso"), -1);
    EXPECT_EQ(ccMap.parameterForController(20), nullptr);
}

TEST_F(EditorTest, WithTipsStoredOffTheSwitchOpensUnlitAndItsClicksAreSavedAtOnce)
{
    editor.reset();
    auto& settings = talvo::globalSettings();
    // The editor reads this setting when it is built, so the old editor is closed before the value
    // is changed.
    settings.setValue(talvo::settingsKey::tipsEnabled, false);

    editor = std::make_unique<TalvoEditor>(processor);
    EXPECT_FALSE(editor->tipsButton->getToggleState());
    EXPECT_FALSE(editor->infoBar->isTipsEnabled());
    EXPECT_EQ(editor->infoBar->getCurrentText(), TalvoEditor::tipsOffText());

    click(*editor->tipsButton);
    EXPECT_TRUE(editor->tipsButton->getToggleState());
    EXPECT_TRUE(editor->infoBar->isTipsEnabled());
    // A fresh read from disk shows that each click is saved at once, not when the editor closes.
    EXPECT_TRUE(talvo::makeGlobalSettings()->getBoolValue(talvo::settingsKey::tipsEnabled, false));

    click(*editor->tipsButton);
    EXPECT_FALSE(talvo::makeGlobalSettings()->getBoolValue(talvo::settingsKey::tipsEnabled, true));

    // The next editor opens as the last one was left.
    editor = std::make_unique<TalvoEditor>(processor);
    EXPECT_FALSE(editor->tipsButton->getToggleState());
    // Removing the key and saving returns the settings to their earlier state for later tests.
    settings.removeValue(talvo::settingsKey::tipsEnabled);
    settings.saveIfNeeded();
}

TEST(EditorLifetime, TwoEditorsOneAfterAnotherLeaveTheProcessorAsItWas)
{
    talvo::TalvoAudioProcessor processor;
    talvo::test::setReal(processor, "vcf_cutoff", 3210.0f);
    talvo::test::setReal(processor, "seq_dir", 2.0f);
    processor.morphState.captureA();
    processor.ccMap.fromString("74:vcf_reso");

    juce::MemoryBlock before;
    // The state blob is compared byte for byte after the editors have come and gone.
    processor.getStateInformation(before);

    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        // The processor is told before the unique_ptr deletes the editor, as a host would do; the
        // loop makes sure a second open and close is also neutral.
        processor.editorBeingDeleted(editor.get());
    }

    juce::MemoryBlock after;
    processor.getStateInformation(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(processor.ccMap.toString(), "74:vcf_reso");
    EXPECT_TRUE(processor.morphState.hasA);
    EXPECT_FALSE(processor.morphState.hasB);
}

TEST(EditorLifetime, EachEditorReplacesTheSharedTypefacesAndTheOldOnesAreReleased)
{
    talvo::TalvoAudioProcessor processor;
    auto first = std::make_unique<TalvoEditor>(processor);
    const juce::Typeface::Ptr firstSans = BrevindorTheme::sansTypeface();
    const juce::Typeface::Ptr firstMonoBold = BrevindorTheme::monoBoldTypeface();
    ASSERT_NE(firstSans, nullptr);
    ASSERT_NE(firstMonoBold, nullptr);
    // The first editor is closed before the second is made, so only the two local pointers may
    // still hold its typefaces.
    first.reset();

    auto second = std::make_unique<TalvoEditor>(processor);
    EXPECT_NE(BrevindorTheme::sansTypeface(), firstSans);
    EXPECT_NE(BrevindorTheme::monoBoldTypeface(), firstMonoBold);
    EXPECT_NE(BrevindorTheme::sansTypeface(), nullptr);
    // Nothing but this test holds the first editor's typefaces any more.
    EXPECT_EQ(firstSans->getReferenceCount(), 1);
    EXPECT_EQ(firstMonoBold->getReferenceCount(), 1);
}

} // namespace
