// The per-user settings file shared by every instance: where it lives, what a missing or
// broken file gives, and how bindings travel between instances, in one process and in two,
// without one instance's save undoing another's.
// Every test runs in a process of its own with an empty temporary home folder, so the
// process-wide settings object is made fresh by each test's first processor. Processors live
// on the heap: a few of them at once are large for the stack.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "tests/support/MessageDispatch.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/Watchdog.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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

// Runs the message loop until `done` answers true; fails after twenty seconds.
template <typename Done>
void dispatchMessagesUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the map never followed the file";
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A second test process on this test's home folder, as a second host on the same user's
// settings: it learns the controllers of a text form, saving after each.
constexpr const char* toLearnVariable = "TALVO_TEST_LEARN";

bool startOtherProcess(juce::ChildProcess& process, const juce::String& toLearn)
{
    ::setenv(talvo::test::TemporaryHome::sharedHomeVariable, home().getFullPathName().toRawUTF8(), 1);
    ::setenv(toLearnVariable, toLearn.toRawUTF8(), 1);
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    return process.start(juce::StringArray{
        program.getFullPathName(), "--gtest_also_run_disabled_tests",
        "--gtest_filter=SettingsFileOtherProcess.DISABLED_LearnsTheControllersItIsGivenSavingAfterEach" });
}

int finishOtherProcess(juce::ChildProcess& process)
{
    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(60000))
    {
        process.kill();
        ADD_FAILURE() << "the other process did not finish";
        return -1;
    }
    const auto code = static_cast<int>(process.getExitCode());
    if (code != 0)
        ADD_FAILURE() << output;
    return code;
}

int runOtherProcess(const juce::String& toLearn)
{
    juce::ChildProcess process;
    if (!startOtherProcess(process, toLearn))
        return -1;
    return finishOtherProcess(process);
}

// Collects the log messages written while it exists.
struct RecordingLogger : juce::Logger
{
    RecordingLogger() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override { messages.add(message); }

    juce::Logger* previous;
    juce::StringArray messages;
};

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

TEST(SettingsFile, ASecondInstanceStartsWithTheFirstOnesBindings)
{
    auto first = std::make_unique<talvo::TalvoAudioProcessor>();
    learn(*first, "vcf_reso", 74);
    first->ccMap.save();

    auto second = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(second->ccMap.toString(), juce::String("74:vcf_reso"));
}

