// The MIDI controller learn map on the real processor's parameters: which messages move
// which parameters, how a learn completes, the editor's operations, and the text form the
// settings file keeps.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "tests/support/Render.h"
#include "tests/support/Signal.h"

#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace
{

class CcMap : public ::testing::Test
{
protected:
    talvo::TalvoAudioProcessor processor;
    MidiCcMap& map = processor.ccMap;

    juce::AudioProcessorParameter* parameter(const char* identifier) { return processor.apvts.getParameter(identifier); }
    float value(const char* identifier) { return parameter(identifier)->getValue(); }
    float realValue(const char* identifier) { return processor.apvts.getRawParameterValue(identifier)->load(); }

    // Every controller's binding as "n:identifier" texts, independent of the map's own text form.
    std::vector<std::string> bindings()
    {
        std::vector<std::string> result;
        for (int n = 0; n < 128; ++n)
            if (auto* bound = map.parameterForController(n))
                result.push_back(std::to_string(n) + ":"
                                 + dynamic_cast<juce::AudioProcessorParameterWithID*>(bound)->paramID.toStdString());
        return result;
    }

    static juce::MidiBuffer buffer(std::initializer_list<std::vector<juce::uint8>> events)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& bytes : events)
            midi.addEvent(bytes.data(), (int)bytes.size(), position++);
        return midi;
    }
};

using Bytes = std::vector<juce::uint8>;

