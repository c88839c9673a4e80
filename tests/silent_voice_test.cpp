// While the voice is silent the engine skips its oscillators' waveforms, filter and amplifier,
// and brings the filter up to date before the voice is heard again. The output must sound as
// rendering every voice sample does: each case is rendered twice through the real processor,
// once with the skipping switched off (the reference) and once with it on, with the same
// blocks, notes, transport and parameter moves, and the two outputs are compared sample by
// sample: they must stay within -110 dBFS of each other.
//
// The cases: every factory preset after silences from 10 ms to 10 s, with a MIDI note at the
// start of a block, a MIDI note inside one and a sequencer step, at 44.1, 48 and 96 kHz, behind
// hosts that send blocks of 16 to 2048 samples or blocks of varying lengths; a seeded sweep of
// random patches with parameters moved, all-sound-off sent and the transport started during the
// silence; and a table of which factory presets skip their silence behind which host, so that
// the skipping can neither fall silent nor spread unnoticed.

#include <gtest/gtest.h>

#include "tests/support/Render.h"
#include "tests/support/Signal.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace talvo::test;
using talvo::TalvoAudioProcessor;

// Every host announces blocks of up to 2048 samples, and sends the sizes of its pattern in turn.
constexpr int announcedBlock = 2048;
constexpr double bpm = 120.0;
constexpr long tailSamples = 12000; // rendered after the trigger: the note's onset and more

struct Host
{
    const char* name;
    std::vector<int> sizes;
};

const Host hosts[] = {
    { "Blocks16", { 16 } },
    { "Blocks64", { 64 } },
    { "Blocks256", { 256 } },
    { "Blocks512", { 512 } },
    { "Blocks1024", { 1024 } },
    { "Blocks2048", { 2048 } },
    { "Varying", { 512, 128, 333, 64, 500, 7 } },
    { "VaryingWidely", { 2048, 16, 1000, 77, 1536, 300 } },
};
constexpr int hostCount = static_cast<int>(std::size(hosts));