TEST(SettingsFile, EachInstancesSaveChangesOnlyWhatItChangedAndEveryInstanceFollowsTheFile)
{
    // Both instances exist from the start and neither re-reads the file between the steps, as
    // when a user works in two instances quickly; each save must still keep the other's work.
    auto a = std::make_unique<talvo::TalvoAudioProcessor>();
    auto b = std::make_unique<talvo::TalvoAudioProcessor>();
    auto& aMap = a->ccMap;
    auto& bMap = b->ccMap;

    struct Step
    {
        const char* what;
        std::function<void()> action; // followed by a save of the same instance
        MidiCcMap* saver;
        const char* file;
    };
    const Step steps[] = {
        {"A learns CC 20", [&] { learn(*a, "vcf_cutoff", 20); }, &aMap, "20:vcf_cutoff"},
        {"B learns CC 21", [&] { learn(*b, "vcf_reso", 21); }, &bMap, "20:vcf_cutoff;21:vcf_reso"},
        {"A learns CC 21 for another parameter", [&] { learn(*a, "vco1_freq", 21); }, &aMap,
         "20:vcf_cutoff;21:vco1_freq"},
        {"B moves vcf_cutoff to CC 22", [&] { learn(*b, "vcf_cutoff", 22); }, &bMap, "21:vco1_freq;22:vcf_cutoff"},
        {"A clears vco1_freq", [&] { aMap.clearParameter("vco1_freq"); }, &aMap, "22:vcf_cutoff"},
        {"B arms a learn, which changes nothing", [&] { bMap.armLearn("out_gain"); }, &bMap, "22:vcf_cutoff"},
        {"A learns CC 7", [&] { learn(*a, "mix_noise", 7); }, &aMap, "7:mix_noise;22:vcf_cutoff"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_TRUE(step.saver->save());
        EXPECT_EQ(storedValue("midiMap"), juce::String(step.file));
        EXPECT_EQ(step.saver->toString(), juce::String(step.file)) << "the saver holds what it wrote";
    }

    // The other instance follows the file while the message loop runs, and its armed learn
    // survives that.
    dispatchMessagesUntil([&] { return bMap.toString() == "7:mix_noise;22:vcf_cutoff"; });
    EXPECT_EQ(bMap.learningParamId(), juce::String("out_gain"));

    bMap.clearAll();
    EXPECT_TRUE(bMap.save());
    EXPECT_EQ(storedValue("midiMap"), juce::String());
    dispatchMessagesUntil([&] { return aMap.mappingCount() == 0; });
}

TEST(SettingsFile, ALearnNotYetSavedSurvivesFollowingTheFileAndIsWrittenByTheNextSave)
{
    auto a = std::make_unique<talvo::TalvoAudioProcessor>();
    auto b = std::make_unique<talvo::TalvoAudioProcessor>();
    learn(*a, "vcf_cutoff", 20); // completed on the audio thread; A's editor has not saved yet
    learn(*b, "vcf_reso", 21);
    ASSERT_TRUE(b->ccMap.save());

    dispatchMessagesUntil([&] { return a->ccMap.ccForParameter("vcf_reso") == 21; });
    EXPECT_EQ(a->ccMap.ccForParameter("vcf_cutoff"), 20);
    EXPECT_EQ(storedValue("midiMap"), juce::String("21:vcf_reso"));

    ASSERT_TRUE(a->ccMap.save());
    EXPECT_EQ(storedValue("midiMap"), juce::String("20:vcf_cutoff;21:vcf_reso"));
}

TEST(SettingsFile, ALearnCompletingOnTheAudioThreadWhileTheMapIsSavedIsNeverLost)
{
    // The audio thread completes each learn at some moment during a run of saves (a save
    // rewrites the slots): the learn must end up in the map and, with the next save, in the file.
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    auto& map = processor->ccMap;
    for (int round = 0; round < 40; ++round)
    {
        const int controller = round % 2 == 0 ? 20 : 21;
        const char* identifier = round % 2 == 0 ? "vcf_cutoff" : "vcf_reso";
        map.armLearn(identifier);

        std::atomic<bool> sent{ false };
        std::thread audio(
            [&, controller]
            {
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 10)));
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, 64), 0);
                map.processMidi(midi);
                sent = true;
            });
        while (!sent)
            map.save();
        audio.join();

        ASSERT_EQ(map.ccForParameter(identifier), controller) << "round " << round;
        EXPECT_EQ(map.learningParamId(), juce::String()) << "round " << round;
        ASSERT_TRUE(map.save());
        EXPECT_TRUE(storedValue("midiMap").contains(juce::String(controller) + ":" + identifier)) << "round " << round;
    }
}

TEST(SettingsFile, AnotherProcessesBindingsSurviveThisOnesSaveAndAreFollowed)
{
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(runOtherProcess("20:vcf_cutoff"), 0);
    EXPECT_EQ(storedValue("midiMap"), juce::String("20:vcf_cutoff"));

    dispatchMessagesUntil([&] { return processor->ccMap.ccForParameter("vcf_cutoff") == 20; });

    learn(*processor, "vcf_reso", 21);
    ASSERT_TRUE(processor->ccMap.save());
    EXPECT_EQ(storedValue("midiMap"), juce::String("20:vcf_cutoff;21:vcf_reso"));
}

TEST(SettingsFile, TwoProcessesSavingAtTheSameTimeLoseNoBinding)
{
    // Each process learns its own sixteen controllers, saving after every learn, both at once.
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    const auto& parameters = processor->getParameters();
    juce::StringArray theirs, ours;
    for (int n = 0; n < 32; ++n)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[n])->paramID;
        (n < 16 ? theirs : ours).add(juce::String(n) + ":" + id);
    }

    juce::ChildProcess other;
    ASSERT_TRUE(startOtherProcess(other, theirs.joinIntoString(";")));
    for (const auto& entry : ours)
    {
        learn(*processor, entry.fromFirstOccurrenceOf(":", false, false), entry.getIntValue());
        EXPECT_TRUE(processor->ccMap.save());
    }
    EXPECT_EQ(finishOtherProcess(other), 0);

    juce::StringArray all(theirs);
    all.addArray(ours);
    auto reader = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(reader->ccMap.toString(), all.joinIntoString(";"));
}

