// The per-user settings file shared by every instance: where it lives, what a missing or
// broken file gives, and how bindings travel from one processor to the next through it.
// Every test runs in a process of its own with an empty temporary home folder, so the
// process-wide settings object is made fresh by each test's first processor. Processors live
// on the heap: a few of them at once are large for the stack.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"

#include <cstdlib>
#include <memory>

namespace
{

juce::File home() { return juce::File(juce::String(std::getenv("HOME"))); }

// The value the file holds for a key, read straight from its XML; "(missing)" when absent.
juce::String storedValue(const juce::String& key)
{
    auto xml = juce::XmlDocument::parse(talvo::settingsFile());
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
        return "(unreadable)";
    for (auto* entry : xml->getChildWithTagNameIterator("VALUE"))
        if (entry->getStringAttribute("name") == key)
            return entry->getStringAttribute("val");
    return "(missing)";
}

// What the audio thread does when a controller moves while a parameter is armed.
void learn(talvo::TalvoAudioProcessor& processor, const juce::String& identifier, int controller)
{
    processor.ccMap.armLearn(identifier);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, 100), 0);
    processor.ccMap.processMidi(midi);
}

// A settings file as an earlier session left it.
void writeEarlierSession(const juce::String& midiMap, bool tips)
{
    auto earlier = talvo::makeGlobalSettings();
    earlier->setValue(talvo::settingsKey::midiMap, midiMap);
    earlier->setValue(talvo::settingsKey::tipsEnabled, tips);
    ASSERT_TRUE(earlier->saveIfNeeded());
}

TEST(SettingsFile, LivesInTheUsersConfigFolder)
{
    EXPECT_EQ(talvo::settingsFile(), home().getChildFile(".config/Brevindor/TALVO/TALVO.settings"));
}

TEST(SettingsFile, WithoutAFileANewInstanceHasNoBindingsAndTipsAreOn)
{
    ASSERT_FALSE(talvo::settingsFile().exists());
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();

    EXPECT_EQ(processor->ccMap.mappingCount(), 0);
    EXPECT_EQ(processor->ccMap.toString(), juce::String());
    EXPECT_TRUE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));
    EXPECT_FALSE(talvo::settingsFile().exists()) << "reading writes nothing";
}

TEST(SettingsFile, TheFirstSaveCreatesTheFoldersAndTheFile)
{
    ASSERT_FALSE(home().getChildFile(".config/Brevindor").exists());
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    learn(*processor, "vcf_reso", 74);
    processor->ccMap.save();

    EXPECT_TRUE(talvo::settingsFile().existsAsFile());
    EXPECT_EQ(storedValue("midiMap"), juce::String("74:vcf_reso"));
    EXPECT_FALSE(home().getChildFile("Brevindor").exists()) << "nothing lands in the home folder itself";
}

TEST(SettingsFile, ASecondInstanceSeesTheFirstOnesBindingsAndTheLastToSaveDecides)
{
    auto first = std::make_unique<talvo::TalvoAudioProcessor>();
    learn(*first, "vcf_reso", 74);
    first->ccMap.save();

    auto second = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(second->ccMap.ccForParameter("vcf_reso"), 74);

    // The second instance's changes stay its own until a new instance reads them.
    second->ccMap.clearAll();
    learn(*second, "vcf_cutoff", 1);
    second->ccMap.save();
    EXPECT_EQ(first->ccMap.toString(), juce::String("74:vcf_reso"));

    auto third = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(third->ccMap.toString(), juce::String("1:vcf_cutoff"));
    EXPECT_EQ(storedValue("midiMap"), juce::String("1:vcf_cutoff"));
}

TEST(SettingsFile, AFileFromAnEarlierSessionIsReadAndItsUnreadableEntriesSkipped)
{
    writeEarlierSession("junk;74:vcf_reso;999:vcf_cutoff;;1:vcf_cutoff;2:gone", false);

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(processor->ccMap.toString(), juce::String("1:vcf_cutoff;74:vcf_reso"));
    EXPECT_FALSE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));
}

TEST(SettingsFile, AnUnreadableFileGivesTheDefaultsAndTheNextSaveReplacesIt)
{
    ASSERT_TRUE(talvo::settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(talvo::settingsFile().replaceWithText("<PROPERTIES><VALUE name=\"midiMap\" val=\"74:vcf"));

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(processor->ccMap.mappingCount(), 0);
    EXPECT_TRUE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));

    learn(*processor, "vcf_reso", 74);
    processor->ccMap.save();
    EXPECT_EQ(storedValue("midiMap"), juce::String("74:vcf_reso"));
}

TEST(SettingsFile, TheTipsSwitchIsStoredAsOneOrZeroAndReadByLaterReaders)
{
    auto& settings = talvo::globalSettings();
    for (const bool tips : { false, true, false })
    {
        settings.setValue(talvo::settingsKey::tipsEnabled, tips);
        settings.saveIfNeeded();
        EXPECT_EQ(storedValue("tipsEnabled"), juce::String(tips ? "1" : "0"));
        EXPECT_EQ(talvo::makeGlobalSettings()->getBoolValue(talvo::settingsKey::tipsEnabled, true), tips);
    }
}

} // namespace