enum class Trigger
{
    midiAtBlockStart, // a note-on at sample 0 of a block
    midiInBlock,      // a note-on in the middle of a block
    sequencerStep,    // the transport starts in the block before a step, which falls inside a block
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

struct Case
{
    std::function<void(TalvoAudioProcessor&)> patch; // on a fresh processor, before prepare
    bool noteFirst = true;       // a note sounds and dies away before the silence
    double silenceSeconds = 0.1; // from the moment both envelopes rest to the trigger
    Trigger trigger = Trigger::midiAtBlockStart;
    std::vector<std::pair<double, std::pair<std::string, float>>> moves; // at a share of the silence
    double allSoundOffAt = -1.0; // a share of the silence, or none
    double rate = 48000.0;
    int host = 6; // blocks of varying lengths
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
    std::vector<std::int64_t> skippedBefore; // frames the engine had skipped before each block
};

// Where the silence and the trigger fall among the blocks.
struct Timeline
{
    std::size_t silenceBlock = 0; // the first block of the silence
    std::size_t triggerBlock = 0; // the block that holds the trigger
    long triggerSample = 0;
};

std::unique_ptr<TalvoAudioProcessor> makeProcessor(const Case& c, bool skipping)
{
    auto processor = std::make_unique<TalvoAudioProcessor>();
    if (c.patch)
        c.patch(*processor);
    processor->engine.skipSilentVoice = skipping;
    processor->setPlayConfigDetails(0, 2, c.rate, announcedBlock);
    processor->prepareToPlay(c.rate, announcedBlock);
    return processor;
}

void play(TalvoAudioProcessor& processor, const Block& block, Rendered& out, FakePlayHead& head)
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
std::vector<Block> renderReference(const Case& c, Rendered& out, Timeline& timeline)
{
    const auto processor = makeProcessor(c, false);
    auto& engine = processor->engine;
    FakePlayHead head;
    head.bpm = bpm;
    processor->setPlayHead(&head);
    ScopedFlushDenormals flush;

    const auto& sizes = hosts[c.host].sizes;
    std::vector<Block> blocks;
    long done = 0;
    const auto nextSize = [&] { return sizes[blocks.size() % sizes.size()]; };
    const auto playLast = [&] {
        play(*processor, blocks.back(), out, head);
        done += blocks.back().size;
    };

    if (c.noteFirst)
    {
        constexpr long noteAt = 200;
        while (done <= noteAt)
        {
            blocks.push_back(Block{});
            blocks.back().size = nextSize();
            if (noteAt >= done && noteAt < done + blocks.back().size)
                blocks.back().midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), (int)(noteAt - done));
            playLast();
        }
    }
    const long longest = (long)(20.0 * c.rate);
    while ((engine.vcaEnvelope.stage != AdEnvelope::idle || engine.vcfEnvelope.stage != AdEnvelope::idle)
           && done < longest)
    {
        blocks.push_back(Block{});
        blocks.back().size = nextSize();
        playLast();
    }

    const long silenceStart = done;
    timeline.silenceBlock = blocks.size();
    const long silence = std::max(1L, (long)std::lround(c.silenceSeconds * c.rate));
    long triggerAt = silenceStart + silence;
    const auto at = [&](double share) { return silenceStart + (long)(share * (double)silence); };
    const long allSoundOff = c.allSoundOffAt >= 0.0 ? at(c.allSoundOffAt) : -1;

    // The silence, up to the block that holds the trigger: a block that would reach past a note
    // at a block's start ends there; one that would begin at a note inside a block is cut short,
    // so that the note falls in the middle of the next.
    for (;;)
    {
        int size = nextSize();
        if (done + size > triggerAt)
        {
            if (c.trigger == Trigger::midiAtBlockStart && done < triggerAt)
                size = (int)(triggerAt - done);
            else
                break;
        }
        if (c.trigger == Trigger::midiInBlock && done + size == triggerAt)
            size = std::max(1, size - std::max(1, nextSize() / 2));
        Block block;
        block.size = size;
        for (const auto& [share, move] : c.moves)
            if (at(share) >= done && at(share) < done + size)
                block.moves.emplace_back(move.first, move.second);
        if (allSoundOff >= done && allSoundOff < done + size)
            block.midi.addEvent(juce::MidiMessage::allSoundOff(1), (int)(allSoundOff - done));
        blocks.push_back(block);
        playLast();
        if (done == triggerAt && c.trigger == Trigger::midiAtBlockStart)
            break;
    }

    // The trigger's block.
    Block block;
    block.size = nextSize();
    if (c.trigger == Trigger::midiInBlock && triggerAt == done)
        triggerAt = done + block.size / 2;
    const int triggerOffset = (int)(triggerAt - done);
    timeline.triggerSample = triggerAt;
    timeline.triggerBlock = blocks.size();
    const double stepBeats = rateToBeats(engine.sequencer.rateIndex);
    if (c.trigger == Trigger::sequencerStep)
    {
        // A step starts at the trigger: the transport runs from this block on.
        block.playing = true;
        block.ppq = 32.0 * stepBeats - triggerOffset * bpm / (60.0 * c.rate);
    }
    else
    {
        block.midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)110), triggerOffset);
    }
    blocks.push_back(block);
    playLast();

    // The tail.
    const bool playing = blocks.back().playing;
    double ppq = blocks.back().ppq;
    while (done < triggerAt + tailSamples)
    {
        ppq += blocks.back().size * bpm / (60.0 * c.rate);
        Block tail;
        tail.size = nextSize();
        tail.playing = playing;
        tail.ppq = playing ? ppq : 0.0;
        blocks.push_back(tail);
        playLast();
    }
    processor->setPlayHead(nullptr);
    return blocks;
}

Rendered renderWithSkipping(const Case& c, const std::vector<Block>& blocks)
{
    const auto processor = makeProcessor(c, true);
    FakePlayHead head;
    head.bpm = bpm;
    processor->setPlayHead(&head);
    ScopedFlushDenormals flush;
    Rendered out;
    for (const auto& block : blocks)
    {
        out.skippedBefore.push_back(processor->engine.getSkippedSilentFrames());
        play(*processor, block, out, head);
    }
    processor->setPlayHead(nullptr);
    return out;
}

struct Comparison
{
    long differing = 0; // samples of either channel that differ in any bit
    long firstDifference = -1;
    float largest = 0.0f; // the largest difference
    float loudest = 0.0f; // the reference's peak from the trigger on
    std::int64_t skippedFrames = 0; // frames skipped in all
    double silenceShare = 0.0;      // the share of the silence's frames skipped before the trigger's block

    double largestDbfs() const { return 20.0 * std::log10(std::max(largest, 1.0e-30f)); }
};