TEST(SettingsFileOtherProcess, DISABLED_LearnsTheControllersItIsGivenSavingAfterEach)
{
    // Run by the tests above as a second process on their home folder.
    const char* toLearn = std::getenv(toLearnVariable);
    ASSERT_NE(toLearn, nullptr);

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    juce::StringArray entries;
    entries.addTokens(toLearn, ";", "");
    for (const auto& entry : entries)
    {
        learn(*processor, entry.fromFirstOccurrenceOf(":", false, false), entry.getIntValue());
        EXPECT_TRUE(processor->ccMap.save());
    }
}

TEST(SettingsFile, AnUnwritableLocationKeepsTheBindingsInMemoryAndIsReportedOnce)
{
    // A file where the settings folder should be: nothing can be written below it.
    ASSERT_TRUE(home().getChildFile(".config/Brevindor").replaceWithText("not a folder"));
    RecordingLogger log;

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    learn(*processor, "vcf_reso", 74);
    EXPECT_FALSE(processor->ccMap.save());
    learn(*processor, "vcf_cutoff", 20);
    EXPECT_FALSE(processor->ccMap.save());

    EXPECT_EQ(processor->ccMap.toString(), juce::String("20:vcf_cutoff;74:vcf_reso"));
    EXPECT_EQ(talvo::globalSettings().getValue(talvo::settingsKey::midiMap), juce::String("20:vcf_cutoff;74:vcf_reso"));
    EXPECT_EQ(log.messages.size(), 1) << log.messages.joinIntoString("\n");
    EXPECT_TRUE(log.messages[0].contains(talvo::settingsFile().getFullPathName()));
}

TEST(SettingsFile, AFileFromAnEarlierSessionIsReadAndItsUnreadableEntriesSkipped)
{
    writeEarlierSession("junk;74:vcf_reso;999:vcf_cutoff;;1:vcf_cutoff;2:gone", false);

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(processor->ccMap.toString(), juce::String("1:vcf_cutoff;74:vcf_reso"));
    EXPECT_FALSE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));
}

