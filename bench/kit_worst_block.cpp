// The worst block of a drum kit, with the engine's silent-voice skipping on and off side by side.
//
// A host runs its instruments one after another on one thread, block by block, and a block is
// late when their process calls together take longer than the block lasts. The skipping makes a
// silent instance cheap, but the block in which its voice is heard again pays for catching the
// filter up with the skipped silence; in a kit every instance is heard again in the same block.
// This program measures that block, not the average: a kit of 16 instances at 48 kHz (8 at a
// block of 32 samples), each on a factory preset that skips its silence (Deep Kick, Closed
// Hats, Rim Tick, Zap Tom, Techno Thump, Rolling Toms, Industrial Clank, Dub Blip, FM Bell, Sync
// Lead and the default patch, in turn), rendered in one thread, one instance after another in
// every block, each into its own buffer. A steady clock times the 16 process calls of each block.
//
//  - notes: the transport stopped, a MIDI note (60, velocity 100) on every instance at sample 0
//    of the same block every half second, as a kit hit on the beat. Every step of the patterns
//    is set to full velocity, as a note plays the next step's velocity and a step of 0 would
//    leave the instance silent. The blocks that hold the hits are measured.
//  - sequencers: the kit plays its own patterns at 1/16 with the transport running at 120 bpm
//    (a step every 6000 samples) and no MIDI. The blocks that hold a sixteenth of the grid are
//    measured (Dub Blip's swing moves its odd steps 900 samples later, into other blocks,
//    which count only in the mean).
//
// For each block size (32 to 1024) and scenario, two kits, one with the skipping on and one with
// it off (SynthEngine::skipSilentVoice, set before prepare), render the same timeline in turns of
// half a second, each turn ending between two hits, so that both meet the machine's load alike
// and each hit finds its own kit's caches warm. The first 2 seconds (4 hits, 16 steps) are a
// warm-up and not measured: the first hits after prepare cost differently (Techno Thump, for
// one, skips only after its first note). Then 10 seconds are measured: 20 hits, 80 steps.
// Every round builds the kits anew and starts with the other side. Nothing is pinned.
//
// Printed for each scenario and block size:
//  - deadline: the block's own duration;
//  - hit (or step) block: the median cost of those blocks over all rounds, skipping on and off,
//    their ratio on / off, and the lowest and highest ratio of single rounds (how stable it is);
//  - late: how many of those blocks took longer than the deadline, skipping on and off;
//  - mean: the mean cost of all measured blocks, on and off, and their ratio;
//  - caught up: instances whose voice was being skipped in the block before (with the skipping
//    on), averaged over the measured hits or steps: those that catch a filter up in the block.
// Then, for each block size, what an idle instance (the default patch, transport stopped, no
// note) costs per block relative to a busy one (the busy patch of bench/BusyPatch.h at 174 bpm),
// skipping on and off: the four instances render in turns of half a second, 5 seconds after a
// second's warm-up, and each cost is the median over the turns of a turn's mean block, so that
// a turn in which the machine took the thread away counts no more than once.
// On a shared machine absolute times move from run to run; the ratios are what to read.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON
//   cmake --build build/bench --target talvo_kit_bench
//   build/bench/talvo_kit_bench              # 5 rounds, a few minutes
//   build/bench/talvo_kit_bench --quick      # 1 round, for a first look
//   build/bench/talvo_kit_bench --rounds 9   # any number of rounds

#include <juce_events/juce_events.h>

#include "bench/BusyPatch.h"
#include "bench/Transport.h"
#include "plugin/PluginProcessor.h"
#include "ui/presets/FactoryPresets.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int kitSize = 16;
constexpr int smallKitSize = 8; // at the smallest block, whose deadline is half that of 64
constexpr int blockSizes[] = { 32, 64, 128, 256, 512, 1024 };
constexpr int fullRounds = 5;
constexpr int quickRounds = 1;

constexpr long hitPeriod = 24000;       // half a second: a kit hit on every beat at 120 bpm
constexpr double sequencerBpm = 120.0;
constexpr long stepSamples = 6000;      // a sixteenth at 120 bpm
constexpr int warmUpPeriods = 4;        // 2 s before the measurement
constexpr int measuredPeriods = 20;     // 10 s: 20 hits, 80 steps
constexpr int idleWarmUpPeriods = 2;    // 1 s
constexpr int idleMeasuredPeriods = 10; // 5 s

// The kit's presets in turn; an empty name is the default patch (a new processor's parameters).
const char* const kitPresets[] = {
    "Deep Kick", "Closed Hats", "Rim Tick", "Zap Tom", "Techno Thump", "Rolling Toms",
    "Industrial Clank", "Dub Blip", "FM Bell", "Sync Lead", "",
};