Comparison compare(const Case& c)
{
    Rendered reference;
    Timeline timeline;
    const auto blocks = renderReference(c, reference, timeline);
    const auto skipped = renderWithSkipping(c, blocks);

    Comparison result;
    result.skippedFrames = skipped.skippedBefore.back();
    long silenceFrames = 0;
    for (auto b = timeline.silenceBlock; b < timeline.triggerBlock; ++b)
        silenceFrames += blocks[b].size;
    result.silenceShare = (double)(skipped.skippedBefore[timeline.triggerBlock]
                                   - skipped.skippedBefore[timeline.silenceBlock])
                          / (double)std::max(1L, silenceFrames);
    const auto after = (size_t)timeline.triggerSample;
    result.loudest = std::max(peak(reference.left.data() + after, reference.left.size() - after),
                              peak(reference.right.data() + after, reference.right.size() - after));
    for (size_t i = 0; i < reference.left.size(); ++i)
    {
        const float difference = std::max(std::abs(skipped.left[i] - reference.left[i]),
                                           std::abs(skipped.right[i] - reference.right[i]));
        const bool same = std::memcmp(&skipped.left[i], &reference.left[i], sizeof(float)) == 0
                          && std::memcmp(&skipped.right[i], &reference.right[i], sizeof(float)) == 0;
        if (!same && result.differing++ == 0)
            result.firstDifference = (long)i;
        result.largest = std::max(result.largest, difference);
    }
    return result;
}

const float limit = std::pow(10.0f, -110.0f / 20.0f); // -110 dBFS

void expectWithinLimit(const Comparison& result)
{
    EXPECT_LT(result.largest, limit) << "first difference at sample " << result.firstDifference << ", largest "
                                     << result.largestDbfs() << " dBFS";
}

void loadPresetWithEveryStepHeard(TalvoAudioProcessor& processor, int preset)
{
    talvo::presets::PresetManager manager(processor.apvts, processor.morphState);
    manager.loadPreset(preset);
    // Every step sounds, so every trigger is heard, whichever step it lands on.
    for (int step = 1; step <= 8; ++step)
        setReal(processor, ("seq_vel_" + std::to_string(step)).c_str(), 1.0f);
}

TEST(SilentVoice, TheDefaultPatchSkipsNearlyAllOfASilenceBehindLargeBlocks)
{
    Case c;
    c.silenceSeconds = 1.0;
    c.host = 4; // blocks of 1024
    const auto result = compare(c);
    expectWithinLimit(result);
    EXPECT_GT(result.silenceShare, 0.9);
}

// ---------------------------------------------------------------------------------------------
// Every factory preset, behind every host.

struct PresetCase
{
    int preset;
    int host;
    Trigger trigger;
    double silenceSeconds;
    double rate;
    bool noteFirst;
};

class FactoryPresetAfterSilence : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(FactoryPresetAfterSilence, SoundsAsRenderingEverySampleWithinMinus110dBFS)
{
    const auto& p = GetParam();
    Case c;
    c.patch = [p](TalvoAudioProcessor& processor) { loadPresetWithEveryStepHeard(processor, p.preset); };
    c.noteFirst = p.noteFirst;
    c.silenceSeconds = p.silenceSeconds;
    c.trigger = p.trigger;
    c.rate = p.rate;
    c.host = p.host;

    const auto result = compare(c);
    EXPECT_GT(result.loudest, 0.01f) << "the trigger sounds nothing to compare";
    RecordProperty("largest_difference_dBFS", std::to_string(result.largestDbfs()));
    RecordProperty("skipped_share", std::to_string(result.silenceShare));
    expectWithinLimit(result);
}

