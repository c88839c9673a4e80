// While the voice is silent the engine skips its oscillators' waveforms, filter and amplifier,
// and catches the filter up when the voice is heard again. The output must be what rendering
// every voice sample gives: each case is rendered twice through the real processor, once with
// the skipping switched off (the reference) and once with it on, with the same blocks, notes,
// transport and parameter moves, and the two outputs are compared sample by sample.
//
// Every factory preset, after silences from 10 ms to 10 s, with a MIDI note at the start of a
// block, a MIDI note in the middle of one and a sequencer step, is the same bit for bit. A
// seeded sweep of random patches, with parameters moved, all-sound-off sent and the
// transport started during the silence, stays within -110 dBFS of the reference.

#include <gtest/gtest.h>

#include "tests/support/Render.h"
#include "tests/support/Signal.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace talvo::test;
using talvo::TalvoAudioProcessor;

constexpr int maximumBlock = 512;
constexpr double bpm = 120.0;
constexpr long tailSamples = 12000; // rendered after the trigger: the note's onset and more

enum class Trigger
{
    midiAtBlockStart, // a note-on at sample 0 of a block
    midiInBlock,      // a note-on in the middle of a block, far from its start
    sequencerStep,    // the transport starts just before a step, which falls inside a block
};

const char* triggerName(Trigger trigger)
{
    switch (trigger)
    {
    case Trigger::midiAtBlockStart: return "MidiNoteAtBlockStart";
    case Trigger::midiInBlock: return "MidiNoteInBlock";
    case Trigger::sequencerStep: return "SequencerStep";
    }
    return "";
}

// A parameter set to a real value before the block that starts at the given sample.
struct Move
{
    long sample;
    std::string id;
    float value;
};

struct Case
{
    std::function<void(TalvoAudioProcessor&)> patch; // on a fresh processor, before prepare
    bool noteFirst = true;    // a note sounds and dies away before the silence
    double silenceSeconds = 0.1; // from the moment both envelopes rest to the trigger
    Trigger trigger = Trigger::midiAtBlockStart;
    std::vector<std::pair<double, std::pair<std::string, float>>> moves; // at a share of the silence
    double allSoundOffAt = -1.0; // a share of the silence, or none
    double rate = 48000.0;
};

// One host block as the reference played it, so that the other processor gets the same.
struct Block
{
    int size = 0;
    juce::MidiBuffer midi;
    bool playing = false;
    double ppq = 0.0;
    std::vector<std::pair<std::string, float>> moves; // before the block
};

struct Rendered
{
    std::vector<float> left, right;
    std::int64_t skippedFrames = 0; // host samples whose voice the engine skipped
};

std::unique_ptr<TalvoAudioProcessor> makeProcessor(const Case& c, bool skipping)
{
    auto processor = std::make_unique<TalvoAudioProcessor>();
    if (c.patch)
        c.patch(*processor);
    processor->engine.skipSilentVoice = skipping;
    processor->setPlayConfigDetails(0, 2, c.rate, maximumBlock);
    processor->prepareToPlay(c.rate, maximumBlock);
    return processor;
}

void play(TalvoAudioProcessor& processor, Block& block, Rendered& out, FakePlayHead& head)
{
    for (const auto& [id, value] : block.moves)
        setReal(processor, id.c_str(), value);
    head.playing = block.playing;
    head.ppq = block.ppq;
    juce::AudioBuffer<float> buffer(2, block.size);
    buffer.clear();
    juce::MidiBuffer midi(block.midi);
    processor.processBlock(buffer, midi);
    out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block.size);
    out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block.size);
}

