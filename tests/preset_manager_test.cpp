// The preset manager on the real parameter tree, in the test process's temporary home: user
// preset files saved, listed, loaded, deleted, exported and imported; "morph" and the morph
// snapshots untouched by any load; onChange exactly where the current preset changes.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"
#include "tests/support/Watchdog.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using talvo::presets::PresetManager;

// Factory presets take indices 0 to 19, so the first user preset is always at index 20 and every
// user index in these tests is counted from here.
constexpr int factoryCount = 20;
// Saved and exported documents are checked to hold exactly this many PARAM children and no other
// child elements.
constexpr int presetFileParams = 74; // every parameter but "morph"

// SetUp checks that this path lies inside the test home before deleting it, so it is never cleared
// outside that home.
juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Brevindor/TALVO/Presets");
}

// Import sources and export targets live here, apart from the user folder, so they never appear in
// userFileNames or in a manager's list.
juce::File outsideFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("outside");
}

// A preset document with the given root and (id, value) PARAM elements.
std::unique_ptr<juce::XmlElement> presetDocument(std::vector<std::pair<juce::String, juce::String>> params,
                                                 const juce::String& root = "PARAMETERS")
{
    // The root tag can be changed: tests pass "PRESET" for a document the manager must refuse and
    // "parameters" for one it must accept. An empty list gives a root with no children, and
    // repeated ids are kept in their given order, which the stripMorphParam test relies on.
    auto element = std::make_unique<juce::XmlElement>(root);
    for (const auto& [id, value] : params)
    {
        auto* param = element->createNewChildElement("PARAM");
        param->setAttribute("id", id);
        param->setAttribute("value", value);
    }
    return element;
}

juce::File writeDocument(const juce::XmlElement& element, const juce::File& file)
{
    // SetUp deletes the user folder, so its parent has to be created again before the write.
    file.getParentDirectory().createDirectory();
    // A failed write is reported with the path but does not stop the test, and the file is
    // returned either way so callers can chain it.
    EXPECT_TRUE(element.writeTo(file, {})) << file.getFullPathName();
    return file;
}

juce::File writeUserPreset(const juce::String& fileName, std::vector<std::pair<juce::String, juce::String>> params)
{
    // The name is passed with its extension, so a test can also place files that are not ".xml"
    // files in the user folder.
    return writeDocument(*presetDocument(std::move(params)), userPresetFolder().getChildFile(fileName));
}

juce::StringArray userFileNames()
{
    juce::StringArray names;
    // The scan is not recursive. It finds folders as well as files, and hidden files too because
    // ignoreHiddenFiles is not passed, so leftover hidden copies and odd folders show up in these
    // checks.
    for (const auto& file : userPresetFolder().findChildFiles(juce::File::findFilesAndDirectories, false))
        names.add(file.getFileName());
    // The sort is case-sensitive, so "Kick-2.xml" comes before "Kick.xml" because '-' sorts before
    // '.'. Every expected list in the tests is written in this order.
    names.sort(false);
    return names;
}

// With an empty id every PARAM child is counted. Children with other tags are skipped, which is
// why one check also compares the total child count.
int countParams(const juce::XmlElement& element, const juce::String& id = {})
{
    int count = 0;
    for (auto* param : element.getChildWithTagNameIterator("PARAM"))
        if (id.isEmpty() || param->getStringAttribute("id") == id)
            ++count;
    return count;
}

using talvo::test::expectReturns;

juce::String repeated(const char* utf8, int times)
{
    // The literal is read as UTF-8, so escaped characters become one code point each. This builds
    // the long CJK and emoji names.
    return juce::String::repeatedString(juce::String::fromUTF8(utf8), times);
}

// gtest builds a new fixture for each test, so each test has its own processor, its own counter
// and an empty preset folder.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only ever clear a folder inside the test process's own temporary home.
        ASSERT_TRUE(userPresetFolder().getFullPathName().contains("talvo-home-"));
        // Both folders are cleared so no test sees presets or outside files that another test
        // wrote.
        userPresetFolder().deleteRecursively();
        outsideFolder().deleteRecursively();
        // The outside folder is created again so imports and exports always have an existing
        // parent.
        outsideFolder().createDirectory();
    }

    std::unique_ptr<PresetManager> makeManager()
    {
        // The manager works on the fixture's own parameter tree and morph state, so tests read its
        // effects straight from the processor. Building a new manager scans the folder again, and
        // tests use that to act like an editor reopening.
        auto made = std::make_unique<PresetManager>(processor.apvts, processor.morphState);
        // Construction does not call onChange, so the counter starts at 0. Tests still reset it
        // just before the action they measure.
        made->onChange = [this] { ++changes; };
        return made;
    }

    // The value is in real units, such as Hz for the cutoff, not the normalised 0 to 1 value.
    float get(const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }

    void set(const char* id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter(id);
        // The real value goes through the parameter's own range to 0..1 and is then set the way a
        // host edit would be, so listeners, and the morph blend among them, see the change.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    }

    juce::String presetName() { return processor.apvts.state.getProperty("presetName").toString(); }

    // Every parameter, "morph" included, set to a normalised value derived from `seed`.
    void scatterAllParameters(float seed)
    {
        auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(std::fmod(seed + 0.37f * static_cast<float>(i), 1.0f));
    }

    // Values are kept by id, so comparing two of these maps checks every parameter for exact float
    // equality.
    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
            values[id] = processor.apvts.getRawParameterValue(id)->load();
        }
        return values;
    }

    int userIndexOf(PresetManager& presets, const juce::String& name)
    {
        // Only the user range is searched, so a user file named like a factory preset is never
        // mistaken for the factory one. The result is -1 when no user preset has that name.
        for (int i = presets.getNumFactoryPresets(); i < presets.getNumPresets(); ++i)
            if (presets.getPresetName(i) == name)
                return i;
        return -1;
    }

    talvo::TalvoAudioProcessor processor;
    int changes = 0;
};