std::vector<PresetCase> presetCases()
{
    // Each preset behind each host with each trigger; the silences and the rates take their
    // turns through the table, so that every preset meets each of them behind several hosts.
    constexpr double silences[] = { 0.01, 0.1, 1.0 };
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr Trigger triggers[] = { Trigger::midiAtBlockStart, Trigger::midiInBlock, Trigger::sequencerStep };
    std::vector<PresetCase> cases;
    const int presets = (int)talvo::presets::getFactoryPresets().size();
    int turn = 0;
    for (int preset = 0; preset < presets; ++preset)
        for (int host = 0; host < hostCount; ++host)
            for (const auto trigger : triggers)
            {
                cases.push_back({ preset, host, trigger, silences[turn % 3], rates[(turn / 3 + host) % 3],
                                  turn % 4 != 3 });
                ++turn;
            }
    // Long silences cost render time: a few of them, on presets that skip.
    cases.push_back({ 0, 4, Trigger::midiInBlock, 10.0, 48000.0, true });
    cases.push_back({ 5, 6, Trigger::sequencerStep, 10.0, 44100.0, true });
    cases.push_back({ 14, 5, Trigger::midiAtBlockStart, 10.0, 96000.0, false });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPresetBehindEveryHost, FactoryPresetAfterSilence, ::testing::ValuesIn(presetCases()),
                         [](const ::testing::TestParamInfo<PresetCase>& testCase) {
                             const auto& p = testCase.param;
                             return "Preset" + std::to_string(p.preset) + "_" + hosts[p.host].name + "_"
                                    + std::to_string((int)std::lround(p.rate)) + "Hz_"
                                    + std::to_string((int)std::lround(p.silenceSeconds * 1000.0)) + "ms_"
                                    + triggerName(p.trigger) + (p.noteFirst ? "_AfterANote" : "_FromTheStart");
                         });

// ---------------------------------------------------------------------------------------------
// Which factory presets skip their silence behind which host, and why the others do not: a
// table, so that the skipping can neither fall silent nor spread unnoticed. A catch-up may take
// a fifth of the longest recent block: a window within it is skipped whole, one up to half a
// block longer is skipped in part (the filter primed over the rest in every block), a longer one
// not at all. Each case is also compared with the voice rendered whole.

enum class Silence
{
    skipped,        // skipped nearly whole
    primed,         // skipped in part, the rest of its window rendered in every block
    windowTooLong,  // its window is too long for the host's blocks
    selfOscillates, // the filter can ring on by itself, and never forgets its past
    heard,          // the modulation opens the amplifier during the silence
};

// The hosts of the table: blocks of 64, 256, 512, 1024 and 2048 at 48 kHz, and of 1024 at 44.1
// and 96 kHz.
struct TableHost
{
    int blockSize;
    double rate;
};
const TableHost tableHosts[] = { { 64, 48000.0 },   { 256, 48000.0 },   { 512, 48000.0 }, { 1024, 48000.0 },
                                 { 2048, 48000.0 }, { 1024, 44100.0 }, { 1024, 96000.0 } };
constexpr int tableHostCount = static_cast<int>(std::size(tableHosts));

using PresetSilence = std::array<Silence, tableHostCount>;

constexpr Silence S = Silence::skipped, P = Silence::primed, W = Silence::windowTooLong,
                  O = Silence::selfOscillates, H = Silence::heard;

// With every step at full velocity (as the cases here play them). The windows, of
// LadderFilter::memorySamples, in frames at 48 kHz: a catch-up may take 204 frames behind blocks
// of 1024 (51 behind 256), so a window of up to 204 is skipped whole there, one of up to 716 in
// part. At 96 kHz the same window takes twice the frames of 48 kHz.
//                                  48 kHz: 64 256 512 1024 2048  44.1: 1024  96: 1024
const PresetSilence presetSilence[] = {
    PresetSilence { W, W, P, P, S, P, P }, // Init: a window of 290 frames
    PresetSilence { W, W, W, P, P, P, W }, // Deep Kick: 500, a low triangle driven into the saturation
    PresetSilence { W, W, W, W, P, W, W }, // Metal Snare: 840, noise through a resonant filter
    PresetSilence { W, P, P, S, S, S, P }, // Rim Tick: 180
    PresetSilence { W, W, P, P, S, P, P }, // Zap Tom: 300
    PresetSilence { W, P, S, S, S, S, S }, // Sync Lead: 80
    PresetSilence { W, P, S, S, S, S, S }, // FM Bell: 90
    PresetSilence { O, O, O, O, O, O, O }, // Self Osc Sine
    PresetSilence { W, W, W, W, W, W, W }, // Noise Sweep: noise through a low, resonant filter
    PresetSilence { W, W, W, W, W, W, W }, // Sub Rumble: VCO 1 sweeps the cutoff down to 10 Hz
    PresetSilence { W, W, W, W, P, W, W }, // Acid Line: 870, a resonant saw driven into the saturation
    PresetSilence { W, W, W, P, P, P, W }, // Broken Machine: 730; VCO 2 and the noise may cancel VCO 1
    PresetSilence { W, W, P, P, S, P, P }, // Techno Thump: 340
    PresetSilence { W, W, W, P, S, P, W }, // Rolling Toms: 440, a triangle driven into the saturation
    PresetSilence { W, P, S, S, S, S, S }, // Closed Hats: 60
    PresetSilence { W, W, W, W, P, W, W }, // Clap Stack: 1180, noise through a resonant filter
    PresetSilence { W, W, P, P, S, P, P }, // Industrial Clank: 350; VCO 2 moves the FM depth, replayed
    PresetSilence { W, W, P, P, S, P, P }, // Dub Blip: 290, a resonant triangle driven into the saturation
    PresetSilence { H, H, H, H, H, H, H }, // Machine Hum: VCO 1 opens the amplifier through "VCA CV"
    PresetSilence { O, O, O, O, O, O, O }, // Ghost Snare: the velocity raises the resonance to oscillation
};

