// The header's morph controls: the SET tabs capturing and clearing the snapshots, the morph
// fader moving "morph", and the markers that show snapshot B on the knobs.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/ParameterAccess.h"
#include "tests/support/Ui.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

#include <functional>
#include <memory>

namespace
{

using talvo::test::click;
using talvo::test::mouseEventOn;
using talvo::test::real;
using talvo::test::setReal;
using talvo::ui::TalvoEditor;

// The processor is on the heap, and the editor is declared after it, so the editor is destroyed
// first.
struct EditorMorphControls : ::testing::Test
{
    std::unique_ptr<talvo::TalvoAudioProcessor> processor = std::make_unique<talvo::TalvoAudioProcessor>();
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(*processor);
    // morph refers into the processor's own morph state, so it stays valid as long as the
    // processor does.
    talvo::MorphState& morph = processor->morphState;

    int knobsWithMarker() const
    {
        int count = 0;
        for (const auto& [id, knob] : editor->knobsById)
            count += knob->hasMorphMarker ? 1 : 0;
        return count;
    }

    // Every knob of a target shows snapshot B's value in violet; no other knob has a marker.
    void expectMarkersAtSnapshotB() const
    {
        for (const auto& [id, knob] : editor->knobsById)
        {
            // A knob has a marker exactly when its id is a morph target.
            EXPECT_EQ(knob->hasMorphMarker, morph.isTarget(id)) << id;
            if (knob->hasMorphMarker)
            {
                // The marker holds snapshot B's stored value, in the same units getB returns.
                EXPECT_DOUBLE_EQ(knob->morphMarkerValue, static_cast<double>(morph.getB(id))) << id;
                EXPECT_EQ(knob->morphMarkerColour, BrevindorTheme::snapshotB) << id;
            }
        }
    }
};

TEST_F(EditorMorphControls, TheTabsAreIndependentUntoggledByClicksAndColouredPerSnapshot)
{
    for (auto* tab : {editor->setAButton.get(), editor->setBButton.get()})
    {
        // A radio group of 0 leaves the tabs independent, and clicking does not flip their state.
        // The toggle states the later tests see must therefore be set by the editor from the morph
        // state.
        EXPECT_EQ(tab->getRadioGroupId(), 0);
        EXPECT_FALSE(tab->getClickingTogglesState());
        EXPECT_TRUE(tab->getComponentID().isEmpty());
        EXPECT_TRUE(tab->isVisible());
        EXPECT_EQ(tab->getParentComponent(), editor.get());
    }
    EXPECT_EQ(editor->setAButton->getButtonText(), "SET A");
    EXPECT_EQ(editor->setBButton->getButtonText(), "SET B");
    EXPECT_EQ(editor->setAButton->findColour(juce::ToggleButton::tickColourId), BrevindorTheme::accentOrange);
    EXPECT_EQ(editor->setBButton->findColour(juce::ToggleButton::tickColourId), BrevindorTheme::snapshotB);
}

TEST_F(EditorMorphControls, ClickingTheTabsCapturesAndClearsAndMarkersShowOnlyWithBothSnapshots)
{
    click(*editor->setAButton);
    EXPECT_TRUE(morph.hasA);
    EXPECT_TRUE(editor->setAButton->getToggleState());
    // Snapshot A alone produces no markers.
    EXPECT_EQ(knobsWithMarker(), 0);

    // Cutoff changes between the captures, so B differs from A.
    setReal(*processor, "vcf_cutoff", 2500.0f);
    click(*editor->setBButton);
    EXPECT_TRUE(morph.hasB);
    EXPECT_TRUE(editor->setBButton->getToggleState());
    EXPECT_FLOAT_EQ(morph.getB("vcf_cutoff"), real(*processor, "vcf_cutoff"));
    EXPECT_GT(knobsWithMarker(), 0);
    expectMarkersAtSnapshotB();

    // A click on a tab that already holds a snapshot clears it. With only B left, every marker
    // goes.
    click(*editor->setAButton);
    EXPECT_FALSE(morph.hasA);
    EXPECT_TRUE(morph.hasB);
    EXPECT_FALSE(editor->setAButton->getToggleState());
    EXPECT_EQ(knobsWithMarker(), 0);
}

TEST_F(EditorMorphControls, MarkersFollowSnapshotsTakenOtherThanThroughTheTabsAtAnUnchangedMorphAmount)
{
    // A saved state holding both snapshots, taken at the morph amount the editor already shows.
    talvo::TalvoAudioProcessor source;
    source.morphState.captureA();
    setReal(source, "vcf_cutoff", 2500.0f);
    source.morphState.captureB();
    juce::MemoryBlock savedState;
    // The source processor's two snapshots travel inside the saved state block.
    source.getStateInformation(savedState);

    const struct
    {
        const char* how;
        std::function<void()> takeSnapshots;
    } cases[] = {
        {"a state restored by the host",
         [&] { processor->setStateInformation(savedState.getData(), static_cast<int>(savedState.getSize())); }},
        {"captures by the morph state itself",
         [&]
         {
             morph.captureA();
             morph.captureB();
         }},
    };

    for (const auto& c : cases)
    {
        morph.clearA();
        morph.clearB();
        // timerCallback is called directly, so the editor polls at once instead of waiting for its
        // timer.
        editor->timerCallback();
        ASSERT_EQ(knobsWithMarker(), 0) << c.how;
        const float amountBefore = morph.amount;

        c.takeSnapshots();
        ASSERT_TRUE(morph.hasA && morph.hasB) << c.how;
        // The amount is unchanged, so any new markers must come from the poll noticing the
        // snapshots, not from a morph move.
        ASSERT_FLOAT_EQ(morph.amount, amountBefore) << c.how;
        editor->timerCallback();

        EXPECT_TRUE(editor->setAButton->getToggleState()) << c.how;
        EXPECT_TRUE(editor->setBButton->getToggleState()) << c.how;
        EXPECT_GT(knobsWithMarker(), 0) << c.how;
        expectMarkersAtSnapshotB();

        // And they go when a snapshot does.
        morph.clearB();
        editor->timerCallback();
        EXPECT_EQ(knobsWithMarker(), 0) << c.how;
    }
}

TEST_F(EditorMorphControls, RecapturingASnapshotTakesTwoClicksAndTakesTheValuesOfThatMoment)
{
    click(*editor->setAButton);
    click(*editor->setBButton);
    const float firstB = morph.getB("vcf_cutoff");

    setReal(*processor, "vcf_cutoff", 321.0f);
    click(*editor->setBButton); // clears
    EXPECT_FALSE(morph.hasB);
    EXPECT_FALSE(editor->setBButton->getToggleState());
    // Clearing drops only the flag; getB still returns the earlier capture.
    EXPECT_FLOAT_EQ(morph.getB("vcf_cutoff"), firstB);

    click(*editor->setBButton); // captures again
    EXPECT_TRUE(morph.hasB);
    EXPECT_TRUE(editor->setBButton->getToggleState());
    // The half-unit tolerance covers rounding through the parameter's range.
    EXPECT_NEAR(morph.getB("vcf_cutoff"), 321.0f, 0.5f);
    // The marker follows the new capture.
    EXPECT_NEAR(editor->vcfCutoffCell->knob.morphMarkerValue, 321.0, 0.5);
}

TEST_F(EditorMorphControls, TheFaderMovesMorphAndTheKnobsTravelToTheirMarkers)
{
    // Snapshot A holds a cutoff of 400 and snapshot B holds 4000.
    setReal(*processor, "vcf_cutoff", 400.0f);
    click(*editor->setAButton);
    setReal(*processor, "vcf_cutoff", 4000.0f);
    click(*editor->setBButton);

    // Markers dropped by something else come back with the fader's next move.
    for (const auto& [id, knob] : editor->knobsById)
        knob->clearMorphMarker();

    auto& fader = *editor->morphSlider;
    // A synchronous notification makes the fader write "morph" before the checks.
    fader.setValue(1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(real(*processor, "morph"), 1.0f);
    expectMarkersAtSnapshotB();

    // This runs the pending blend at once, so the knob values can be read.
    morph.handleUpdateNowIfNeeded(); // the blend the fader's move posted
    auto& knob = editor->vcfCutoffCell->knob;
    // At amount 1 the blend lands on B's 4000.
    EXPECT_NEAR(knob.getValue(), 4000.0, 1.0);
    EXPECT_NEAR(knob.getValue(), knob.morphMarkerValue, 1.0);

    fader.setValue(0.5, juce::sendNotificationSync);
    morph.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ(real(*processor, "morph"), 0.5f);
    // At amount 0.5 the knob lies strictly between the two snapshots, more than 1 from each, while
    // the marker stays at B.
    EXPECT_GT(knob.getValue(), 400.0 + 1.0);
    EXPECT_LT(knob.getValue(), 4000.0 - 1.0);
    EXPECT_NEAR(knob.morphMarkerValue, 4000.0, 1.0);
}

} // namespace