TEST_F(PresetManagerTest, SavingAndLoadingBringsEveryParameterBackAndWritesNoMorph)
{
    auto manager = makeManager();
    // Factory preset 4 is loaded first so the tree holds its name, "Zap Tom", at the moment the
    // file is written.
    manager->loadPreset(4);
    scatterAllParameters(0.13f);
    // This snapshot includes "morph", which a later check needs to show that the load did not
    // restore it.
    const auto saved = allValues();

    ASSERT_TRUE(manager->saveUserPreset("Round Trip"));
    EXPECT_EQ(presetName(), juce::String("Round Trip"));

    const auto file = userPresetFolder().getChildFile("Round Trip.xml");
    auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), juce::String("PARAMETERS"));
    EXPECT_EQ(countParams(*document), presetFileParams);
    EXPECT_EQ(countParams(*document, "morph"), 0);
    EXPECT_EQ(document->getNumChildElements(), presetFileParams); // no snapshots either
    // The name that was current in the tree when the file was written.
    EXPECT_EQ(document->getStringAttribute("presetName"), juce::String("Zap Tom"));

    scatterAllParameters(0.71f);
    int moved = 0;
    for (const auto& [id, value] : allValues())
        moved += value != saved.at(id) ? 1 : 0;
    // A failure here would mean the second scatter left too many values in place for the reload
    // check to prove anything.
    ASSERT_GE(moved, 60); // nearly everything, "morph" included, is somewhere else now
    const float morphBeforeLoad = get("morph");
    // If "morph" had not moved, its exact match after the load could not tell a restored value
    // from one that was left alone.
    ASSERT_NE(morphBeforeLoad, saved.at("morph"));

    manager->loadPreset(userIndexOf(*manager, "Round Trip"));

    // Every parameter except "morph" must come back within a tolerance scaled to its range, for
    // example 1e-5 for a 0 to 1 range. "morph" must keep the value it had just before the load.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const auto& id = ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();
        if (id == "morph")
            EXPECT_EQ(get("morph"), morphBeforeLoad);
        else
            EXPECT_NEAR(processor.apvts.getRawParameterValue(id)->load(), saved.at(id),
                        1e-5f * (range.end - range.start))
                << id;
    }
    EXPECT_EQ(presetName(), juce::String("Round Trip"));
    // A load does not replace the tree with the file's root, so the tree's type stays
    // "PARAMETERS".
    EXPECT_EQ(processor.apvts.state.getType().toString(), juce::String("PARAMETERS"));
}

TEST_F(PresetManagerTest, LoadingAnyPresetLeavesMorphAndBothSnapshotsAloneAndStartsNoBlend)
{
    auto& morph = processor.morphState;
    set("vcf_cutoff", 200.0f);
    // Snapshot A holds cutoff 200 and snapshot B holds 2000.
    morph.captureA();
    set("vcf_cutoff", 2000.0f);
    morph.captureB();
    set("morph", 0.5f);
    // Any pending morph update runs now, so the blend can be checked without a message loop.
    morph.handleUpdateNowIfNeeded();
    // Halfway between the snapshots: 200 + 0.5 × (2000 − 200) = 1100.
    ASSERT_NEAR(get("vcf_cutoff"), 1100.0f, 0.1f); // the blend runs for a change of "morph"

    // A user file that even carries its own "morph" (as an imported copy may).
    writeUserPreset("Carries Morph.xml", {{"vcf_cutoff", "440"}, {"morph", "0.9"}, {"mix_noise", "0.5"}});
    auto manager = makeManager();

    struct Case
    {
        int index;
        float cutoff;
    };
    // The user file carries its own cutoff of 440 and a "morph" of 0.9. Factory preset 1 sets the
    // cutoff to 900.
    const Case cases[] = {{userIndexOf(*manager, "Carries Morph"), 440.0f}, {1, 900.0f}}; // user, "Deep Kick"

    for (const auto& c : cases)
    {
        SCOPED_TRACE(manager->getPresetName(c.index));
        manager->loadPreset(c.index);
        // If a load had queued a blend, it would run here and pull the cutoff away from the loaded
        // value.
        morph.handleUpdateNowIfNeeded(); // a blend would run here if one were pending

        EXPECT_NEAR(get("vcf_cutoff"), c.cutoff, 0.1f);
        EXPECT_FLOAT_EQ(get("morph"), 0.5f);
        EXPECT_FLOAT_EQ(morph.amount, 0.5f);
        EXPECT_TRUE(morph.hasA);
        EXPECT_TRUE(morph.hasB);
        // Snapshot A is read through the serialised tree and snapshot B through getB, so both ways
        // of reading are checked against the captured values.
        EXPECT_NEAR(static_cast<float>(morph.toValueTree().getProperty("a_vcf_cutoff")), 200.0f, 0.1f);
        EXPECT_NEAR(morph.getB("vcf_cutoff"), 2000.0f, 0.1f);
    }
    // The snapshots are never written into the parameter tree, so a preset saved from that tree
    // cannot carry them.
    EXPECT_FALSE(processor.apvts.state.getChildWithName("MORPH_SNAPSHOTS").isValid());
}