struct CoverageCase
{
    int preset;
    int tableHost;
    Silence expected;
};

class FactoryPresetSilence : public ::testing::TestWithParam<CoverageCase>
{
};

TEST_P(FactoryPresetSilence, IsSkippedAsFarAsTheHostsBlocksLetTheCatchUp)
{
    const auto& p = GetParam();
    const auto& host = tableHosts[p.tableHost];
    Case c;
    c.patch = [p](TalvoAudioProcessor& processor) { loadPresetWithEveryStepHeard(processor, p.preset); };
    c.silenceSeconds = 1.0;
    c.trigger = Trigger::midiInBlock;
    c.rate = host.rate;
    c.host = 0;
    for (int h = 0; h < hostCount; ++h)
        if (hosts[h].sizes.size() == 1 && hosts[h].sizes[0] == host.blockSize)
            c.host = h;

    const auto result = compare(c);
    expectWithinLimit(result);
    const double share = result.silenceShare;
    RecordProperty("skipped_share", std::to_string(share));
    switch (p.expected)
    {
    case Silence::skipped: EXPECT_GT(share, 0.98); break;
    case Silence::primed:
        EXPECT_GT(share, 0.3);
        EXPECT_LE(share, 0.98);
        break;
    case Silence::windowTooLong:
    case Silence::selfOscillates:
    case Silence::heard: EXPECT_EQ(share, 0.0); break;
    }
}

std::vector<CoverageCase> coverageCases()
{
    std::vector<CoverageCase> cases;
    for (int preset = 0; preset < (int)std::size(presetSilence); ++preset)
        for (int host = 0; host < tableHostCount; ++host)
            cases.push_back({ preset, host, presetSilence[preset][(size_t)host] });
    return cases;
}