// Renders the case with the skipping off, deciding the blocks as it goes (the silence is timed
// from when the reference's envelopes rest), and returns them with the output and the sample
// of the trigger.
std::vector<Block> renderReference(const Case& c, Rendered& out, long& triggerSample)
{
    const auto processor = makeProcessor(c, false);
    auto& engine = processor->engine;
    FakePlayHead head;
    head.bpm = bpm;
    processor->setPlayHead(&head);
    ScopedFlushDenormals flush;

    // Block sizes that move where the blocks begin.
    constexpr int sizes[] = { 512, 128, 333, 64, 500, 7 };
    std::vector<Block> blocks;
    long done = 0;
    auto next = [&](int size) -> Block& {
        Block block;
        block.size = size;
        blocks.push_back(block);
        return blocks.back();
    };
    auto playLast = [&] {
        play(*processor, blocks.back(), out, head);
        done += blocks.back().size;
    };

    if (c.noteFirst)
    {
        next(512).midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 200);
        playLast();
    }
    const double rate = c.rate;
    const long longest = (long)(20.0 * rate);
    while ((engine.vcaEnvelope.stage != AdEnvelope::idle || engine.vcfEnvelope.stage != AdEnvelope::idle)
           && done < longest)
    {
        next(sizes[blocks.size() % std::size(sizes)]);
        playLast();
    }

    const long silenceStart = done;
    const long silence = std::max(1L, (long)std::lround(c.silenceSeconds * rate));
    const long triggerAt = silenceStart + silence;
    const int triggerOffset = c.trigger == Trigger::midiAtBlockStart ? 0 : 301;
    const long lastBlockStart = triggerAt - triggerOffset;
    triggerSample = triggerAt;

    std::vector<Move> moves;
    for (const auto& [share, move] : c.moves)
        moves.push_back({ silenceStart + (long)(share * (double)silence), move.first, move.second });
    const long allSoundOff = c.allSoundOffAt >= 0.0 ? silenceStart + (long)(c.allSoundOffAt * (double)silence) : -1;

    while (done < lastBlockStart)
    {
        const int size = (int)std::min<long>(sizes[blocks.size() % std::size(sizes)], lastBlockStart - done);
        auto& block = next(size);
        for (const auto& move : moves)
            if (move.sample >= done && move.sample < done + size)
                block.moves.emplace_back(move.id, move.value);
        if (allSoundOff >= done && allSoundOff < done + size)
            block.midi.addEvent(juce::MidiMessage::allSoundOff(1), (int)(allSoundOff - done));
        playLast();
    }

    // The trigger's block, then the tail.
    auto& block = next(maximumBlock);
    if (c.trigger == Trigger::sequencerStep)
    {
        // A step starts at the trigger: the transport runs from this block on, from just before it.
        const double stepBeats = rateToBeats(engine.sequencer.rateIndex);
        block.playing = true;
        block.ppq = 32.0 * stepBeats - triggerOffset * bpm / (60.0 * rate);
    }
    else
    {
        block.midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)110), triggerOffset);
    }
    playLast();
    const bool playing = blocks.back().playing;
    double ppq = blocks.back().ppq;
    while (done < triggerAt + tailSamples)
    {
        ppq += blocks.back().size * bpm / (60.0 * rate);
        auto& tail = next(sizes[blocks.size() % std::size(sizes)]);
        tail.playing = playing;
        tail.ppq = playing ? ppq : 0.0;
        playLast();
    }
    processor->setPlayHead(nullptr);
    return blocks;
}

Rendered renderWithSkipping(const Case& c, std::vector<Block>& blocks)
{
    const auto processor = makeProcessor(c, true);
    FakePlayHead head;
    head.bpm = bpm;
    processor->setPlayHead(&head);
    ScopedFlushDenormals flush;
    Rendered out;
    for (auto& block : blocks)
        play(*processor, block, out, head);
    processor->setPlayHead(nullptr);
    out.skippedFrames = processor->engine.getSkippedSilentFrames();
    return out;
}

struct Comparison
{
    long differing = 0;    // samples of either channel that differ in any bit
    long firstDifference = -1;
    float largest = 0.0f;  // the largest difference
    float loudest = 0.0f;  // the reference's peak from the trigger on
    std::int64_t skippedFrames = 0;

    double largestDbfs() const { return 20.0 * std::log10(std::max(largest, 1.0e-30f)); }
};

Comparison compare(const Case& c)
{
    Rendered reference;
    long triggerSample = 0;
    auto blocks = renderReference(c, reference, triggerSample);
    const auto skipped = renderWithSkipping(c, blocks);

    Comparison result;
    result.skippedFrames = skipped.skippedFrames;
    const auto after = (size_t)triggerSample;
    result.loudest = std::max(peak(reference.left.data() + after, reference.left.size() - after),
                              peak(reference.right.data() + after, reference.right.size() - after));
    for (size_t i = 0; i < reference.left.size(); ++i)
    {
        const float difference = std::max(std::abs(skipped.left[i] - reference.left[i]),
                                           std::abs(skipped.right[i] - reference.right[i]));
        const bool same = std::memcmp(&skipped.left[i], &reference.left[i], sizeof(float)) == 0
                          && std::memcmp(&skipped.right[i], &reference.right[i], sizeof(float)) == 0;
        if (!same)
        {
            if (result.differing++ == 0)
                result.firstDifference = (long)i;
        }
        result.largest = std::max(result.largest, difference);
    }
    return result;
}