TEST_F(CcMap, AppliesControllerMessagesOnAnyChannelAndNothingElse)
{
    // vcf_reso starts at 0.2; controller 74 carries 127 in every message below (where the
    // message has a controller number and value at all).
    struct Case
    {
        const char* what;
        Bytes message;
        bool armed;           // vcf_reso armed for learning
        bool bound;           // controller 74 bound to vcf_reso before the message
        float resoAfter;      // normalised
        bool boundAfter;      // controller 74 holds vcf_reso afterwards
        bool armedAfter;
        bool changedFlag;
    };
    const Case cases[] = {
        { "controller, channel 1, bound", { 0xb0, 74, 127 }, false, true, 1.0f, true, false, false },
        { "controller, channel 10, bound", { 0xb9, 74, 127 }, false, true, 1.0f, true, false, false },
        { "controller, channel 16, bound", { 0xbf, 74, 127 }, false, true, 1.0f, true, false, false },
        { "controller, channel 10, unbound", { 0xb9, 74, 127 }, false, false, 0.2f, false, false, false },
        { "controller, channel 10, armed", { 0xb9, 74, 127 }, true, false, 1.0f, true, false, true },
        { "controller, channel 5, armed and already bound", { 0xb4, 74, 127 }, true, true, 1.0f, true, false, true },
        { "note-on, bound", { 0x90, 74, 127 }, false, true, 0.2f, true, false, false },
        { "note-on, armed", { 0x99, 74, 127 }, true, false, 0.2f, false, true, false },
        { "note-off, armed", { 0x80, 74, 127 }, true, false, 0.2f, false, true, false },
        { "key pressure, bound", { 0xa0, 74, 127 }, false, true, 0.2f, true, false, false },
        { "pitch wheel, bound", { 0xe0, 74, 127 }, false, true, 0.2f, true, false, false },
        { "pitch wheel, armed", { 0xe9, 74, 127 }, true, false, 0.2f, false, true, false },
        { "channel pressure, armed", { 0xd0, 127 }, true, false, 0.2f, false, true, false },
        { "program change, armed", { 0xc0, 74 }, true, false, 0.2f, false, true, false },
        { "system exclusive, armed", { 0xf0, 0x7d, 0x0b, 74, 127, 0xf7 }, true, false, 0.2f, false, true, false },
        { "truncated controller, armed", { 0xb0, 74 }, true, false, 0.2f, false, true, false },
        { "controller with a bad value byte, bound", { 0xb0, 74, 0xc8 }, false, true, 0.2f, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        map.clearAll();
        parameter("vcf_reso")->setValueNotifyingHost(0.2f);
        if (c.bound)
            map.fromString("74:vcf_reso");
        if (c.armed)
            map.armLearn("vcf_reso");
        map.takeMappingChanged();

        auto midi = buffer({ c.message, Bytes { 0x90, 60, 100 } });
        const auto before = midi.data;
        map.processMidi(midi);

        EXPECT_EQ(midi.data, before) << "the buffer reaches the engine untouched";
        EXPECT_NEAR(value("vcf_reso"), c.resoAfter, 1.0e-6f);
        EXPECT_EQ(map.parameterForController(74), c.boundAfter ? parameter("vcf_reso") : nullptr);
        EXPECT_EQ(map.mappingCount(), c.boundAfter ? 1 : 0);
        EXPECT_EQ(map.learningParamId(), juce::String(c.armedAfter ? "vcf_reso" : ""));
        EXPECT_EQ(map.takeMappingChanged(), c.changedFlag);
        EXPECT_FALSE(map.takeMappingChanged()) << "the flag is taken once";
    }
}

TEST_F(CcMap, TheMessageThatCompletesALearnAlsoSetsTheParameterAndLaterMessagesFollow)
{
    map.armLearn("vcf_reso");
    auto midi = buffer({ { 0xb9, 74, 0 }, { 0xb9, 74, 127 }, { 0xb2, 74, 0 } });
    map.processMidi(midi);

    EXPECT_EQ(map.toString(), juce::String("74:vcf_reso"));
    EXPECT_EQ(value("vcf_reso"), 0.0f) << "the last of three messages in the block wins";
    EXPECT_TRUE(map.takeMappingChanged());

    // The learn took only the first message: other controllers stay unbound.
    auto other = buffer({ { 0xb0, 71, 127 } });
    map.processMidi(other);
    EXPECT_EQ(bindings(), std::vector<std::string>{ "74:vcf_reso" });
}

TEST_F(CcMap, ControllerValuesLandOnTheParametersNormalisedScale)
{
    struct Case { const char* identifier; int value; float expected; float tolerance; };
    const Case cases[] = {
        { "vcf_cutoff", 0, 20.0f, 0.0f },
        { "vcf_cutoff", 127, 20000.0f, 0.0f },
        { "vcf_cutoff", 64, 2054.8f, 1.0f },  // the skewed range gives the low end most travel
        { "vcf_reso", 127, 1.0f, 0.0f },
        { "vco1_eg_amt", 0, -1.0f, 0.0f },
        { "vco1_eg_amt", 127, 1.0f, 0.0f },
        { "vco_hard_sync", 63, 0.0f, 0.0f },  // a switch: the lower half is off
        { "vco_hard_sync", 64, 1.0f, 0.0f },
        { "vcf_mode", 63, 0.0f, 0.0f },       // a two-way choice: LP, then HP
        { "vcf_mode", 64, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.identifier) + " " + juce::String(c.value));
        map.fromString(juce::String("1:") + c.identifier);
        auto midi = buffer({ { 0xb0, 1, (juce::uint8)c.value } });
        map.processMidi(midi);
        EXPECT_NEAR(realValue(c.identifier), c.expected, c.tolerance);
    }
}

TEST_F(CcMap, RelearningMovesTheBindingAndLearningAnOccupiedControllerReplacesItsParameter)
{
    // vcf_reso bound to 71 learns 74: only 74 holds it.
    map.fromString("71:vcf_reso;20:vcf_cutoff");
    map.armLearn("vcf_reso");
    auto moveTo74 = buffer({ { 0xb0, 74, 100 } });
    map.processMidi(moveTo74);
    EXPECT_EQ(bindings(), (std::vector<std::string>{ "20:vcf_cutoff", "74:vcf_reso" }));
    EXPECT_EQ(map.ccForParameter("vcf_reso"), 74);

    // 20 held vcf_cutoff; learning vcf_reso on it leaves vcf_cutoff unbound.
    map.armLearn("vcf_reso");
    auto moveTo20 = buffer({ { 0xb0, 20, 100 } });
    map.processMidi(moveTo20);
    EXPECT_EQ(bindings(), std::vector<std::string>{ "20:vcf_reso" });
    EXPECT_EQ(map.ccForParameter("vcf_cutoff"), -1);

    // A later message of 71 or 74 moves nothing any more.
    parameter("vcf_cutoff")->setValueNotifyingHost(0.5f);
    const float cutoff = value("vcf_cutoff");
    auto old = buffer({ { 0xb0, 71, 0 }, { 0xb0, 74, 0 } });
    map.processMidi(old);
    EXPECT_EQ(value("vcf_cutoff"), cutoff);
    EXPECT_NEAR(value("vcf_reso"), 100.0f / 127.0f, 0.01f);
}