enum class Scenario
{
    notes,      // MIDI notes on every instance together, transport stopped
    sequencers, // the patterns at 1/16, transport running
    idle,       // the default patch, transport stopped, no note
    busy,       // the busy patch with its transport running
};

using talvo::bench::Transport;

void setReal(talvo::TalvoAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    if (parameter == nullptr)
    {
        std::fprintf(stderr, "no parameter %s\n", id.toRawUTF8());
        std::exit(1);
    }
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A new processor holds every parameter's default, so a factory preset is its own values set
// on it (as the preset manager does after returning the others to their defaults).
void applyFactoryPreset(talvo::TalvoAudioProcessor& processor, const juce::String& name)
{
    for (const auto& preset : talvo::presets::getFactoryPresets())
        if (preset.name == name)
        {
            for (const auto& [id, value] : preset.values)
                setReal(processor, id, value);
            return;
        }
    std::fprintf(stderr, "no factory preset %s\n", name.toRawUTF8());
    std::exit(1);
}

// What one kit measured in one run.
struct Measured
{
    std::vector<double> eventCosts; // ns, the blocks that hold a hit or a grid step
    double totalCost = 0.0;        // ns, every measured block
    long blocks = 0;
    std::vector<double> turnMeans; // ns, the mean measured block of each turn (see renderInTurns)
    long caughtUp = 0;             // instances skipping in the block before an event block, summed
};

// Instances rendered together on one thread, with their own play head and timeline.
class Kit
{
public:
    Kit(Scenario scenarioToPlay, int instances, int blockSizeToUse, bool skipping)
        : scenario(scenarioToPlay), blockSize(blockSizeToUse)
    {
        transport.playing = scenario == Scenario::sequencers || scenario == Scenario::busy;
        transport.bpm = scenario == Scenario::busy ? talvo::bench::busyPatchBpm : sequencerBpm;
        for (int i = 0; i < instances; ++i)
        {
            auto processor = std::make_unique<talvo::TalvoAudioProcessor>();
            if (scenario == Scenario::busy)
                talvo::bench::applyBusyPatch(*processor);
            if (scenario == Scenario::notes || scenario == Scenario::sequencers)
            {
                const juce::String preset = kitPresets[(size_t)i % std::size(kitPresets)];
                if (preset.isNotEmpty())
                    applyFactoryPreset(*processor, preset);
            }
            if (scenario == Scenario::notes)
                for (int step = 1; step <= 8; ++step)
                    setReal(*processor, "seq_vel_" + juce::String(step), 1.0f);
            if (scenario == Scenario::sequencers)
            {
                setReal(*processor, "seq_rate", 3.0f); // 1/16
                setReal(*processor, "seq_run", 1.0f);
            }
            processor->engine.skipSilentVoice = skipping;
            processor->setPlayConfigDetails(0, 2, sampleRate, blockSize);
            processor->prepareToPlay(sampleRate, blockSize);
            processor->setPlayHead(&transport);
            processors.push_back(std::move(processor));
        }
        buffers.assign((size_t)instances, juce::AudioBuffer<float>(2, blockSize));
        midi.resize((size_t)instances);
        skippedBefore.assign((size_t)instances, 0);
        skippingBefore.assign((size_t)instances, false);
        hit.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    }

    ~Kit()
    {
        for (auto& processor : processors)
            processor->setPlayHead(nullptr);
    }

    // Renders blocks until the timeline reaches `end` (samples), timing those from `measureFrom`.
    void renderUntil(long end, long measureFrom, Measured& out)
    {
        const double costBefore = out.totalCost;
        const long blocksBefore = out.blocks;
        while (done < end)
            renderBlock(done >= measureFrom, out);
        if (out.blocks > blocksBefore)
            out.turnMeans.push_back((out.totalCost - costBefore) / (double)(out.blocks - blocksBefore));
    }

private:
    // Whether the block starting at `done` holds the scenario's event: a hit (placed at the
    // block's first sample) or the start of a sixteenth of the grid.
    bool holdsEvent() const
    {
        if (scenario != Scenario::notes && scenario != Scenario::sequencers)
            return false;
        const long period = scenario == Scenario::notes ? hitPeriod : stepSamples;
        const long nextEvent = (done + period - 1) / period * period;
        return nextEvent < done + blockSize;
    }

    void renderBlock(bool measure, Measured& out)
    {
        const bool event = holdsEvent();
        for (size_t i = 0; i < processors.size(); ++i)
        {
            buffers[i].clear();
            midi[i].clear();
            if (event && scenario == Scenario::notes)
                midi[i].addEvents(hit, 0, -1, 0);
        }
        transport.ppq = transport.playing ? (double)done * transport.bpm / (60.0 * sampleRate) : 0.0;

        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < processors.size(); ++i)
            processors[i]->processBlock(buffers[i], midi[i]);
        const auto stop = std::chrono::steady_clock::now();

        const double cost = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
        if (measure)
        {
            out.totalCost += cost;
            ++out.blocks;
            if (event)
            {
                out.eventCosts.push_back(cost);
                out.caughtUp += std::count(skippingBefore.begin(), skippingBefore.end(), true);
            }
        }
        for (size_t i = 0; i < processors.size(); ++i)
        {
            const auto skipped = processors[i]->engine.getSkippedSilentFrames();
            skippingBefore[i] = skipped > skippedBefore[i];
            skippedBefore[i] = skipped;
        }
        done += blockSize;
    }

    Scenario scenario;
    int blockSize;
    Transport transport;
    std::vector<std::unique_ptr<talvo::TalvoAudioProcessor>> processors;
    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<juce::MidiBuffer> midi;
    juce::MidiBuffer hit;
    std::vector<std::int64_t> skippedBefore; // each instance's skipped frames after the last block
    std::vector<bool> skippingBefore;        // whether each skipped any in the last block
    long done = 0;                           // samples rendered
};

