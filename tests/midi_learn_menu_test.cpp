// The right-click MIDI-learn menu: its entries for every state of the controller map, in
// both languages, the popup menu made from them, and what each choice does to the map, the
// settings file and the info bar. Live popup menus need a display, so the tests look at the
// menu's contents and call its result handler as the menu would; where a menu must be open,
// a modal component stands for its window.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "ui/MidiLearnMenu.h"
#include "ui/TalvoEditor.h"
#include "tests/support/MessageDispatch.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{

using talvo::ui::MidiLearnMenuItem;
using talvo::ui::TalvoEditor;
using talvo::ui::UiLanguage;

// Checks the right-click MIDI-learn menu end to end without a display. `buildMidiLearnMenuItems`
// turns the controller map's state, a parameter identifier and a language into entries with ids 0
// to 4. `makeMidiLearnPopupMenu` turns those entries into a popup menu. An editor applies a chosen
// id through `handleMidiLearnMenuResult` or the callback it hands out, changing the map, the
// settings file and the info bar. Each fixture empties the saved map before it builds its
// processor, so every test starts with no bindings.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The controller map as the settings file on disk holds it; "(missing)" when it holds none.
juce::String savedMap()
{
    // The "(missing)" default tells an absent key from a saved empty map: clear all expects "" on
    // disk, while a dismissed menu expects "(missing)".
    return talvo::makeGlobalSettings()->getValue(talvo::settingsKey::midiMap, "(missing)");
}

// Starts every test with no bindings in the settings file, so the processor loads none.
void forgetSavedMap()
{
    auto& settings = talvo::globalSettings();
    settings.removeValue(talvo::settingsKey::midiMap);
    // The removal must reach the disk, because `savedMap` reads back through a separate settings
    // object and must also see no key.
    settings.saveIfNeeded();
}

struct MidiLearnMenu : ::testing::Test
{
    // The comma expression runs `forgetSavedMap` as a member initialiser. Members initialise in
    // declaration order, so declaring this field above `processor` is what clears the file before
    // the processor loads it. Below it, a map saved by an earlier test would load.
    bool startedWithoutSavedMap = (forgetSavedMap(), true); // before the processor loads the map
    std::unique_ptr<talvo::TalvoAudioProcessor> processor = std::make_unique<talvo::TalvoAudioProcessor>();
    // This reference stays valid because no test in this file resets `processor`.
    MidiCcMap& ccMap = processor->ccMap;
};

// The size check is an ASSERT so that a short list stops the test before the loop indexes past its
// end. Each mismatch names its entry index.
void expectItems(const std::vector<MidiLearnMenuItem>& actual, const std::vector<MidiLearnMenuItem>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].id, expected[i].id) << "entry " << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << "entry " << i;
        EXPECT_EQ(actual[i].enabled, expected[i].enabled) << "entry " << i;
    }
}