TEST_F(PresetManagerTest, SavedNamesAreTrimmedAndMadeLegalAndUnusableNamesAreRefused)
{
    struct Case
    {
        const char* typed;
        const char* fileName; // nullptr: refused
        const char* shown;
    };
    // Accepted names are trimmed and lose characters such as '/', ':', '?' and '*', so "a/b:c"
    // becomes "abc". A name that is empty after cleaning, or that is "." or "..", is refused.
    const Case cases[] = {
        {"  Bass \t", "Bass.xml", "Bass"}, {"a/b:c", "abc.xml", "abc"},
        {"Snare?*", "Snare.xml", "Snare"}, {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},         {"///", nullptr, nullptr},
        {".", nullptr, nullptr},           {"..", nullptr, nullptr},
        {" . : . ", nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Each case starts with an empty folder, so a successful save is the only user preset and
        // ends up at index 20.
        userPresetFolder().deleteRecursively();
        // A refused save must leave this marker name untouched.
        processor.apvts.state.setProperty("presetName", "Before", nullptr);
        auto manager = makeManager();
        changes = 0;

        const bool saved = manager->saveUserPreset(c.typed);

        if (c.fileName == nullptr)
        {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(userFileNames().isEmpty()) << userFileNames().joinIntoString(", ");
            // The fresh manager found no preset named "Before" and so starts at 0. A refused save
            // does not move it from there.
            EXPECT_EQ(manager->getCurrentIndex(), 0);
            EXPECT_EQ(presetName(), juce::String("Before"));
            EXPECT_EQ(changes, 0);
        }
        else
        {
            EXPECT_TRUE(saved);
            EXPECT_EQ(userFileNames(), juce::StringArray(c.fileName));
            EXPECT_EQ(manager->getCurrentIndex(), factoryCount);
            EXPECT_EQ(manager->getCurrentPresetName(), juce::String(c.shown));
            EXPECT_EQ(presetName(), juce::String(c.shown));
            EXPECT_EQ(changes, 1);
        }
    }
}

TEST_F(PresetManagerTest, SavingUnderAnExistingNameReplacesItsFileAndSelectsIt)
{
    auto manager = makeManager();
    set("vcf_cutoff", 300.0f);
    // "Kick" is first saved with cutoff 300, then saved again over the same file with 500 after
    // "Zap" has been made current.
    ASSERT_TRUE(manager->saveUserPreset("Kick"));
    ASSERT_TRUE(manager->saveUserPreset("Zap"));
    set("vcf_cutoff", 500.0f);
    ASSERT_TRUE(manager->saveUserPreset("Kick"));

    // Saving under an existing name replaces the file instead of adding a numbered copy, so there
    // are still only two files.
    EXPECT_EQ(userFileNames(), juce::StringArray("Kick.xml", "Zap.xml"));
    EXPECT_EQ(manager->getCurrentIndex(), factoryCount);
    EXPECT_EQ(manager->getCurrentPresetName(), juce::String("Kick"));

    set("vcf_cutoff", 100.0f);
    // Index 20 is "Kick" because it sorts before "Zap". Loading it gives 500, which shows the
    // file's contents were replaced.
    manager->loadPreset(factoryCount);
    EXPECT_NEAR(get("vcf_cutoff"), 500.0f, 0.1f);
}

TEST_F(PresetManagerTest, UserPresetsFollowTheFactoryPresetsOrderedByFileNameIgnoringCase)
{
    for (const char* name : {"kick.xml", "Kick-2.xml", "bass.xml", "Zed.xml"})
        writeUserPreset(name, {});
    // Files that do not end in ".xml" are not listed, so only four user presets appear.
    writeUserPreset("notes.txt", {});
    auto manager = makeManager();

    ASSERT_EQ(manager->getNumPresets(), factoryCount + 4);
    EXPECT_EQ(manager->getNumFactoryPresets(), factoryCount);
    EXPECT_EQ(manager->getPresetName(19), juce::String("Ghost Snare"));
    // The list compares file names without regard to case: "kick-2.xml" comes before "kick.xml"
    // because '-' sorts before '.', and "Zed" comes last.
    const char* expected[] = {"bass", "Kick-2", "kick", "Zed"};
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(manager->getPresetName(factoryCount + p), juce::String(expected[p]));
        EXPECT_FALSE(manager->isFactoryPreset(factoryCount + p));
    }
    // Indices below 0 or past the end give an empty name and do not fail.
    EXPECT_TRUE(manager->getPresetName(-1).isEmpty());
    EXPECT_TRUE(manager->getPresetName(manager->getNumPresets()).isEmpty());
}

TEST_F(PresetManagerTest, ImportingBesideExistingNamesWritesTheFirstFreeNumberedCopyAndLoadsIt)
{
    writeUserPreset("Kick.xml", {{"vcf_cutoff", "111"}});
    writeUserPreset("Kick-2.xml", {{"vcf_cutoff", "222"}});
    const auto source =
        writeDocument(*presetDocument({{"vcf_cutoff", "333"}}), outsideFolder().getChildFile("Kick.xml"));
    auto manager = makeManager();

    ASSERT_TRUE(manager->importPreset(source));

    // "Kick" and "Kick-2" are taken, so the copy is written as "Kick-3", the first free number.
    // The outside source is left where it was.
    EXPECT_EQ(userFileNames(), juce::StringArray("Kick-2.xml", "Kick-3.xml", "Kick.xml"));
    EXPECT_EQ(manager->getCurrentPresetName(), juce::String("Kick-3"));
    EXPECT_EQ(presetName(), juce::String("Kick-3"));
    EXPECT_NEAR(get("vcf_cutoff"), 333.0f, 0.1f);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(source.existsAsFile());
}

TEST_F(PresetManagerTest, AnImportWhoseFileNameGivesNoUsableNameIsStoredUnderAPlainName)
{
    // The file name "..xml" leaves the name ".", which cannot be used, so the import falls back to
    // "Imported".
    const auto source = writeDocument(*presetDocument({{"mix_noise", "0.25"}}), outsideFolder().getChildFile("..xml"));
    auto manager = makeManager();

    ASSERT_TRUE(manager->importPreset(source));
    // Importing the same source a second time finds "Imported" taken and writes "Imported-2",
    // which becomes current.
    ASSERT_TRUE(manager->importPreset(source));

    EXPECT_EQ(userFileNames(), juce::StringArray("Imported-2.xml", "Imported.xml"));
    EXPECT_EQ(manager->getCurrentPresetName(), juce::String("Imported-2"));
    EXPECT_NEAR(get("mix_noise"), 0.25f, 1e-6f);
}