TEST(SilentVoice, TheDefaultPatchSkipsNearlyAllOfASilence)
{
    Case c;
    c.noteFirst = true;
    c.silenceSeconds = 1.0;
    const auto result = compare(c);
    EXPECT_EQ(result.differing, 0);
    // All but the frames that settle the silence and the catch-up's own.
    EXPECT_GT(result.skippedFrames, (std::int64_t)(0.95 * c.rate));
}

// ---------------------------------------------------------------------------------------------
// Every factory preset, bit for bit.

struct PresetCase
{
    int preset;
    double silenceSeconds;
    Trigger trigger;
    bool noteFirst;
};

void loadPresetWithEveryStepHeard(TalvoAudioProcessor& processor, int preset)
{
    talvo::presets::PresetManager manager(processor.apvts, processor.morphState);
    manager.loadPreset(preset);
    // Every step sounds, so every trigger is heard, whichever step it lands on.
    for (int step = 1; step <= 8; ++step)
        setReal(processor, ("seq_vel_" + std::to_string(step)).c_str(), 1.0f);
}

class FactoryPresetAfterSilence : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(FactoryPresetAfterSilence, SoundsTheSameBitForBitAsRenderingEverySample)
{
    const auto& p = GetParam();
    Case c;
    c.patch = [p](TalvoAudioProcessor& processor) { loadPresetWithEveryStepHeard(processor, p.preset); };
    c.noteFirst = p.noteFirst;
    c.silenceSeconds = p.silenceSeconds;
    c.trigger = p.trigger;

    const auto result = compare(c);
    EXPECT_GT(result.loudest, 0.01f) << "the trigger sounds nothing to compare";
    RecordProperty("largest_difference_dBFS", std::to_string(result.largestDbfs()));
    RecordProperty("skipped_frames", std::to_string(result.skippedFrames));
    EXPECT_EQ(result.differing, 0) << "first at sample " << result.firstDifference << ", largest difference "
                                   << result.largestDbfs() << " dBFS";
}

std::vector<PresetCase> presetCases()
{
    std::vector<PresetCase> cases;
    const int presets = (int)talvo::presets::getFactoryPresets().size();
    for (int preset = 0; preset < presets; ++preset)
    {
        cases.push_back({ preset, 0.01, Trigger::midiAtBlockStart, true });
        cases.push_back({ preset, 0.1, Trigger::sequencerStep, true });
        cases.push_back({ preset, 0.4, Trigger::midiInBlock, false });
        cases.push_back({ preset, 1.0, Trigger::midiAtBlockStart, true });
        cases.push_back({ preset, 1.0, Trigger::sequencerStep, false });
    }
    // Long silences cost render time: a few of them, on presets that skip.
    cases.push_back({ 0, 10.0, Trigger::midiInBlock, true });
    cases.push_back({ 5, 10.0, Trigger::sequencerStep, true });
    cases.push_back({ 14, 10.0, Trigger::midiAtBlockStart, false });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, FactoryPresetAfterSilence, ::testing::ValuesIn(presetCases()),
                         [](const ::testing::TestParamInfo<PresetCase>& testCase) {
                             const auto& p = testCase.param;
                             return "Preset" + std::to_string(p.preset) + "_"
                                    + std::to_string((int)std::lround(p.silenceSeconds * 1000.0)) + "ms_"
                                    + triggerName(p.trigger) + (p.noteFirst ? "_AfterANote" : "_FromTheStart");
                         });

// ---------------------------------------------------------------------------------------------
// Which factory presets skip their silence, at each rate, and why the others cannot: a table,
// so that the skipping can neither fall silent nor spread unnoticed. Each case is also compared
// bit for bit with the voice rendered whole.

enum class Silence
{
    skipped,        // skipped nearly whole
    selfOscillates, // the filter can ring on by itself, and never forgets its past
    windowTooLong,  // the window its filter takes to forget exceeds the longest catch-up
    heard,          // the modulation opens the amplifier during the silence
};

struct PresetSilence
{
    Silence at44100, at48000, at96000;
};

constexpr Silence S = Silence::skipped, O = Silence::selfOscillates, W = Silence::windowTooLong,
                  H = Silence::heard;