const char* silenceName(Silence silence)
{
    switch (silence)
    {
    case Silence::skipped: return "Skipped";
    case Silence::primed: return "SkippedInPart";
    case Silence::windowTooLong: return "RenderedAsItsWindowIsTooLong";
    case Silence::selfOscillates: return "RenderedAsItSelfOscillates";
    case Silence::heard: return "RenderedAsItIsHeard";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(EveryPresetAndHost, FactoryPresetSilence, ::testing::ValuesIn(coverageCases()),
                         [](const ::testing::TestParamInfo<CoverageCase>& testCase) {
                             const auto& p = testCase.param;
                             const auto& host = tableHosts[p.tableHost];
                             return "Preset" + std::to_string(p.preset) + "_Blocks" + std::to_string(host.blockSize)
                                    + "_" + std::to_string((int)std::lround(host.rate)) + "Hz_"
                                    + silenceName(p.expected);
                         });

TEST(SilentVoice, TheSilenceTableCoversEveryFactoryPreset)
{
    EXPECT_EQ(std::size(presetSilence), talvo::presets::getFactoryPresets().size());
}

// ---------------------------------------------------------------------------------------------
// The work of a block. A host hands a note over in the block that plays it, so bringing the
// filter up to date is paid in that block: the engine holds it to a fifth of the longest block
// the host sent in the last second. Counted in voice samples (four per host sample), whatever
// the machine's speed: the samples of the frames rendered, and those rendered again.

TEST(SilentVoice, NoBlockRendersMoreThanItsOwnVoiceSamplesAndAFifthOfTheLongestRecentBlocks)
{
    constexpr double rate = 48000.0;
    const int presets[] = { 0, 1, 3, 5, 6, 11, 12, 14, 16, 17 };
    const char* const moved[] = { "vcf_cutoff", "vcf_reso", "vco1_freq", "mix_vco2", "vcf_drive", "mod1_amt" };
    std::int64_t caughtUpBlocks = 0, skippedFrames = 0;
    for (const int preset : presets)
        for (int h = 0; h < hostCount; ++h)
        {
            SCOPED_TRACE(std::string("preset ") + std::to_string(preset) + " behind " + hosts[h].name);
            Case c;
            c.patch = [preset](TalvoAudioProcessor& processor) { loadPresetWithEveryStepHeard(processor, preset); };
            const auto processor = makeProcessor(c, true);
            FakePlayHead head;
            head.bpm = bpm;
            processor->setPlayHead(&head);
            ScopedFlushDenormals flush;

            std::mt19937 random(100u * (unsigned)preset + (unsigned)h);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const auto& sizes = hosts[h].sizes;
            std::vector<std::pair<long, int>> recent; // the blocks of the last second: start, length
            long done = 0, nextNote = 0;
            for (std::size_t b = 0; done < (long)(4.0 * rate); ++b)
            {
                const int size = sizes[b % sizes.size()];
                juce::MidiBuffer midi;
                // Notes after silences of up to a second, at a block's start or inside it.
                while (nextNote < done + size)
                {
                    const int at = unit(random) < 0.3 ? 0 : (int)std::max(0L, nextNote - done);
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (int)(24 * unit(random)), (juce::uint8)100), at);
                    nextNote += (long)(rate * (0.05 + unit(random)));
                }
                if (unit(random) < 0.01)
                    midi.addEvent(juce::MidiMessage::allSoundOff(1), (int)(unit(random) * size));
                // The transport starts, stops and jumps; parameters move between blocks.
                if (unit(random) < 0.02)
                    head.playing = !head.playing;
                if (unit(random) < 0.01)
                    head.ppq = 4.0 * std::floor(8.0 * unit(random));
                if (unit(random) < 0.05)
                {
                    const char* id = moved[(std::size_t)(unit(random) * std::size(moved))];
                    auto* parameter = processor->apvts.getParameter(id);
                    parameter->setValueNotifyingHost((float)unit(random));
                }
                if (unit(random) < 0.01)
                    setReal(*processor, unit(random) < 0.5 ? "vco_hard_sync" : "vco_fm_dir", unit(random) < 0.5 ? 0.0f : 1.0f);

                juce::AudioBuffer<float> buffer(2, size);
                const auto before = processor->engine.getRenderedVoiceSamples();
                const auto skippedBefore = processor->engine.getSkippedSilentFrames();
                processor->processBlock(buffer, midi);
                const auto rendered = processor->engine.getRenderedVoiceSamples() - before;
                head.advance(size, rate);

                // The longest block that began within the last second and a block (the engine
                // keeps the longest of each half second, and looks back over two).
                recent.emplace_back(done, size);
                done += size;
                while (!recent.empty() && recent.front().first < done - (long)rate - announcedBlock)
                    recent.erase(recent.begin());
                int longest = 0;
                for (const auto& r : recent)
                    longest = std::max(longest, r.second);
                const std::int64_t budget = 4 * (std::int64_t)std::ceil(0.2 * longest);
                EXPECT_LE(rendered, 4 * size + budget) << "block " << b << " of " << size;
                caughtUpBlocks += rendered > 4 * size ? 1 : 0;
                skippedFrames += processor->engine.getSkippedSilentFrames() - skippedBefore;
            }
            processor->setPlayHead(nullptr);
        }
    // The drive reaches the skipping and the catch-ups, or it checks nothing.
    EXPECT_GT(skippedFrames, 10 * (std::int64_t)rate);
    EXPECT_GT(caughtUpBlocks, 100);
    RecordProperty("blocks_with_a_catch_up", std::to_string(caughtUpBlocks));
}

// ---------------------------------------------------------------------------------------------
// A seeded sweep of random patches at 44.1, 48 and 96 kHz behind every host, with the silence
// disturbed.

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
    constexpr int patches = 96;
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
        // The larger blocks more often: they are where the skipping happens.
        constexpr int hostTurns[] = { 4, 5, 6, 7, 3, 4, 5, 7, 0, 1, 6, 2 };
        c.host = hostTurns[static_cast<std::size_t>(patch) % std::size(hostTurns)];

        const auto result = compare(c);
        SCOPED_TRACE("patch " + std::to_string(patch));
        expectWithinLimit(result);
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