TEST(SettingsFile, TemporaryCopiesThatSavesLeftBesideTheFileAreDeletedOnceAMinuteOld)
{
    writeEarlierSession("74:vcf_reso", false);
    const auto folder = talvo::settingsFile().getParentDirectory();

    // The framework saves through a temporary copy beside the file. A host that died before
    // renaming it left the first two; the last may belong to a save another process is making
    // right now.
    const auto complete = folder.getChildFile("TALVO_temp3f9a0c12.settings");
    const auto empty = folder.getChildFile("TALVO_temp7b0e4d.settings");
    const auto fresh = folder.getChildFile("TALVO_tempa1b2c3d4.settings");
    ASSERT_TRUE(talvo::settingsFile().copyFileTo(complete));
    ASSERT_TRUE(empty.create().wasOk());
    ASSERT_TRUE(talvo::settingsFile().copyFileTo(fresh));
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    for (const auto& file : { complete, empty, talvo::settingsFile() })
        ASSERT_TRUE(file.setLastModificationTime(old));

    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    EXPECT_EQ(processor->ccMap.toString(), juce::String("74:vcf_reso"));
    EXPECT_FALSE(complete.exists());
    EXPECT_FALSE(empty.exists());
    EXPECT_TRUE(fresh.existsAsFile());
    EXPECT_TRUE(talvo::settingsFile().existsAsFile());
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

// Settings files no reader may trust: each makes the file in place of the settings file. Only
// the last holds a readable document; one of its entries is a value that the framework's writer
// would hand to its recursive parser (escaped XML nested 12,000 deep), so that entry is skipped.
struct BadSettingsFile
{
    const char* what;
    std::function<void(const juce::File&)> make;
    const char* map; // the bindings it gives
    bool tips;       // the help-text switch it gives
    bool writable;   // whether a save can replace it
};

void writeText(const juce::File& file, const std::string& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
}

std::string settingsText(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
           "  <VALUE name=\"midiMap\" val=\"20:vcf_cutoff\"/>\n  <VALUE name=\"tipsEnabled\" val=\"0\"/>\n"
           + entries + "</PROPERTIES>\n";
}

std::string repeatedText(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

const BadSettingsFile badSettingsFiles[] = {
    {"elements nested 30,000 deep",
     [](const juce::File& f)
     { writeText(f, settingsText(repeatedText("<a>", 30000) + repeatedText("</a>", 30000) + "\n")); },
     "", true, true},
    {"a file of 0.5 MB",
     [](const juce::File& f)
     { writeText(f, settingsText("  <VALUE name=\"padding\" val=\"" + std::string(512 * 1024, 'x') + "\"/>\n")); },
     "", true, true},
    {"a file cut inside a two-byte character",
     [](const juce::File& f)
     {
         const auto text = settingsText("  <VALUE name=\"note\" val=\"caf\xc3\xa9\"/>\n");
         writeText(f, text.substr(0, text.find("\xa9")));
     },
     "", true, true},
    {"a FIFO",
     [](const juce::File& f)
     {
         ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
         ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0);
     },
     "", true, true},
    {"a folder", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory().wasOk()); }, "", true, false},
    {"a link to /dev/zero",
     [](const juce::File& f)
     {
         ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
         ASSERT_EQ(::symlink("/dev/zero", f.getFullPathName().toRawUTF8()), 0);
     },
     "", true, true},
    {"an entry holding escaped XML nested 12,000 deep",
     [](const juce::File& f)
     {
         writeText(f, settingsText("  <VALUE name=\"nested\" val=\"" + repeatedText("&lt;a&gt;", 12000)
                                   + repeatedText("&lt;/a&gt;", 12000) + "\"/>\n"));
     },
     "20:vcf_cutoff", false, true},
};

constexpr const char* badFileVariable = "TALVO_TEST_BAD_SETTINGS_FILE";