// With every step at full velocity (as the cases here play them). The windows are those of
// LadderFilter::memorySamples; at 96 kHz a window of the same length takes twice the
// oversampled samples, so fewer fit within the longest catch-up.
const PresetSilence presetSilence[] = {
    { S, S, W }, // Init: 35 ms
    { S, S, W }, // Deep Kick: 36 ms, a low triangle driven into the feedback's saturation
    { W, W, W }, // Metal Snare: 98 ms, noise through a resonant filter
    { S, S, W }, // Rim Tick: 22 ms
    { S, S, W }, // Zap Tom: 34 ms
    { S, S, S }, // Sync Lead: 20 ms
    { S, S, S }, // FM Bell: 20 ms
    { O, O, O }, // Self Osc Sine
    { W, W, W }, // Noise Sweep: 534 ms, noise through a low, resonant filter
    { W, W, W }, // Sub Rumble: VCO 1 sweeps the cutoff down to 10 Hz
    { W, W, W }, // Acid Line: 60 ms, a resonant saw, though driven into the saturation
    { W, W, W }, // Broken Machine: 85 ms; VCO 2 and the noise may cancel VCO 1
    { S, S, W }, // Techno Thump: 35 ms
    { S, S, W }, // Rolling Toms: 36 ms, a triangle driven into the saturation
    { S, S, S }, // Closed Hats: 20 ms
    { W, W, W }, // Clap Stack: 138 ms, noise through a resonant filter
    { S, S, W }, // Industrial Clank: 40 ms; VCO 2 moves the FM depth, replayed
    { S, S, W }, // Dub Blip: 30 ms, a resonant triangle driven into the saturation
    { H, H, H }, // Machine Hum: VCO 1 opens the amplifier through "VCA CV"
    { O, O, O }, // Ghost Snare: the velocity raises the resonance to oscillation
};

struct CoverageCase
{
    int preset;
    double rate;
    Silence expected;
};

class FactoryPresetSilence : public ::testing::TestWithParam<CoverageCase>
{
};

TEST_P(FactoryPresetSilence, IsSkippedWhereItsFilterForgetsWithinTheLongestCatchUp)
{
    const auto& p = GetParam();
    Case c;
    c.patch = [p](TalvoAudioProcessor& processor) { loadPresetWithEveryStepHeard(processor, p.preset); };
    c.silenceSeconds = 1.0;
    c.trigger = Trigger::midiInBlock;
    c.rate = p.rate;

    const auto result = compare(c);
    EXPECT_EQ(result.differing, 0) << "first at sample " << result.firstDifference << ", largest difference "
                                   << result.largestDbfs() << " dBFS";
    // Skipped frames of the silence (and of the note's own end, for short sounds).
    const double share = (double)result.skippedFrames / (c.silenceSeconds * c.rate);
    RecordProperty("skipped_share", std::to_string(share));
    if (p.expected == Silence::skipped)
        EXPECT_GT(share, 0.95);
    else
        EXPECT_EQ(result.skippedFrames, 0);
}

std::vector<CoverageCase> coverageCases()
{
    std::vector<CoverageCase> cases;
    for (int preset = 0; preset < (int)std::size(presetSilence); ++preset)
    {
        const auto& row = presetSilence[preset];
        cases.push_back({ preset, 44100.0, row.at44100 });
        cases.push_back({ preset, 48000.0, row.at48000 });
        cases.push_back({ preset, 96000.0, row.at96000 });
    }
    return cases;
}