TEST_F(CcMap, TheEditorsOperationsArmCancelClearAndReport)
{
    const MidiCcMap fresh;
    EXPECT_EQ(fresh.mappingCount(), 0);
    EXPECT_EQ(fresh.learning.load(), nullptr);
    EXPECT_EQ(fresh.findParameter("vcf_cutoff"), nullptr) << "no parameter list before init";

    EXPECT_EQ(map.mappingCount(), 0);
    EXPECT_EQ(map.toString(), juce::String());
    EXPECT_EQ(map.ccForParameter("vcf_cutoff"), -1);
    EXPECT_EQ(map.ccForParameter("no_such_parameter"), -1);
    EXPECT_EQ(map.findParameter(""), nullptr);
    EXPECT_EQ(map.findParameter("VCF_CUTOFF"), nullptr);
    EXPECT_EQ(map.findParameter("vcf_cutoff"), parameter("vcf_cutoff"));

    // Arming replaces; an unknown identifier or a cancel disarms.
    map.armLearn("vcf_cutoff");
    map.armLearn("vcf_reso");
    EXPECT_EQ(map.learningParamId(), juce::String("vcf_reso"));
    map.armLearn("no_such_parameter");
    EXPECT_EQ(map.learningParamId(), juce::String());
    map.armLearn("vcf_reso");
    map.cancelLearn();
    EXPECT_EQ(map.learning.load(), nullptr);

    // Clearing one parameter leaves the others and an armed learn alone.
    map.fromString("1:vcf_cutoff;74:vcf_reso;120:morph");
    map.armLearn("vco1_freq");
    map.clearParameter("vcf_reso");
    map.clearParameter("no_such_parameter");
    EXPECT_EQ(map.toString(), juce::String("1:vcf_cutoff;120:morph"));
    EXPECT_EQ(map.ccForParameter("morph"), 120);
    EXPECT_EQ(map.mappingCount(), 2);
    EXPECT_EQ(map.learningParamId(), juce::String("vco1_freq"));

    // Clearing all empties every slot and disarms.
    map.clearAll();
    EXPECT_EQ(map.mappingCount(), 0);
    EXPECT_EQ(map.learningParamId(), juce::String());
}

TEST_F(CcMap, TheTextFormRoundTripsInAscendingControllerOrder)
{
    map.fromString("74:vcf_cutoff;71:vcf_reso");
    EXPECT_EQ(map.toString(), juce::String("71:vcf_reso;74:vcf_cutoff"));

    // Every parameter on its own controller, the channel-mode numbers included.
    juce::StringArray entries;
    const auto& all = processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
        entries.add(juce::String(127 - i) + ":"
                    + dynamic_cast<juce::AudioProcessorParameterWithID*>(all[i])->paramID);
    map.fromString(entries.joinIntoString(";"));
    EXPECT_EQ(map.mappingCount(), 75);
    const auto text = map.toString();

    auto other = std::make_unique<talvo::TalvoAudioProcessor>();
    other->ccMap.fromString(text);
    EXPECT_EQ(other->ccMap.toString(), text);
    EXPECT_EQ(other->ccMap.ccForParameter("vco1_freq"), 127);
    EXPECT_EQ(other->ccMap.ccForParameter("morph"), 53);
}