TEST(SettingsFile, ABadFileAtFirstUseGivesWhatItCanAndNeverHoldsOrCrashesTheProcess)
{
    // The settings object is made once per process, so each file is met by a process of its
    // own, on a home folder of its own.
    for (int index = 0; index < (int)std::size(badSettingsFiles); ++index)
    {
        SCOPED_TRACE(badSettingsFiles[index].what);
        const auto caseHome = home().getChildFile("case-" + juce::String(index));
        ASSERT_TRUE(caseHome.createDirectory().wasOk());
        ::setenv(talvo::test::TemporaryHome::sharedHomeVariable, caseHome.getFullPathName().toRawUTF8(), 1);
        ::setenv(badFileVariable, juce::String(index).toRawUTF8(), 1);

        juce::ChildProcess process;
        const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
        ASSERT_TRUE(process.start(juce::StringArray{
            program.getFullPathName(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=SettingsFileFirstUse.DISABLED_MeetsTheBadFileItIsGiven" }));
        finishOtherProcess(process);
    }
    ::unsetenv(badFileVariable);
}

TEST(SettingsFileFirstUse, DISABLED_MeetsTheBadFileItIsGiven)
{
    // Run by the test above, in a process of its own.
    const char* index = std::getenv(badFileVariable);
    ASSERT_NE(index, nullptr);
    const auto& c = badSettingsFiles[std::atoi(index)];
    c.make(talvo::settingsFile());

    std::unique_ptr<talvo::TalvoAudioProcessor> processor;
    talvo::test::expectReturns("the first processor", [&] { processor = std::make_unique<talvo::TalvoAudioProcessor>(); });
    EXPECT_EQ(processor->ccMap.toString(), juce::String(c.map));
    EXPECT_EQ(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true), c.tips);

    // A learn is saved over it (a folder cannot be replaced); what was readable is kept.
    learn(*processor, "mix_noise", 7);
    bool saved = false;
    talvo::test::expectReturns("the save", [&] { saved = processor->ccMap.save(); });
    EXPECT_EQ(saved, c.writable);
    if (c.writable)
    {
        EXPECT_EQ(storedValue("midiMap"), processor->ccMap.toString());
        EXPECT_EQ(storedValue("tipsEnabled"), c.tips ? juce::String("(missing)") : juce::String("0"));
        EXPECT_EQ(storedValue("nested"), juce::String("(missing)"));
    }
}

TEST(SettingsFile, ABadFileAtAReReadKeepsWhatWasReadAndNeverHoldsOrCrashesTheProcess)
{
    const auto fixture = juce::File(TALVO_FIXTURES_DIR).getChildFile("1.2.0/settings-with-bindings.settings");
    const juce::String fixtureMap("1:vcf_cutoff;11:morph;64:seq_run;74:vcf_reso");
    ASSERT_TRUE(talvo::settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(fixture.copyFileTo(talvo::settingsFile()));
    auto first = std::make_unique<talvo::TalvoAudioProcessor>();
    ASSERT_EQ(first->ccMap.toString(), fixtureMap);

    for (const auto& c : badSettingsFiles)
    {
        SCOPED_TRACE(c.what);
        // A good file read after a bad one is read in full.
        ASSERT_TRUE(talvo::settingsFile().deleteRecursively());
        ASSERT_TRUE(fixture.copyFileTo(talvo::settingsFile()));
        ASSERT_EQ(std::make_unique<talvo::TalvoAudioProcessor>()->ccMap.toString(), fixtureMap);

        ASSERT_TRUE(talvo::settingsFile().deleteRecursively());
        c.make(talvo::settingsFile());

        // A new processor re-reads the file, a running one follows it, a save re-reads it
        // under the lock: none of them waits on it, and what cannot be read changes nothing.
        const juce::String expectedMap(*c.map != 0 ? c.map : fixtureMap.toRawUTF8());
        std::unique_ptr<talvo::TalvoAudioProcessor> processor;
        talvo::test::expectReturns("a new processor", [&] { processor = std::make_unique<talvo::TalvoAudioProcessor>(); });
        EXPECT_EQ(processor->ccMap.toString(), expectedMap);
        EXPECT_FALSE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));

        talvo::test::expectReturns("following the file", [&] { first->ccMap.followSettingsFile(); });
        EXPECT_EQ(first->ccMap.toString(), expectedMap);

        learn(*processor, "mix_noise", 7);
        bool saved = false;
        talvo::test::expectReturns("the save", [&] { saved = processor->ccMap.save(); });
        EXPECT_EQ(saved, c.writable);
        EXPECT_EQ(processor->ccMap.ccForParameter("mix_noise"), 7);
        if (c.writable)
        {
            EXPECT_EQ(storedValue("midiMap"), processor->ccMap.toString());
            juce::StringArray kept;
            kept.addTokens(expectedMap, ";", "");
            for (const auto& binding : kept)
                EXPECT_TRUE(storedValue("midiMap").contains(binding)) << binding;
            EXPECT_EQ(storedValue("tipsEnabled"), juce::String("0"));
            EXPECT_EQ(storedValue("nested"), juce::String("(missing)"));
        }
    }
}

TEST(SettingsFile, TheTipsSwitchWrittenByOneProcessKeepsTheBindingsAnotherProcessWrote)
{
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>(); // reads the file: no bindings

    // Another process (its own settings object on the same file) learns a controller.
    auto other = talvo::makeGlobalSettings();
    other->setValue(talvo::settingsKey::midiMap, "20:vcf_cutoff");
    ASSERT_TRUE(other->saveIfNeeded());

    EXPECT_TRUE(talvo::writeSetting(talvo::settingsKey::tipsEnabled, false));
    EXPECT_EQ(storedValue("midiMap"), juce::String("20:vcf_cutoff"));
    EXPECT_EQ(storedValue("tipsEnabled"), juce::String("0"));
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