const char* silenceName(Silence silence)
{
    switch (silence)
    {
    case Silence::skipped: return "Skipped";
    case Silence::selfOscillates: return "RenderedAsItSelfOscillates";
    case Silence::windowTooLong: return "RenderedAsItsWindowIsTooLong";
    case Silence::heard: return "RenderedAsItIsHeard";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(EveryPresetAndRate, FactoryPresetSilence, ::testing::ValuesIn(coverageCases()),
                         [](const ::testing::TestParamInfo<CoverageCase>& testCase) {
                             const auto& p = testCase.param;
                             return "Preset" + std::to_string(p.preset) + "_"
                                    + std::to_string((int)std::lround(p.rate)) + "Hz_" + silenceName(p.expected);
                         });

TEST(SilentVoice, TheSilenceTableCoversEveryFactoryPreset)
{
    EXPECT_EQ(std::size(presetSilence), talvo::presets::getFactoryPresets().size());
}

// ---------------------------------------------------------------------------------------------
// A seeded sweep of random patches at 44.1, 48 and 96 kHz, with the silence disturbed.

// A value for a parameter in its own units, drawn over its range (choices among their entries).
struct RandomParameter
{
    const char* id;
    float lo, hi;
    bool choice = false;
    bool logarithmic = false;
};

const RandomParameter randomParameters[] = {
    { "vco1_freq", 5.0f, 5000.0f, false, true },
    { "vco1_wave", 0, 3, true },
    { "vco1_eg_amt", -1, 1 },
    { "sub_shape", 0, 1, true },
    { "vco2_freq", 5.0f, 5000.0f, false, true },
    { "vco2_wave", 0, 3, true },
    { "vco2_eg_amt", -1, 1 },
    { "vco_hard_sync", 0, 1, true },
    { "vco_fm_amt", 0, 1 },
    { "vco_fm_dir", 0, 1, true },
    { "mix_vco1", 0, 1 },
    { "mix_vco2", 0, 1 },
    { "mix_noise", 0, 1 },
    { "mix_sub", 0, 1 },
    { "vcf_cutoff", 20.0f, 20000.0f, false, true },
    { "vcf_reso", 0, 1 },
    { "vcf_mode", 0, 1, true },
    { "vcf_eg_amt", -1, 1 },
    { "vcf_drive", 0, 1 },
    { "vcf_eg_dec", 2.0f, 3000.0f, false, true },
    { "vca_eg_dec", 2.0f, 1500.0f, false, true },
    { "vca_vel_depth", 0, 1 },
    { "out_gain", -24, 12 },
    { "out_width", 0, 1 },
    { "mod1_src", 0, 10, true },
    { "mod1_dst", 0, 14, true },
    { "mod1_amt", -1, 1 },
    { "mod2_src", 0, 10, true },
    { "mod2_dst", 0, 14, true },
    { "mod2_amt", -1, 1 },
};

float draw(const RandomParameter& parameter, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (parameter.choice)
        return (float)std::uniform_int_distribution<int>((int)parameter.lo, (int)parameter.hi)(random);
    if (parameter.logarithmic)
        return parameter.lo * std::pow(parameter.hi / parameter.lo, unit(random));
    return parameter.lo + (parameter.hi - parameter.lo) * unit(random);
}

TEST(SilentVoice, RandomPatchesWithTheSilenceDisturbedStayWithinMinus110dBFSOfRenderingEverySample)
{
    const float limit = std::pow(10.0f, -110.0f / 20.0f);
    constexpr int patches = 48;
    int identical = 0, skipping = 0;
    double worst = -300.0;
    for (int patch = 0; patch < patches; ++patch)
    {
        std::mt19937 random(1000u + (unsigned)patch);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<std::pair<std::string, float>> values;
        for (const auto& parameter : randomParameters)
            if (unit(random) < 0.6f)
                values.emplace_back(parameter.id, draw(parameter, random));

        Case c;
        c.patch = [values](TalvoAudioProcessor& processor) {
            for (const auto& [id, value] : values)
                setReal(processor, id.c_str(), value);
            for (int step = 1; step <= 8; ++step)
                setReal(processor, ("seq_vel_" + std::to_string(step)).c_str(), 1.0f);
        };
        c.rate = patch % 3 == 0 ? 96000.0 : (patch % 3 == 1 ? 48000.0 : 44100.0);
        c.noteFirst = unit(random) < 0.7f;
        c.silenceSeconds = 0.01 * std::pow(100.0, (double)unit(random));
        c.trigger = (Trigger)std::uniform_int_distribution<int>(0, 2)(random);
        const int moves = std::uniform_int_distribution<int>(0, 3)(random);
        for (int m = 0; m < moves; ++m)
        {
            const auto which = std::uniform_int_distribution<size_t>(0, std::size(randomParameters) - 1)(random);
            const auto& parameter = randomParameters[which];
            c.moves.push_back({ (double)unit(random), { parameter.id, draw(parameter, random) } });
        }
        if (unit(random) < 0.25f)
            c.allSoundOffAt = (double)unit(random);

        const auto result = compare(c);
        SCOPED_TRACE("patch " + std::to_string(patch));
        EXPECT_LT(result.largest, limit) << "first difference at sample " << result.firstDifference << ", largest "
                                         << result.largestDbfs() << " dBFS";
        identical += result.differing == 0 ? 1 : 0;
        skipping += result.skippedFrames > 0 ? 1 : 0;
        if (result.differing > 0)
            worst = std::max(worst, result.largestDbfs());
    }
    // The sweep must reach the skipping, or it compares nothing.
    EXPECT_GE(skipping, patches / 4);
    RecordProperty("bit_identical_patches", std::to_string(identical) + " of " + std::to_string(patches));
    RecordProperty("patches_that_skipped", std::to_string(skipping));
    RecordProperty("largest_difference_dBFS", std::to_string(worst));
    std::printf("%d of %d patches bit for bit, %d skipped some of their silence, largest difference %.1f dBFS\n",
                identical, patches, skipping, worst);
}

} // namespace