TEST_F(CcMap, MalformedTextKeepsWhatCanBeReadAndSkipsTheRest)
{
    struct Case { const char* text; const char* bound; };
    const Case cases[] = {
        { "", "" },
        { "74:vcf_cutoff;75:vcf_cutoff", "75:vcf_cutoff" },           // a later token wins
        { "74:vcf_cutoff;74:vcf_reso", "74:vcf_reso" },
        { ";;74:vcf_reso;;", "74:vcf_reso" },
        { "128:vcf_reso", "" },
        { "-1:vcf_reso", "" },
        { "74:VCF_RESO", "" },                                        // identifiers are case-sensitive
        { "74:nothing", "" },
        { " 12:vcf_reso", "12:vcf_reso" },
        { "\t12:vcf_reso", "12:vcf_reso" },
        { "+12:vcf_reso", "12:vcf_reso" },
        { "12abc:vcf_reso", "12:vcf_reso" },
        { "x:vcf_reso", "0:vcf_reso" },                                // no digits read as 0
        { ":vcf_reso", "0:vcf_reso" },
        { "74", "" },
        { "74:", "" },
        { "74:vcf_reso:extra", "" },
        { "4294967370:vcf_reso", "" },                                 // 2^32 + 74 must not wrap to 74
        { "-4294967222:vcf_reso", "" },
        { "99999999999999999999999:vcf_reso", "" },
        { "garbage", "" },
        { "1:vcf_cutoff;junk;;2:vcf_reso;300:vco1_freq;3:", "1:vcf_cutoff;2:vcf_reso" },
    };
    for (const auto& c : cases)
    {
        map.fromString("5:vco1_freq"); // replaced by every text
        map.armLearn("vco1_freq");
        map.fromString(c.text);
        EXPECT_EQ(map.toString(), juce::String(c.bound)) << '"' << c.text << '"';
        EXPECT_EQ(map.learningParamId(), juce::String()) << '"' << c.text << '"';
    }
}

TEST_F(CcMap, RandomTextNeverBreaksTheOneControllerPerParameterRule)
{
    const char alphabet[] = "0123456789::;;;-+ xvcf_reso_cutoffmorph";
    std::mt19937 random(17);
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    std::uniform_int_distribution<int> length(0, 40);
    const juce::StringArray seeds { "74:vcf_reso", "1:vcf_cutoff", "120:morph" };

    for (int round = 0; round < 2000; ++round)
    {
        juce::String text;
        for (int i = length(random); i > 0; --i)
            text += juce::String::charToString((juce::juce_wchar)alphabet[pick(random)]);
        text += ";" + seeds[round % seeds.size()] + ";" + text;

        map.fromString(text);
        std::set<juce::AudioProcessorParameter*> seen;
        for (int n = 0; n < 128; ++n)
        {
            if (auto* bound = map.parameterForController(n))
            {
                EXPECT_TRUE(seen.insert(bound).second) << text;
            }
        }

        const auto written = map.toString();
        map.fromString(written);
        EXPECT_EQ(map.toString(), written) << text;
    }
}

// Clearing a parameter's binding on the message thread while the audio thread completes a learn
// into the same controller: the learn always stays. Each round starts both at once; the message
// thread waits a little longer each round, so over the rounds the two meet at every point of
// the audio thread's work.
TEST_F(CcMap, ClearingABindingNeverErasesALearnCompletedIntoTheSameControllerAtTheSameMoment)
{
    auto* reso = parameter("vcf_reso");
    const auto learnMessage = buffer({ Bytes{ 0xb0, 5, 100 } });

    constexpr int rounds = 90000;
    std::atomic<int> round{ -1 }, audioDone{ -1 };
    std::thread audio([&] {
        for (int r = 0; r < rounds; ++r)
        {
            while (round.load() < r) {}
            map.processMidi(learnMessage);
            audioDone.store(r);
        }
    });

    int lost = 0;
    for (int r = 0; r < rounds; ++r)
    {
        map.fromString("5:vcf_cutoff");
        map.armLearn("vcf_reso");
        const int pause = r % 3000;
        round.store(r);
        for (volatile int i = 0; i < pause; ++i) {}
        map.clearParameter("vcf_cutoff");
        while (audioDone.load() < r) {}
        lost += map.parameterForController(5) != reso ? 1 : 0;
    }
    audio.join();
    EXPECT_EQ(lost, 0) << "learns erased out of " << rounds;
}

TEST_F(CcMap, TheProcessorAppliesTheMapBeforeTheEngineAndPassesEveryMessageOn)
{
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    map.fromString("74:vcf_reso");
    parameter("vcf_cutoff")->setValueNotifyingHost(0.5f);
    const float cutoff = value("vcf_cutoff");

    juce::AudioBuffer<float> audio(2, 256);
    auto midi = buffer({ { 0xb9, 74, 0 }, { 0xb0, 71, 127 }, { 0x90, 60, 100 } });
    processor.processBlock(audio, midi);

    EXPECT_EQ(value("vcf_reso"), 0.0f);
    EXPECT_EQ(value("vcf_cutoff"), cutoff) << "an unbound controller changes nothing";
    EXPECT_EQ(midi.getNumEvents(), 3);
}