// Where each turn of the two kits ends: half-way between two hits and between two steps, so
// that no measured block is the first of its kit's turn.
long turnEnd(int period)
{
    return (long)period * hitPeriod + hitPeriod / 2 + stepSamples / 2;
}

// Renders the kits the same timeline in turns of half a second: `warmUp` turns, then
// `measured` turns timed into their results.
void renderInTurns(const std::vector<Kit*>& kits, const std::vector<Measured*>& results, int warmUp, int measured)
{
    const long measureFrom = warmUp > 0 ? turnEnd(warmUp - 1) : 0;
    for (int period = 0; period < warmUp + measured; ++period)
        for (size_t k = 0; k < kits.size(); ++k)
            kits[k]->renderUntil(turnEnd(period), measureFrom, *results[k]);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

double meanBlock(const Measured& m)
{
    return m.blocks > 0 ? m.totalCost / (double)m.blocks : 0.0;
}

// One scenario at one block size over all rounds, skipping on and off.
struct Row
{
    int blockSize = 0;
    int instances = 0;
    Measured on, off;                // pooled over the rounds
    std::vector<double> roundRatios; // each round's median on / median off
};

void pool(Measured& into, const Measured& from)
{
    into.eventCosts.insert(into.eventCosts.end(), from.eventCosts.begin(), from.eventCosts.end());
    into.totalCost += from.totalCost;
    into.blocks += from.blocks;
    into.caughtUp += from.caughtUp;
    into.turnMeans.insert(into.turnMeans.end(), from.turnMeans.begin(), from.turnMeans.end());
}

void measureKits(Scenario scenario, Row& row, int round)
{
    Kit on(scenario, row.instances, row.blockSize, true);
    Kit off(scenario, row.instances, row.blockSize, false);
    Measured onRound, offRound;
    // Every other round starts with the other side: neither always renders first in a turn.
    if (round % 2 == 0)
        renderInTurns({ &on, &off }, { &onRound, &offRound }, warmUpPeriods, measuredPeriods);
    else
        renderInTurns({ &off, &on }, { &offRound, &onRound }, warmUpPeriods, measuredPeriods);
    row.roundRatios.push_back(median(onRound.eventCosts) / median(offRound.eventCosts));
    pool(row.on, onRound);
    pool(row.off, offRound);
}

// An idle and a busy instance, skipping on and off, in turns.
struct IdleRow
{
    int blockSize = 0;
    Measured idleOn, idleOff, busyOn, busyOff;
};

void measureIdle(IdleRow& row, int round)
{
    Kit idleOn(Scenario::idle, 1, row.blockSize, true), idleOff(Scenario::idle, 1, row.blockSize, false);
    Kit busyOn(Scenario::busy, 1, row.blockSize, true), busyOff(Scenario::busy, 1, row.blockSize, false);
    std::vector<Kit*> kits { &idleOn, &busyOn, &idleOff, &busyOff };
    std::vector<Measured*> results { &row.idleOn, &row.busyOn, &row.idleOff, &row.busyOff };
    if (round % 2 == 1)
    {
        std::reverse(kits.begin(), kits.end());
        std::reverse(results.begin(), results.end());
    }
    renderInTurns(kits, results, idleWarmUpPeriods, idleMeasuredPeriods);
}

double deadlineNs(int blockSize)
{
    return 1.0e9 * blockSize / sampleRate;
}

long lateBlocks(const Measured& m, int blockSize)
{
    return std::count_if(m.eventCosts.begin(), m.eventCosts.end(),
                         [blockSize](double cost) { return cost > deadlineNs(blockSize); });
}

void printRows(const char* title, const char* event, const std::vector<Row>& rows)
{
    std::printf("\n%s\n", title);
    std::printf("%-20s | %-38s | %-17s | %-22s |\n", "", (std::string(event) + " block, median").c_str(),
                (std::string("late ") + event + " blocks").c_str(), "mean block");
    std::printf("%5s %4s %9s | %8s %8s %6s %13s | %5s %5s %5s | %7s %7s %6s | %9s\n", "block", "inst", "deadline",
                "on", "off", "on/off", "(rounds)", "on", "off", "of", "on", "off", "on/off", "caught up");
    for (const auto& row : rows)
    {
        const double onMedian = median(row.on.eventCosts), offMedian = median(row.off.eventCosts);
        const auto [lowest, highest] = std::minmax_element(row.roundRatios.begin(), row.roundRatios.end());
        const double events = (double)row.on.eventCosts.size();
        char range[32];
        std::snprintf(range, sizeof range, "(%.2f-%.2f)", *lowest, *highest);
        std::printf("%5d %4d %7.0fus | %6.0fus %6.0fus %5.2fx %13s | %5ld %5ld %5zu | %5.0fus %5.0fus %5.2fx | %9.1f\n",
                    row.blockSize, row.instances, deadlineNs(row.blockSize) / 1000.0, onMedian / 1000.0,
                    offMedian / 1000.0, onMedian / offMedian, range, lateBlocks(row.on, row.blockSize),
                    lateBlocks(row.off, row.blockSize), row.on.eventCosts.size(), meanBlock(row.on) / 1000.0,
                    meanBlock(row.off) / 1000.0, meanBlock(row.on) / meanBlock(row.off),
                    events > 0 ? (double)row.on.caughtUp / events : 0.0);
    }
}

void printIdleRows(const std::vector<IdleRow>& rows)
{
    std::printf("\nidle / busy: one instance's block, idle and busy (the median of the half seconds' mean blocks)\n");
    std::printf("%5s | %9s %9s %6s | %9s %9s %6s\n", "block", "idle on", "busy on", "ratio", "idle off", "busy off",
                "ratio");
    for (const auto& row : rows)
    {
        const double idleOn = median(row.idleOn.turnMeans), busyOn = median(row.busyOn.turnMeans);
        const double idleOff = median(row.idleOff.turnMeans), busyOff = median(row.busyOff.turnMeans);
        std::printf("%5d | %7.1fus %7.1fus %6.3f | %7.1fus %7.1fus %6.3f\n", row.blockSize, idleOn / 1000.0,
                    busyOn / 1000.0, idleOn / busyOn, idleOff / 1000.0, busyOff / 1000.0, idleOff / busyOff);
    }
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--quick | --rounds N]\n", program);
    std::fprintf(stderr, "  --quick     %d round\n  --rounds N  N rounds (default %d)\n", quickRounds, fullRounds);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = fullRounds;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            rounds = quickRounds;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[++i]);
        else
            return usage(argv[0]);
    }

    juce::ScopedJuceInitialiser_GUI framework;

    std::vector<Row> notes, sequencers;
    std::vector<IdleRow> idle;
    for (const int blockSize : blockSizes)
    {
        Row row;
        row.blockSize = blockSize;
        row.instances = blockSize == 32 ? smallKitSize : kitSize;
        notes.push_back(row);
        sequencers.push_back(row);
        idle.emplace_back().blockSize = blockSize;
    }

    for (int round = 0; round < rounds; ++round)
        for (size_t b = 0; b < std::size(blockSizes); ++b)
        {
            std::fprintf(stderr, "round %d of %d: block %d\n", round + 1, rounds, blockSizes[b]);
            measureKits(Scenario::notes, notes[b], round);
            measureKits(Scenario::sequencers, sequencers[b], round);
            measureIdle(idle[b], round);
        }

    std::printf("48 kHz, %d round%s, costs in microseconds of one thread, skipping on and off\n", rounds,
                rounds == 1 ? "" : "s");
    printRows("notes: a MIDI note on every instance in one block every 0.5 s, transport stopped", "hit", notes);
    printRows("sequencers: the patterns at 1/16, 120 bpm, transport running", "step", sequencers);
    printIdleRows(idle);
    return 0;
}