TEST_F(PresetManagerTest, AnImportThatIsNoPresetDocumentFailsAndWritesNothing)
{
    const auto wrongRoot =
        writeDocument(*presetDocument({{"vcf_cutoff", "333"}}, "PRESET"), outsideFolder().getChildFile("Wrong.xml"));
    const auto notXml = outsideFolder().getChildFile("Garbage.xml");
    ASSERT_TRUE(notXml.replaceWithText("not < an xml document"));
    const auto missing = outsideFolder().getChildFile("Missing.xml");

    auto manager = makeManager();
    // Factory preset 3 is loaded so there is a known current preset, name and cutoff that the
    // failed imports must not change.
    manager->loadPreset(3);
    changes = 0;
    const float cutoff = get("vcf_cutoff");

    // The three sources cover a wrong root tag, text that is not XML, and a path with no file.
    // Each must fail without writing, selecting or calling onChange.
    for (const auto& source : {wrongRoot, notXml, missing})
    {
        SCOPED_TRACE(source.getFileName());
        EXPECT_FALSE(manager->importPreset(source));
        EXPECT_TRUE(userFileNames().isEmpty());
        EXPECT_EQ(manager->getCurrentIndex(), 3);
        EXPECT_EQ(presetName(), juce::String("Rim Tick"));
        EXPECT_EQ(get("vcf_cutoff"), cutoff);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(PresetManagerTest, AnImportedCopyIsWrittenAsReadAndALowerCaseRootIsAccepted)
{
    const auto source = writeDocument(*presetDocument({{"vcf_cutoff", "640"}, {"morph", "0.75"}}, "parameters"),
                                      outsideFolder().getChildFile("Lower.xml"));
    set("morph", 0.25f);
    auto manager = makeManager();

    ASSERT_TRUE(manager->importPreset(source));

    // The copy must match the source element for element. Because false is passed, attribute order
    // also counts, so the lower-case root and the "morph" entry are stored as read.
    auto copy = juce::parseXML(userPresetFolder().getChildFile("Lower.xml"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(
        copy->isEquivalentTo(presetDocument({{"vcf_cutoff", "640"}, {"morph", "0.75"}}, "parameters").get(), false));
    EXPECT_NEAR(get("vcf_cutoff"), 640.0f, 0.1f);
    // The imported file's "morph" of 0.75 is not applied: the value set before the import stays.
    EXPECT_FLOAT_EQ(get("morph"), 0.25f);
    EXPECT_EQ(processor.apvts.state.getType().toString(), juce::String("PARAMETERS"));
}

TEST_F(PresetManagerTest, AUserPresetLeavesParametersItDoesNotNameAtTheirCurrentValues)
{
    // The unknown id "no_such_param" is skipped, and only the cutoff is named, so every other
    // parameter keeps its value.
    writeUserPreset("Partial.xml", {{"vcf_cutoff", "440"}, {"no_such_param", "3"}});
    auto manager = makeManager();
    set("out_gain", -6.0f);
    set("seq_rate", 0.0f);
    set("vcf_cutoff", 5000.0f);

    // Index 20 is the only user preset, "Partial".
    manager->loadPreset(factoryCount);

    EXPECT_NEAR(get("vcf_cutoff"), 440.0f, 0.1f);
    EXPECT_NEAR(get("out_gain"), -6.0f, 1e-4f);
    EXPECT_EQ(get("seq_rate"), 0.0f);
}

TEST_F(PresetManagerTest, AnUnreadableUserPresetBecomesCurrentWithoutChangingAnyParameter)
{
    writeUserPreset("Good.xml", {});
    // One file has a wrong root and one is cut off in the middle. Both are listed by file name but
    // give the load nothing to apply.
    writeDocument(*presetDocument({{"vcf_cutoff", "440"}}, "PRESET"),
                  userPresetFolder().getChildFile("Other Root.xml"));
    ASSERT_TRUE(userPresetFolder().getChildFile("Broken.xml").replaceWithText("<PARAMETERS><PARAM"));
    auto manager = makeManager();
    scatterAllParameters(0.3f);
    const auto before = allValues();

    for (const char* name : {"Broken", "Other Root"})
    {
        SCOPED_TRACE(name);
        changes = 0;
        const int index = userIndexOf(*manager, name);
        // Even with nothing applied, the preset becomes current, its name goes into the tree and
        // onChange is called exactly once.
        manager->loadPreset(index);
        EXPECT_EQ(allValues(), before);
        EXPECT_EQ(manager->getCurrentIndex(), index);
        EXPECT_EQ(presetName(), juce::String(name));
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(PresetManagerTest, DeletingTheCurrentUserPresetMakesItsNeighbourCurrentAndAppliesIt)
{
    struct Case
    {
        std::vector<const char*> files;
        const char* deleted;
        const char* nowCurrent;
        int nowIndex;
    };
    // Deleting the only user preset falls back to the last factory preset, index 19. Deleting "B"
    // of A, B, C makes "C" current at index 21. Deleting "C" at the end makes "B" current, also at
    // index 21.
    const Case cases[] = {
        {{"Only"}, "Only", "Ghost Snare", 19},
        {{"A", "B", "C"}, "B", "C", factoryCount + 1},
        {{"A", "B", "C"}, "C", "B", factoryCount + 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deleted);
        userPresetFolder().deleteRecursively();
        for (const char* name : c.files)
            writeUserPreset(juce::String(name) + ".xml", {{"vcf_cutoff", "321"}});
        auto manager = makeManager();
        manager->loadPreset(userIndexOf(*manager, c.deleted));
        set("vcf_cutoff", 20.0f);
        changes = 0;

        ASSERT_TRUE(manager->deleteCurrentUserPreset());

        EXPECT_FALSE(userPresetFolder().getChildFile(juce::String(c.deleted) + ".xml").exists());
        EXPECT_EQ(manager->getNumPresets(), factoryCount + static_cast<int>(c.files.size()) - 1);
        EXPECT_EQ(manager->getCurrentIndex(), c.nowIndex);
        EXPECT_EQ(manager->getCurrentPresetName(), juce::String(c.nowCurrent));
        EXPECT_EQ(presetName(), juce::String(c.nowCurrent));
        // The factory fallback sets the cutoff to 1800, and every user file here was written with
        // 321.
        EXPECT_NEAR(get("vcf_cutoff"), c.nowIndex == 19 ? 1800.0f : 321.0f, 0.1f); // applied
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(PresetManagerTest, DeletingWhileAFactoryPresetIsCurrentDeletesNothing)
{
    writeUserPreset("Keep.xml", {});
    auto manager = makeManager();
    manager->loadPreset(5);
    changes = 0;

    // With factory preset 5 current, the delete returns false and the user file stays.
    EXPECT_FALSE(manager->deleteCurrentUserPreset());

    EXPECT_EQ(userFileNames(), juce::StringArray("Keep.xml"));
    EXPECT_EQ(manager->getCurrentIndex(), 5);
    EXPECT_EQ(changes, 0);
}

TEST_F(PresetManagerTest, ExportWritesAnXmlFileWithoutMorphAndLeavesTheSelectionAlone)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // A name with no extension gets ".xml", and ".txt" is replaced by ".xml". ".XML" is kept as it
    // is, so upper-case letters in the extension count as XML.
    const Case cases[] = {{"sound", "sound.xml"}, {"sound.txt", "sound.xml"}, {"sound.XML", "sound.XML"}};

    auto manager = makeManager();
    manager->loadPreset(7);
    set("vcf_cutoff", 777.0f);
    changes = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // The outside folder is emptied for each case so the single-file count shows that only the
        // expected name was written.
        outsideFolder().deleteRecursively();
        outsideFolder().createDirectory();

        ASSERT_TRUE(manager->exportPreset(outsideFolder().getChildFile(c.chosen)));

        const auto written = outsideFolder().getChildFile(c.written);
        EXPECT_EQ(outsideFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        auto document = juce::parseXML(written);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->getTagName(), juce::String("PARAMETERS"));
        EXPECT_EQ(countParams(*document), presetFileParams);
        EXPECT_EQ(countParams(*document, "morph"), 0);
        // The exported cutoff is the edited 777, not the loaded preset's value, so export writes
        // the current state.
        EXPECT_EQ(document->getChildByAttribute("id", "vcf_cutoff")->getDoubleAttribute("value"), 777.0);
    }
    EXPECT_EQ(manager->getCurrentIndex(), 7);
    EXPECT_EQ(presetName(), juce::String("Self Osc Sine"));
    // Export writes only the chosen file. It never creates the user folder and never changes the
    // selection.
    EXPECT_FALSE(userPresetFolder().exists());
    EXPECT_EQ(changes, 0);
}

TEST_F(PresetManagerTest, ExportNeverOverwritesAFileThatTheAddedExtensionNames)
{
    auto manager = makeManager();
    const auto other = outsideFolder().getChildFile("sound.xml");
    ASSERT_TRUE(other.replaceWithText("somebody else's file"));

    // Both names would become "sound.xml", which already exists and was not the name picked, so
    // both exports are refused and the file is kept.
    EXPECT_FALSE(manager->exportPreset(outsideFolder().getChildFile("sound")));
    EXPECT_FALSE(manager->exportPreset(outsideFolder().getChildFile("sound.txt")));
    EXPECT_EQ(other.loadFileAsString(), juce::String("somebody else's file"));

    // The file the user picked, and was warned about, is replaced.
    EXPECT_TRUE(manager->exportPreset(other));
    EXPECT_NE(juce::parseXML(other), nullptr);
}

TEST_F(PresetManagerTest, OnChangeIsCalledOnlyWhenTheCurrentPresetChanges)
{
    writeUserPreset("One.xml", {});
    const auto importable = writeDocument(*presetDocument({}), outsideFolder().getChildFile("Two.xml"));
    auto manager = makeManager();
    EXPECT_EQ(changes, 0); // construction

    struct Step
    {
        const char* what;
        std::function<void()> action;
        int calls;
    };
    // The steps share one manager and run in order. Next goes from 2 to 3 and previous back to 2.
    // The import makes "Two" current so the delete removes it. After factory 0 is loaded, the
    // delete fails because no user preset is current.
    const Step steps[] = {
        {"load", [&] { manager->loadPreset(2); }, 1},
        {"load out of range", [&] { manager->loadPreset(manager->getNumPresets()); }, 0},
        {"load negative", [&] { manager->loadPreset(-1); }, 0},
        {"next", [&] { manager->loadNext(); }, 1},
        {"previous", [&] { manager->loadPrevious(); }, 1},
        {"save", [&] { manager->saveUserPreset("Three"); }, 1},
        {"failed save", [&] { manager->saveUserPreset("  "); }, 0},
        {"export", [&] { manager->exportPreset(outsideFolder().getChildFile("Out.xml")); }, 0},
        {"import", [&] { manager->importPreset(importable); }, 1},
        {"failed import", [&] { manager->importPreset(outsideFolder().getChildFile("None.xml")); }, 0},
        {"delete", [&] { manager->deleteCurrentUserPreset(); }, 1},
        {"load factory", [&] { manager->loadPreset(0); }, 1},
        {"failed delete", [&] { manager->deleteCurrentUserPreset(); }, 0},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        changes = 0;
        step.action();
        EXPECT_EQ(changes, step.calls);
    }

    // With no callback the same operations simply work.
    manager->onChange = nullptr;
    EXPECT_TRUE(manager->saveUserPreset("Four"));
    EXPECT_TRUE(manager->importPreset(importable));
    EXPECT_TRUE(manager->deleteCurrentUserPreset());
    manager->loadPreset(1);
    EXPECT_EQ(manager->getCurrentIndex(), 1);
}

TEST_F(PresetManagerTest, PreviousAndNextWrapAroundTheWholeList)
{
    auto manager = makeManager();
    // From index 0, previous wraps to the last entry in the list. With no user presets that is
    // factory preset 19.
    manager->loadPrevious();
    EXPECT_EQ(manager->getCurrentIndex(), 19); // no user presets: the last factory preset
    manager->loadNext();
    EXPECT_EQ(manager->getCurrentIndex(), 0);

    writeUserPreset("Last.xml", {});
    // A new manager picks up the new file, so the list now ends with the user preset "Last" and
    // next wraps from it back to 0.
    manager = makeManager();
    manager->loadPrevious();
    EXPECT_EQ(manager->getCurrentPresetName(), juce::String("Last"));
    manager->loadNext();
    EXPECT_EQ(manager->getCurrentIndex(), 0);
}

TEST_F(PresetManagerTest, ANewManagerFindsTheCurrentPresetByItsExactNameWithoutLoadingIt)
{
    writeUserPreset("Init.xml", {});
    writeUserPreset("My Kick.xml", {});
    scatterAllParameters(0.4f);
    const auto before = allValues();

    struct Case
    {
        const char* stored; // nullptr: no "presetName" in the tree
        int found;
    };
    // A missing name or one that matches nothing falls back to index 0. A match must be exact,
    // letter case included, and factory names are searched before user names, so "Init" finds the
    // factory preset at 0.
    const Case cases[] = {
        {nullptr, 0},
        {"Ghost Snare", 19},
        {"My Kick", factoryCount + 1},
        {"Init", 0},        // factory names are searched first
        {"ghost snare", 0}, // letter case counts
        {"Nothing Like It", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
        if (c.stored == nullptr)
            processor.apvts.state.removeProperty("presetName", nullptr);
        else
            processor.apvts.state.setProperty("presetName", c.stored, nullptr);

        auto manager = makeManager();
        EXPECT_EQ(manager->getCurrentIndex(), c.found);
        // Building the manager only selects an index. It applies no preset values.
        EXPECT_EQ(allValues(), before);
    }
}

TEST_F(PresetManagerTest, ANameThatMeetsAnotherPresetOnlyAfterCleaningNeverReplacesIt)
{
    // Each case starts from an empty folder, saves the existing presets (cutoff 1000) under
    // their names, the last of them current, then saves the typed name with cutoff 5000.
    const auto x128 = repeated("x", 128);
    const auto kanji78 = repeated("\u97f3", 78); // 234 bytes
    struct Case
    {
        const char* what;
        std::vector<juce::String> existing;
        juce::String typed;
        std::map<juce::String, float> presets; // every user preset afterwards, with its cutoff
        juce::String current;
    };
    // A name that matches an existing preset only after cleaning or shortening gets the next free
    // number, while an exact match overwrites. Names are cut to 128 characters, so the "A" and "B"
    // variants meet as x128. 80 kanji are kept as 78, and 60 emoji as 58, which take 232 bytes. A
    // factory preset's name or a name shaped like a temporary copy always gets a number.
    const Case cases[] = {
        {"a slash dropped", {"ACDC"}, "AC/DC", {{"ACDC", 1000}, {"ACDC-2", 5000}}, "ACDC-2"},
        {"a backslash dropped", {"ab"}, "a\\b", {{"ab", 1000}, {"ab-2", 5000}}, "ab-2"},
        {"a question mark dropped", {"Bass"}, "Bass?", {{"Bass", 1000}, {"Bass-2", 5000}}, "Bass-2"},
        {"the first free number", {"ab", "ab-2"}, "a:b", {{"ab", 1000}, {"ab-2", 1000}, {"ab-3", 5000}}, "ab-3"},
        {"the current preset's own name updates it", {"Bass"}, "Bass", {{"Bass", 5000}}, "Bass"},
        {"another preset's exact name updates it", {"Bass", "Kick"}, "Bass", {{"Bass", 5000}, {"Kick", 1000}}, "Bass"},
        {"long names sharing their first 128 characters", {x128 + "A"}, x128 + "B",
         {{x128, 1000}, {x128 + "-2", 5000}}, x128 + "-2"},
        {"a factory preset's name", {}, "Init", {{"Init-2", 5000}}, "Init-2"},
        {"a factory preset's name twice", {"Init"}, "Init", {{"Init-2", 1000}, {"Init-3", 5000}}, "Init-3"},
        {"80 Japanese characters", {}, repeated("\u97f3", 80), {{kanji78, 5000}}, kanji78},
        {"60 emoji", {}, repeated("\U0001F941", 60), {{repeated("\U0001F941", 58), 5000}},
         repeated("\U0001F941", 58)},
        {"long Japanese names sharing their first 78 characters", {kanji78 + "A"}, kanji78 + "B",
         {{kanji78, 1000}, {repeated("\u97f3", 77) + "-2", 5000}}, repeated("\u97f3", 77) + "-2"},
        // The list never shows a name of a save's temporary copy: such a name gets a number.
        {"a temporary copy's name", {}, "Kick_temp1a", {{"Kick_temp1a-2", 5000}}, "Kick_temp1a-2"},
        {"a temporary copy's name with a collision number", {}, "Kick_temp1a3_2", {{"Kick_temp1a3_2-2", 5000}},
         "Kick_temp1a3_2-2"},
        {"a temporary copy's name once cleaned", {}, "Kick_temp/1a", {{"Kick_temp1a-2", 5000}}, "Kick_temp1a-2"},
        {"a name only like a temporary copy's", {"Kick_template"}, "Kick_template", {{"Kick_template", 5000}},
         "Kick_template"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        userPresetFolder().deleteRecursively();
        auto manager = makeManager();
        set("vcf_cutoff", 1000.0f);
        // The existing presets are saved at cutoff 1000, so the last one saved is current when the
        // typed name is saved.
        for (const auto& name : c.existing)
            ASSERT_TRUE(manager->saveUserPreset(name));

        set("vcf_cutoff", 5000.0f);
        ASSERT_TRUE(manager->saveUserPreset(c.typed));
        EXPECT_EQ(manager->getCurrentPresetName(), c.current);
        EXPECT_EQ(presetName(), c.current);

        juce::StringArray expectedFiles;
        for (const auto& [name, cutoff] : c.presets)
            expectedFiles.add(name + ".xml");
        expectedFiles.sort(false);
        EXPECT_EQ(userFileNames(), expectedFiles);

        // The editor reopening finds the preset just saved, and each preset loads its own sound.
        auto reopened = makeManager();
        EXPECT_EQ(reopened->getCurrentPresetName(), c.current);
        // After reopening, the current preset is a user preset even when its name also belongs to
        // a factory preset.
        EXPECT_FALSE(reopened->isFactoryPreset(reopened->getCurrentIndex()));
        for (const auto& [name, cutoff] : c.presets)
        {
            set("vcf_cutoff", 100.0f);
            const int index = userIndexOf(*reopened, name);
            ASSERT_GE(index, factoryCount) << name;
            reopened->loadPreset(index);
            EXPECT_NEAR(get("vcf_cutoff"), cutoff, 0.5f) << name;
        }
    }
}

TEST_F(PresetManagerTest, AUserPresetNamedLikeAFactoryPresetStaysCurrentAndCanBeDeleted)
{
    auto manager = makeManager();
    // "Ghost Snare" is a factory name, so the save writes "Ghost Snare-2". Importing "Init.xml" in
    // the same way writes "Init-2".
    ASSERT_TRUE(manager->saveUserPreset("Ghost Snare"));
    const auto source = writeDocument(*presetDocument({{"vcf_cutoff", "333"}}), outsideFolder().getChildFile("Init.xml"));
    ASSERT_TRUE(manager->importPreset(source));
    EXPECT_EQ(userFileNames(), juce::StringArray("Ghost Snare-2.xml", "Init-2.xml"));

    // As after the project reloads: the tree's name finds the user preset, not the factory one.
    auto reopened = makeManager();
    EXPECT_EQ(reopened->getCurrentPresetName(), juce::String("Init-2"));
    // The reopened manager selected the user file by its name, so deleting the current user preset
    // succeeds.
    ASSERT_TRUE(reopened->deleteCurrentUserPreset());
    EXPECT_EQ(userFileNames(), juce::StringArray("Ghost Snare-2.xml"));
}

TEST_F(PresetManagerTest, TemporaryCopiesOfSavesAreNeverListedAndThoseAMinuteOldAreDeleted)
{
    // Real presets, some named almost like a save's temporary copy, all older than a minute.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    // These names look a bit like temporary copies but differ in letter case, suffix or what
    // follows "_temp". They are real presets: they stay listed and their contents must not change.
    const juce::StringArray realNames { "Bass_TEMP1a", "Kick", "Kick_template", "Pad_temp1a-2", "Snare_temp" };
    std::map<juce::String, juce::String> realTexts;
    for (const auto& name : realNames)
    {
        const auto file = writeUserPreset(name + ".xml", {{"vcf_cutoff", "777"}});
        ASSERT_TRUE(file.setLastModificationTime(old));
        realTexts[name] = file.loadFileAsString();
    }

    // What saves that never renamed their copy leave: the copy empty, partly or wholly written.
    // Fresh copies may belong to a save another instance is making right now. A copy's name with
    // a short number is more likely a preset an earlier version saved under that name: it is
    // never listed, but it stays.
    const auto complete = realTexts["Kick"];
    struct Leftover
    {
        const char* name;
        juce::String text;
        bool isOld;
        bool deletedOnceOld;
    };
    // Each leftover gives its name, its contents (empty, partly written or complete), whether it
    // starts out a minute old, and whether it is removed once it is that old.
    const Leftover leftovers[] = {
        {"Kick_temp3f9a0c12.xml", complete, true, true},
        {"Kick_temp7b0e4d.xml", {}, true, true},
        {"Kick_temp1a3f09_2.xml", "<PARAMETERS><PARAM id=\"vcf_cu", true, true}, // a collision number after a digit
        {"Kick_tempc0ffee2.xml", complete, true, true},                          // and after a letter
        {".Kick_tempdeadbeef.xml", complete, true, true},                        // a hidden copy
        {"Kick_tempa1b2c3d4.xml", complete, false, true},
        {"Kick_temp0fe91a.xml", {}, false, true},
        {"Kick_temp7b.xml", complete, true, false},
        {"Kick_temp1a3_2.xml", complete, true, false},
        {"Kick_temp2.xml", complete, false, false},
    };
    for (const auto& leftover : leftovers)
    {
        const auto file = userPresetFolder().getChildFile(leftover.name);
        // An empty text makes an empty file, which is one of the leftover kinds a save could
        // leave.
        ASSERT_TRUE(leftover.text.isEmpty() ? file.create().wasOk() : file.replaceWithText(leftover.text));
        if (leftover.isOld)
        {
            ASSERT_TRUE(file.setLastModificationTime(old));
        }
    }
    // A folder named like a copy is no leftover of a save.
    const auto folder = userPresetFolder().getChildFile("Dir_temp1a2b3c.xml");
    // A folder with a copy-like name is set to be old too. It must stay, because only files are
    // treated as leftovers.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ASSERT_TRUE(folder.setLastModificationTime(old));

    auto manager = makeManager();
    juce::StringArray listed;
    for (int i = factoryCount; i < manager->getNumPresets(); ++i)
        listed.add(manager->getPresetName(i));
    // The listed names must match realNames exactly and in order. No copy-like leftover, old or
    // fresh, appears in the list.
    EXPECT_EQ(listed, realNames);

    juce::StringArray expectedFiles { "Dir_temp1a2b3c.xml" };
    for (const auto& name : realNames)
        expectedFiles.add(name + ".xml");
    for (const auto& leftover : leftovers)
        if (!leftover.isOld || !leftover.deletedOnceOld)
            expectedFiles.add(leftover.name);
    expectedFiles.sort(false);
    EXPECT_EQ(userFileNames(), expectedFiles);
    for (const auto& [name, text] : realTexts)
        EXPECT_EQ(userPresetFolder().getChildFile(name + ".xml").loadFileAsString(), text) << name;

    // Once a minute old, the fresh copies go at the next scan; the short-numbered names stay.
    for (const auto& leftover : leftovers)
        if (!leftover.isOld)
        {
            // The fresh copies are made a minute old. The next manager's scan then removes the
            // long-numbered ones and keeps the short-numbered "Kick_temp2".
            ASSERT_TRUE(userPresetFolder().getChildFile(leftover.name).setLastModificationTime(old));
            if (leftover.deletedOnceOld)
                expectedFiles.removeString(leftover.name);
        }
    // The new manager is thrown away at once: only the scan its construction runs matters here.
    makeManager();
    EXPECT_EQ(userFileNames(), expectedFiles);

    // An import named like a copy is stored under a numbered name, listed and loaded.
    const auto source =
        writeDocument(*presetDocument({{"vcf_cutoff", "333"}}), outsideFolder().getChildFile("Hat_tempbeef.xml"));
    // The source name looks like a copy's, so it is stored under "Hat_tempbeef-2" and can then be
    // listed and loaded.
    ASSERT_TRUE(manager->importPreset(source));
    EXPECT_EQ(manager->getCurrentPresetName(), juce::String("Hat_tempbeef-2"));
    EXPECT_NEAR(get("vcf_cutoff"), 333.0f, 0.5f);
}

TEST_F(PresetManagerTest, OnlyRegularFilesOfBoundedSizeAreReadAndOddOnesNeverHoldTheCaller)
{
    struct Case
    {
        const char* what;
        std::function<void(const juce::File&)> make;
        bool listed; // by a later rescan
    };
    // A FIFO and a link to /dev/zero could block or feed a read without end, and a folder is not a
    // file. None of the three is listed again. A 2 MB preset is still a regular file and is
    // listed, but it is never applied or imported.
    const Case cases[] = {
        {"a FIFO", [](const juce::File& f) { ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); }, false},
        {"a link to /dev/zero",
         [](const juce::File& f) { ASSERT_EQ(::symlink("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }, false},
        {"a folder", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory()); }, false},
        {"a preset of 2 MB",
         [](const juce::File& f)
         {
             auto huge = presetDocument({{"vcf_cutoff", "1000"}});
             // A single attribute of 2 × 1024 × 1024 = 2,097,152 characters makes the file large
             // while keeping it valid XML with one cutoff PARAM.
             huge->setAttribute("padding", juce::String::repeatedString("x", 2 * 1024 * 1024));
             writeDocument(*huge, f);
         },
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        userPresetFolder().deleteRecursively();
        const auto file = writeUserPreset("Odd.xml", {{"vcf_cutoff", "1000"}});
        auto manager = makeManager();
        const int index = userIndexOf(*manager, "Odd");
        // The file is listed as a normal preset before it is replaced, so the load below goes
        // through the index of an entry that still looks valid.
        ASSERT_EQ(index, factoryCount);

        ASSERT_TRUE(file.deleteRecursively());
        c.make(file);
        set("vcf_cutoff", 3000.0f);
        const auto before = allValues();

        // The load runs through expectReturns so the case checks that the call comes back. It must
        // also leave every parameter as it was.
        expectReturns("loadPreset", [&] { manager->loadPreset(index); });
        EXPECT_EQ(allValues(), before);

        bool imported = true;
        expectReturns("importPreset", [&] { imported = manager->importPreset(file); });
        EXPECT_FALSE(imported);
        // The failed import leaves only "Odd.xml" in the user folder, whatever kind of object now
        // has that name.
        EXPECT_EQ(userFileNames(), juce::StringArray("Odd.xml"));
        EXPECT_EQ(allValues(), before);

        // A new scan lists the entry only if it is a regular file.
        EXPECT_EQ(makeManager()->getNumPresets(), factoryCount + (c.listed ? 1 : 0));
        file.deleteRecursively();
    }
}

TEST(StripMorphParam, RemovesOnlyTheFirstMorphElement)
{
    // Only the first "morph" element is removed. A second one stays with its value of 0.7, and
    // every other PARAM stays in place.
    auto element = presetDocument({{"vcf_cutoff", "1"}, {"morph", "0.5"}, {"mix_sub", "0"}, {"morph", "0.7"}});
    talvo::presets::stripMorphParam(*element);
    EXPECT_EQ(countParams(*element), 3);
    EXPECT_EQ(element->getChildByAttribute("id", "morph")->getStringAttribute("value"), juce::String("0.7"));

    auto without = presetDocument({{"vcf_cutoff", "1"}});
    // A document with no "morph" element is left unchanged.
    talvo::presets::stripMorphParam(*without);
    EXPECT_EQ(countParams(*without), 1);
}

} // namespace