TEST(CcMapOnTheProcessor, ChannelModeMessagesPassALearnByWhileTheEngineStillHearsThem)
{
    using namespace talvo::test;

    // An earlier session bound two channel-mode controllers: such bindings keep loading and
    // keep moving their parameters.
    {
        auto earlier = talvo::makeGlobalSettings();
        earlier->setValue(talvo::settingsKey::midiMap, "121:seq_swing;127:vco_fm_amt");
        ASSERT_TRUE(earlier->saveIfNeeded());
    }
    auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
    MidiCcMap& map = processor->ccMap;
    ASSERT_EQ(map.toString(), juce::String("121:seq_swing;127:vco_fm_amt"));
    auto* reso = processor->apvts.getParameter("vcf_reso");

    constexpr double rate = 48000.0;
    processor->setPlayConfigDetails(0, 2, rate, 256);
    processor->prepareToPlay(rate, 256);
    ScopedFlushDenormals flush;
    setReal(*processor, "vca_eg_dec", 2000.0f); // the note rings on unless something stops it
    setReal(*processor, "vcf_reso", 0.3f);
    const float resoBefore = reso->getValue();

    // Armed once: each controller below, sent as a host sends it while a note rings (on
    // channel 3, value 0), must leave the learn armed for the controller the user moves.
    map.armLearn("vcf_reso");
    map.takeMappingChanged();

    struct Case
    {
        int controller;
        bool stopsTheVoice;         // all sound off and all notes off
        const char* boundParameter; // bound by the settings file
    };
    const Case cases[] = {
        { 120, true, nullptr },  { 121, false, "seq_swing" }, { 122, false, nullptr },
        { 123, true, nullptr },  { 124, false, nullptr },     { 125, false, nullptr },
        { 126, false, nullptr }, { 127, false, "vco_fm_amt" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.controller);
        setReal(*processor, "seq_swing", 0.5f);
        setReal(*processor, "vco_fm_amt", 0.5f);
        processor->reset();

        const long stopAt = 4800;
        const auto out = render(*processor, 14400,
                                { { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)127) },
                                  { stopAt, juce::MidiMessage::controllerEvent(3, c.controller, 0) } },
                                fixedBlocks(256));

        EXPECT_EQ(map.learningParamId(), juce::String("vcf_reso"));
        EXPECT_FALSE(map.takeMappingChanged());
        EXPECT_EQ(map.toString(), juce::String("121:seq_swing;127:vco_fm_amt"));
        EXPECT_EQ(reso->getValue(), resoBefore);
        if (c.boundParameter != nullptr)
        {
            EXPECT_EQ(processor->apvts.getParameter(c.boundParameter)->getValue(), 0.0f);
        }

        // The engine reacts to all sound off and all notes off as it always did: the voice
        // fades within 5 ms and is 40 dB down and more 40 ms later, while every other
        // controller leaves it ringing.
        const float before = peak(out.left.data() + 2400, 2400);
        ASSERT_GT(before, 0.05f);
        const long after = stopAt + 240 + (long)processor->getLatencySamples() + 48 + 1920;
        const float rest = peak(out.left.data() + after, (size_t)(14400 - after));
        if (c.stopsTheVoice)
        {
            EXPECT_LT(rest, before * 0.01f);
        }
        else
        {
            EXPECT_GT(rest, before * 0.3f);
        }
    }

    // A real controller after them completes the learn, and its message sets the parameter.
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 74, 127), 10);
    processor->processBlock(audio, midi);
    EXPECT_EQ(map.learningParamId(), juce::String());
    EXPECT_TRUE(map.takeMappingChanged());
    EXPECT_EQ(map.toString(), juce::String("74:vcf_reso;121:seq_swing;127:vco_fm_amt"));
    EXPECT_EQ(reso->getValue(), 1.0f);
}

} // namespace