TEST_F(MidiLearnMenu, OffersWhatTheMapsStateAllowsInDisplayOrderInBothLanguages)
{
    struct Case
    {
        const char* what;
        const char* bindings; // the map's text form
        const char* armed;    // the parameter armed for learning, or ""
        UiLanguage language;
        std::vector<MidiLearnMenuItem> expected;
    };

    // The learn entry is the same text in every English case, whatever the map holds.
    const auto learn = utf8("MIDI CC Learn — Move a controller to assign");
    const auto learnJa = utf8("MIDI CC ラーン — 次に動かしたコントローラーを割り当てる");

    // The rules these cases fix: the header (0) is always disabled and names the binding. Learn
    // (1) is replaced by cancel (2) only when this parameter is armed. Clear one (3) appears only
    // when it is bound. Clear all (4) always appears, counting the bindings and disabled at zero.
    // For example, "74:vcf_cutoff;20:vcf_reso" gives "CC 74" and a count of 2.
    const std::vector<Case> cases = {
        {"unbound, empty map",
         "",
         "",
         UiLanguage::english,
         {{0, utf8("CUTOFF — MIDI Unassigned"), false},
          {1, learn, true},
          {4, "Clear all MIDI assignments (0)", false}}},
        {"bound to 74",
         "74:vcf_cutoff;20:vcf_reso",
         "",
         UiLanguage::english,
         {{0, utf8("CUTOFF — MIDI CC 74"), false},
          {1, learn, true},
          {3, "Clear CC 74 assignment", true},
          {4, "Clear all MIDI assignments (2)", true}}},
        {"armed here, another parameter bound",
         "1:vcf_reso",
         "vcf_cutoff",
         UiLanguage::english,
         {{0, utf8("CUTOFF — MIDI Unassigned"), false},
          {2, "Cancel MIDI Learn", true},
          {4, "Clear all MIDI assignments (1)", true}}},
        {"another parameter armed, bound to 0",
         "0:vcf_cutoff",
         "vcf_reso",
         UiLanguage::english,
         {{0, utf8("CUTOFF — MIDI CC 0"), false},
          {1, learn, true},
          {3, "Clear CC 0 assignment", true},
          {4, "Clear all MIDI assignments (1)", true}}},
        {"unbound, empty map, Japanese",
         "",
         "",
         UiLanguage::japanese,
         {{0, utf8("CUTOFF — MIDI 未割り当て"), false},
          {1, learnJa, true},
          {4, utf8("すべての MIDI 割り当てを解除 (0)"), false}}},
        {"armed here and bound, Japanese",
         "74:vcf_cutoff",
         "vcf_cutoff",
         UiLanguage::japanese,
         {{0, utf8("CUTOFF — MIDI CC 74"), false},
          {2, utf8("ラーンを中止"), true},
          {3, utf8("CC 74 の割り当てを解除"), true},
          {4, utf8("すべての MIDI 割り当てを解除 (1)"), true}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both the bindings and the armed parameter are set in every case, so nothing carries over
        // from the case before; an armed value of "" leaves nothing armed.
        ccMap.fromString(c.bindings);
        ccMap.armLearn(c.armed);
        expectItems(talvo::ui::buildMidiLearnMenuItems(ccMap, "vcf_cutoff", c.language), c.expected);
    }
}

TEST_F(MidiLearnMenu, NamesTheMorphFadersParameterByItsDisplayName)
{
    // The header uses the parameter's display name, upper case, not its identifier.
    const auto items = talvo::ui::buildMidiLearnMenuItems(ccMap, "morph", UiLanguage::english);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().text, utf8("MORPH — MIDI Unassigned"));
}

TEST_F(MidiLearnMenu, ThePopupHoldsTheEntriesInOrderWithTheHeaderAsSectionHeaderAndNoSeparators)
{
    ccMap.fromString("74:vcf_cutoff");
    const auto items = talvo::ui::buildMidiLearnMenuItems(ccMap, "vcf_cutoff", UiLanguage::english);
    const auto menu = talvo::ui::makeMidiLearnPopupMenu(items);

    std::vector<const juce::PopupMenu::Item*> entries;
    // The iterator walks the menu's items in order. Matching their count to the entries shows the
    // popup added no separators or other extra items.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        entries.push_back(&it.getItem());

    ASSERT_EQ(entries.size(), items.size());
    // Only the first item is a section header; every later item must be an ordinary, unticked
    // entry carrying its entry's id.
    EXPECT_TRUE(entries[0]->isSectionHeader);
    EXPECT_EQ(entries[0]->text, items[0].text);
    for (size_t i = 1; i < entries.size(); ++i)
    {
        EXPECT_FALSE(entries[i]->isSectionHeader);
        EXPECT_FALSE(entries[i]->isSeparator);
        EXPECT_FALSE(entries[i]->isTicked);
        EXPECT_EQ(entries[i]->itemID, items[i].id);
        EXPECT_EQ(entries[i]->text, items[i].text);
        EXPECT_EQ(entries[i]->isEnabled, items[i].enabled);
    }
}

TEST(MidiLearnMessage, NamesTheArmedParameterInEitherLanguage)
{
    // The message needs only the identifier and the language, not the map.
    EXPECT_EQ(talvo::ui::midiLearnMessage("vcf_cutoff", UiLanguage::english),
              utf8("MIDI Learn: CUTOFF — Move a controller to assign (Right-click -> Cancel)"));
    EXPECT_EQ(talvo::ui::midiLearnMessage("vcf_cutoff", UiLanguage::japanese),
              utf8("MIDI ラーン待機中: CUTOFF — コントローラーを動かすと割り当て（右クリック → 中止 で戻る）"));
}

// The menu's choices, applied through an open editor.
struct MidiLearnChoice : MidiLearnMenu
{
    // A derived fixture's members initialise after its base's, so this editor is built on an
    // existing processor. It is also destroyed before that processor.
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(*processor);

    juce::String message() const { return editor->infoBar->getMessage(); }
    juce::String learnMessageFor(const char* id) const
    {
        // The expectation uses the interface language, so it matches whichever language the editor
        // shows.
        return talvo::ui::midiLearnMessage(id, talvo::ui::interfaceLanguage());
    }
};

TEST_F(MidiLearnChoice, EachChoiceChangesTheMapSavesItAtOnceAndUpdatesTheLearnMessage)
{
    struct Case
    {
        const char* what;
        const char* bindingsBefore;
        const char* armedBefore;
        int result;
        const char* id;
        const char* bindingsAfter;
        const char* armedAfter;
    };

    const Case cases[] = {
        {"learn arms the parameter", "20:vcf_reso", "", 1, "vcf_cutoff", "20:vcf_reso", "vcf_cutoff"},
        {"learn on another control moves the armed parameter", "", "vcf_reso", 1, "vcf_cutoff", "", "vcf_cutoff"},
        {"cancel leaves nothing armed", "20:vcf_reso", "vcf_cutoff", 2, "vcf_cutoff", "20:vcf_reso", ""},
        {"cancel after the learn completed changes nothing", "74:vcf_cutoff", "", 2, "vcf_cutoff", "74:vcf_cutoff", ""},
        {"clear removes only this parameter", "20:vcf_reso;74:vcf_cutoff", "vcf_reso", 3, "vcf_cutoff", "20:vcf_reso",
         "vcf_reso"},
        {"clear all empties the map and cancels the learn", "20:vcf_reso;74:vcf_cutoff", "vcf_reso", 4, "vcf_cutoff",
         "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ccMap.fromString(c.bindingsBefore);
        ccMap.armLearn(c.armedBefore);
        // The info bar is first brought in line with the armed state, so the message check below
        // sees only what the choice itself changed.
        editor->updateLearnMessage();

        // Result ids as the cases use them: 1 arms, 2 cancels, 3 clears this parameter's binding,
        // 4 clears all.
        editor->handleMidiLearnMenuResult(c.result, c.id);

        EXPECT_EQ(ccMap.toString(), c.bindingsAfter);
        EXPECT_EQ(ccMap.learningParamId(), c.armedAfter);
        // Every choice writes the map at once, even one that leaves it unchanged: the cancel case
        // still finds "74:vcf_cutoff" saved.
        EXPECT_EQ(savedMap(), c.bindingsAfter);
        // With nothing armed the info bar is empty; otherwise it shows that parameter's learn
        // message.
        EXPECT_EQ(message(), juce::String(c.armedAfter).isEmpty() ? juce::String() : learnMessageFor(c.armedAfter));
    }
}

TEST_F(MidiLearnChoice, ADismissedMenuChangesNothingAndWritesNothing)
{
    ccMap.fromString("74:vcf_cutoff");
    ccMap.armLearn("vcf_reso");
    editor->updateLearnMessage();
    const auto before = message();

    // Zero is the result of a dismissed menu. Since nothing is written, the key stays "(missing)".
    editor->handleMidiLearnMenuResult(0, "vcf_cutoff");

    EXPECT_EQ(ccMap.toString(), "74:vcf_cutoff");
    EXPECT_EQ(ccMap.learningParamId(), "vcf_reso");
    EXPECT_EQ(message(), before);
    EXPECT_EQ(savedMap(), "(missing)");
}

TEST_F(MidiLearnChoice, ALearnedControllerMovesTheBindingAndTheNextMenuShowsOnlyTheNewOne)
{
    // The processor must be prepared before `processBlock` runs the map.
    processor->prepareToPlay(48000.0, 256);
    ccMap.fromString("74:vcf_cutoff");
    editor->handleMidiLearnMenuResult(1, "vcf_cutoff");

    juce::MidiBuffer midi;
    // Controller 20 on channel 1 completes the learn armed above and replaces the binding to 74.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 64), 0);
    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    processor->processBlock(audio, midi);
    // The learn completes on the audio path. After it, the editor's timer callback leaves the file
    // holding "20:vcf_cutoff" and clears the info bar, as the checks below expect.
    editor->timerCallback();

    const auto items = talvo::ui::buildMidiLearnMenuItems(ccMap, "vcf_cutoff", UiLanguage::english);
    expectItems(items, {{0, utf8("CUTOFF — MIDI CC 20"), false},
                        {1, utf8("MIDI CC Learn — Move a controller to assign"), true},
                        {3, "Clear CC 20 assignment", true},
                        {4, "Clear all MIDI assignments (1)", true}});
    EXPECT_EQ(message(), "");
    EXPECT_EQ(savedMap(), "20:vcf_cutoff");
}

TEST_F(MidiLearnChoice, AResultArrivingAfterTheEditorHasClosedIsDropped)
{
    ccMap.fromString("74:vcf_cutoff");
    // Both callbacks are taken while the editor lives and are called only after it is gone.
    // Neither the arm nor the clear all may reach the map or the file.
    auto armCallback = editor->midiLearnMenuCallback("vcf_cutoff");
    auto clearAllCallback = editor->midiLearnMenuCallback("vcf_reso");

    editor.reset();
    armCallback(1);
    clearAllCallback(4);

    EXPECT_EQ(ccMap.learning.load(), nullptr);
    EXPECT_EQ(ccMap.toString(), "74:vcf_cutoff");
    EXPECT_EQ(savedMap(), "(missing)");
}

TEST_F(MidiLearnChoice, TheMenuCallbackOfAnOpenEditorAppliesTheChoiceForItsParameter)
{
    editor->midiLearnMenuCallback("vcf_reso")(1);
    EXPECT_EQ(ccMap.learningParamId(), "vcf_reso");
    EXPECT_EQ(message(), learnMessageFor("vcf_reso"));
}

TEST_F(MidiLearnChoice, EveryParameterControlsRightClickHookIsSet)
{
    for (const auto& [id, control] : editor->controlsById)
    {
        // Each parameter control must be a right-click target with its hook set. The A button is
        // not a right-click target at all.
        auto* target = dynamic_cast<talvo::ui::RightClickTarget*>(control);
        ASSERT_NE(target, nullptr) << id;
        EXPECT_TRUE(static_cast<bool>(target->onRightClick)) << id;
    }
    EXPECT_EQ(dynamic_cast<talvo::ui::RightClickTarget*>(editor->setAButton.get()), nullptr);
}

// Runs what the message queue holds: the framework deletes closed modal components and calls
// their callbacks from there.
void dispatchPendingMessages()
{
    // The guard caps the loop at 1000 messages, so a queue that keeps refilling cannot hang the
    // test. The `true` argument returns at once when the queue is empty.
    for (int guard = 0; guard < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++guard)
    {
    }
}

TEST_F(MidiLearnMenu, ClosingOneEditorLeavesTheMenuOfAnotherOpenAndClosingThatOneClosesItsOwn)
{
    talvo::TalvoAudioProcessor otherProcessor;
    auto first = std::make_unique<TalvoEditor>(*processor);
    auto second = std::make_unique<TalvoEditor>(otherProcessor);

    // An open menu of the second editor as the framework keeps it: a modal window drawn with
    // the look the editor gave the menu, deleted by the framework once dismissed, whose
    // result goes to the editor's menu callback. (A real popup menu window needs a display.)
    int results = 0;
    // The `SafePointer` turns null when the framework deletes the component, which the end of the
    // test checks.
    const juce::Component::SafePointer<juce::Component> menu(new juce::Component("menu"));
    menu->setLookAndFeel(&second->look);
    menu->setVisible(true);
    // The last argument asks the framework to delete the component once it is dismissed.
    menu->enterModalState(false,
                          juce::ModalCallbackFunction::create(
                              [&results, callback = second->midiLearnMenuCallback("vcf_cutoff")](int result)
                              {
                                  ++results;
                                  callback(result);
                              }),
                          true);
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ(modal.getNumModalComponents(), 1);

    // Closing the first editor and running the queue must leave the second editor's menu open,
    // with no result delivered.
    first.reset();
    dispatchPendingMessages();
    EXPECT_EQ(modal.getNumModalComponents(), 1) << "the other editor's menu stays open";
    EXPECT_TRUE(menu != nullptr && menu->isVisible());
    EXPECT_EQ(results, 0);

    // Resetting the editor dismisses the menu at once. The callback runs and the component is
    // deleted only when the queue is run, so `results` reaches 1 after dispatch.
    second.reset(); // its look goes: the menu must let go of it first
    EXPECT_EQ(modal.getNumModalComponents(), 0) << "its own editor closes it";
    dispatchPendingMessages();
    EXPECT_EQ(menu, nullptr) << "and the framework deletes it";
    EXPECT_EQ(results, 1);
    // The dismissal delivers result 0 to the callback, which must arm nothing on the other
    // processor's map.
    EXPECT_EQ(otherProcessor.ccMap.learning.load(), nullptr) << "the dismissed menu armed nothing";
}

} // namespace
