// The host-locked sequencer heard in offline renders of the real processor, driven the way a
// host drives it: before every block the play head is set to a tempo and to the position of
// the block's first sample, integrated exactly from a tempo that may jump inside blocks or
// ramp. Hosts differ in which tempo they report (the one at the block's first sample, at its
// last, or the block's average) and in how exact the position is (off by a few samples, or
// rounded to ticks); the table plays each kind. Every step is a short pulse with a pan
// of its own, so each onset in the audio names the step that sounded. Where each step should
// sound comes from the exact timeline, never from the sequencer's own arithmetic.

#include <gtest/gtest.h>

#include "tests/support/ParameterAccess.h"
#include "tests/support/Signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace talvo::test;

constexpr double rate = 48000.0;
constexpr int patternLength = 8;

// ---------------------------------------------------------------------------------------------
// The host's timeline: the tempo as a function of the sample clock, in pieces within which it
// runs linearly from one value to another (a constant tempo is a piece with equal ends), and
// the position in quarter notes as its exact integral.

class TempoMap
{
public:
    explicit TempoMap(long double startPosition = 0.0L) : origin(startPosition) {}

    void add(long double length, double fromBpm, double toBpm)
    {
        const long double start = pieces.empty() ? 0.0L : end();
        const long double position = pieces.empty() ? origin : pieces.back().positionAfter(pieces.back().length);
        pieces.push_back({ start, length, fromBpm, toBpm, position });
    }

    long double end() const { return pieces.back().start + pieces.back().length; }

    // Tempo at a sample; at a jump, the tempo after it.
    double bpmAt(long double sample) const
    {
        const Piece& p = pieceAt(sample);
        return static_cast<double>(p.bpmAfter(sample - p.start));
    }

    // Position in quarter notes at a sample.
    long double positionAt(long double sample) const
    {
        const Piece& p = pieceAt(sample);
        return p.positionAfter(sample - p.start);
    }

    // The sample at which the timeline reaches a position (the inverse of positionAt).
    long double sampleOf(long double position) const
    {
        auto it = std::upper_bound(pieces.begin(), pieces.end(), position,
                                   [](long double x, const Piece& p) { return x < p.position; });
        const Piece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
        // Within a piece the position is a quadratic in the elapsed samples x:
        // (a x + k x^2 / 2) / (60 rate), a the tempo at the piece's start and k its slope per
        // sample; this form of its root does not cancel when k is small or 0.
        const long double c = (position - p.position) * 60.0L * static_cast<long double>(rate);
        const long double a = p.fromBpm;
        const long double k = (static_cast<long double>(p.toBpm) - a) / p.length;
        return p.start + 2.0L * c / (a + std::sqrt(a * a + 2.0L * k * c));
    }

    // Lowest and highest tempo between two samples.
    std::pair<double, double> bpmRange(long double from, long double to) const
    {
        double low = bpmAt(from), high = low;
        for (const Piece& p : pieces)
        {
            const long double a = std::max(from, p.start), b = std::min(to, p.start + p.length);
            if (a > b)
                continue;
            for (long double x : { a, b })
            {
                const double bpm = static_cast<double>(p.bpmAfter(x - p.start));
                low = std::min(low, bpm);
                high = std::max(high, bpm);
            }
        }
        return { low, high };
    }

private:
    struct Piece
    {
        long double start, length;
        double fromBpm, toBpm;
        long double position; // at the piece's start

        long double bpmAfter(long double x) const
        {
            return fromBpm + (static_cast<long double>(toBpm) - fromBpm) * x / length;
        }
        long double positionAfter(long double x) const
        {
            const long double k = (static_cast<long double>(toBpm) - fromBpm) / length;
            return position + (fromBpm * x + 0.5L * k * x * x) / (60.0L * static_cast<long double>(rate));
        }
    };

    const Piece& pieceAt(long double sample) const
    {
        auto it = std::upper_bound(pieces.begin(), pieces.end(), sample,
                                   [](long double x, const Piece& p) { return x < p.start; });
        return it == pieces.begin() ? pieces.front() : *std::prev(it);
    }

    long double origin;
    std::vector<Piece> pieces;
};

TempoMap steadyTempo(double bpm, double seconds, long double startPosition = 0.0L)
{
    TempoMap map(startPosition);
    map.add(seconds * rate, bpm, bpm);
    return map;
}

// The tempo jumps between two values every `interval` seconds.
TempoMap alternatingTempo(double first, double second, double interval, double seconds)
{
    TempoMap map;
    for (int i = 0; i == 0 || map.end() < seconds * rate; ++i)
        map.add(interval * rate, i % 2 == 0 ? first : second, i % 2 == 0 ? first : second);
    return map;
}

// Ramps from `low` to `high` over `period` samples, then drops back at once, again and again.
TempoMap sawtoothTempo(double low, double high, long double period, double seconds)
{
    TempoMap map;
    for (int i = 0; i == 0 || map.end() < seconds * rate; ++i)
        map.add(period, low, high);
    return map;
}

// ---------------------------------------------------------------------------------------------
// The host: a play head set before every block, as a host's audio callback does.

// What a block reports: a tempo, the position of its first sample, whether it plays, and
// the loop it plays, if it says so (a VST3 host's cycle).
struct BlockReport
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0; // quarter notes
};

class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(report.bpm);
        info.setPpqPosition(report.ppq);
        info.setIsPlaying(report.playing);
        if (report.looping)
        {
            info.setIsLooping(true);
            info.setLoopPoints(LoopPoints { report.loopStart, report.loopEnd });
        }
        return info;
    }

    BlockReport report;
};

struct StereoAudio
{
    std::vector<float> left, right;
};

using BlockSizes = std::function<int(long start)>;
using Transport = std::function<BlockReport(long start, int length)>;

// Renders `length` samples in blocks whose sizes come from nextBlock (at most maximumBlock),
// the play head reporting transport(start, n) for the block of n samples that starts at
// sample `start`.
// Before it, 6144 samples with the transport stopped let the parameters' smoothing settle, as
// a host's idle blocks do.
StereoAudio renderHost(talvo::TalvoAudioProcessor& processor, long length, int maximumBlock,
                       const BlockSizes& nextBlock, const Transport& transport,
                       const std::vector<std::pair<long, juce::MidiMessage>>& midi = {})
{
    StereoAudio out;
    out.left.resize(static_cast<std::size_t>(length));
    out.right.resize(static_cast<std::size_t>(length));
    HostPlayHead head;
    processor.setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, maximumBlock);
    juce::MidiBuffer events;
    ScopedFlushDenormals flush;

    head.report = transport(0, 1);
    head.report.playing = false;
    for (long idle = 0; idle < 6144;)
    {
        const int n = static_cast<int>(std::min<long>(std::min(maximumBlock, 512), 6144 - idle));
        buffer.setSize(2, n, false, false, true);
        processor.processBlock(buffer, events);
        idle += n;
    }

    for (long done = 0; done < length;)
    {
        const int n = static_cast<int>(std::min<long>(std::min(nextBlock(done), maximumBlock), length - done));
        head.report = transport(done, n);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        events.clear();
        for (const auto& [sample, message] : midi)
            if (sample >= done && sample < done + n)
                events.addEvent(message, static_cast<int>(sample - done));
        processor.processBlock(buffer, events);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.left.begin() + done);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.right.begin() + done);
        done += n;
    }
    processor.setPlayHead(nullptr);
    return out;
}

BlockSizes fixedBlocks(int size)
{
    return [size](long) { return size; };
}

// ---------------------------------------------------------------------------------------------
// The instrument: every step a pulse of a few milliseconds (0.5 ms attack, 2 ms decay) of a
// 1 kHz square, unfiltered, with its own pan, so that an onset is sharp and names its step.

float panOfStep(int index) { return (2.0f * static_cast<float>(index) - 7.0f) / 8.0f; } // -0.875 ... 0.875

struct Pattern
{
    int rateIndex = 3;   // "1/16"
    double beats = 0.25; // its note value in quarter notes
    float swing = 0.0f;
    bool randomOrder = false;
};

void preparePulses(talvo::TalvoAudioProcessor& processor, int maximumBlock, const Pattern& pattern = {})
{
    processor.setPlayConfigDetails(0, 2, rate, maximumBlock);
    processor.prepareToPlay(rate, maximumBlock);
    setReal(processor, "vco1_wave", 2.0f);
    setReal(processor, "vco1_freq", 1000.0f);
    setReal(processor, "vcf_cutoff", 20000.0f);
    setReal(processor, "vcf_reso", 0.0f);
    setReal(processor, "vcf_eg_amt", 0.0f);
    setReal(processor, "vcf_drive", 0.0f);
    setReal(processor, "vca_eg_atk", 0.5f);
    setReal(processor, "vca_eg_dec", 2.0f);
    setReal(processor, "seq_rate", static_cast<float>(pattern.rateIndex));
    setReal(processor, "seq_swing", pattern.swing);
    setReal(processor, "seq_dir", pattern.randomOrder ? 3.0f : 0.0f);
    for (int i = 0; i < patternLength; ++i)
        setReal(processor, ("seq_pan_" + std::to_string(i + 1)).c_str(), panOfStep(i));
}

struct Onset
{
    long sample; // first sample of the pulse in the output
    int step;    // pattern index its pan names
};

// The pulse's energy over one period of its square (48 samples), left and right together
// (which the equal-power pan leaves as the voice's own): it rises the same way wherever in
// its period the square was when the step began.
constexpr long squarePeriod = 48;

std::vector<double> periodEnergy(const StereoAudio& audio)
{
    std::vector<double> energy(audio.left.size(), 0.0);
    const auto power = [&](std::size_t j) {
        const double l = audio.left[j], r = audio.right[j];
        return l * l + r * r;
    };
    double sum = 0.0;
    for (std::size_t i = 0; i < audio.left.size(); ++i)
    {
        sum += power(i);
        if (i >= static_cast<std::size_t>(squarePeriod))
            sum -= power(i - static_cast<std::size_t>(squarePeriod));
        energy[i] = std::max(sum, 0.0);
    }
    return energy;
}

// Onsets: that energy rising above a fifth of a pulse's greatest after at least a millisecond
// below it. The pan, from the two channels' energies over the pulse, names the step.
std::vector<Onset> onsetsOf(const StereoAudio& audio, double pulseEnergy)
{
    const double threshold = 0.2 * pulseEnergy;
    const long quietGap = 48;
    const auto energy = periodEnergy(audio);
    std::vector<Onset> found;
    long quiet = quietGap;
    const long n = static_cast<long>(energy.size());
    for (long i = 0; i < n; ++i)
    {
        if (energy[static_cast<std::size_t>(i)] <= threshold)
        {
            ++quiet;
            continue;
        }
        if (quiet >= quietGap)
        {
            double left = 0.0, right = 0.0;
            for (long j = std::max(0L, i - squarePeriod); j < std::min(n, i + 2 * squarePeriod); ++j)
            {
                const double l = audio.left[static_cast<std::size_t>(j)], r = audio.right[static_cast<std::size_t>(j)];
                left += l * l;
                right += r * r;
            }
            const double pan = std::atan2(std::sqrt(right), std::sqrt(left)) * 4.0 / M_PI - 1.0;
            found.push_back({ i, static_cast<int>(std::lround((pan * 8.0 + 7.0) / 2.0)) });
        }
        quiet = 0;
    }
    return found;
}

// The delay from a trigger to its onset in the output (the decimator's latency and the
// attack's first samples) and a pulse's greatest energy, measured with MIDI notes on a
// stopped transport at every place within the square's period and within blocks.
struct PulseShape
{
    long delay = 0;      // the shortest measured delay
    long spread = 0;     // how much longer the longest one is
    double energy = 0.0; // greatest energy of a pulse over one period of its square
    std::size_t notes = 0, found = 0;
};

PulseShape measurePulse()
{
    talvo::TalvoAudioProcessor processor;
    preparePulses(processor, 512);
    std::vector<std::pair<long, juce::MidiMessage>> notes;
    for (long at = 1000; at < 100000; at += 1001)
        notes.push_back({ at, juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)) });
    const auto audio = renderHost(processor, 102000, 512, fixedBlocks(512),
                                  [](long, int) { return BlockReport { 120.0, 0.0, false }; }, notes);

    PulseShape shape;
    const auto energy = periodEnergy(audio);
    shape.energy = *std::max_element(energy.begin(), energy.end());
    const auto found = onsetsOf(audio, shape.energy);
    shape.notes = notes.size();
    shape.found = found.size();
    long low = 1L << 40, high = -(1L << 40);
    for (std::size_t i = 0; i < std::min(found.size(), notes.size()); ++i)
    {
        low = std::min(low, found[i].sample - notes[i].first);
        high = std::max(high, found[i].sample - notes[i].first);
    }
    shape.delay = low;
    shape.spread = high - low;
    return shape;
}

const PulseShape& pulse()
{
    static const PulseShape shape = measurePulse();
    return shape;
}

// ---------------------------------------------------------------------------------------------
// The listener's check: each step expected from the exact timeline sounds once, as the right
// pattern step, within what the host's reports allow; nothing else sounds.

// The pattern index of an absolute step count: forward, or in random order one xorshift32
// draw per count from its seed (counts from 0 on).
class StepOrder
{
public:
    StepOrder(bool randomOrder, long long lastCount) : random(randomOrder)
    {
        if (!random)
            return;
        std::uint32_t s = 0x12345678u;
        for (long long k = 0; k <= lastCount; ++k)
        {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            draws.push_back(static_cast<int>(s % patternLength));
        }
    }

    int indexOf(long long k) const
    {
        if (random)
            return draws.at(static_cast<std::size_t>(k));
        return static_cast<int>(((k % patternLength) + patternLength) % patternLength);
    }

private:
    bool random;
    std::vector<int> draws;
};

struct Tally
{
    int expected = 0;
    int lost = 0;
    int doubled = 0;
    int wrongStep = 0;
    int stray = 0;
    long double worstError = 0.0L; // samples, over the steps heard
    std::string firstFault;

    bool clean() const { return lost == 0 && doubled == 0 && wrongStep == 0 && stray == 0; }

    void fault(const std::string& what)
    {
        if (firstFault.empty())
            firstFault = what;
    }
};

std::string describe(const Tally& t)
{
    char text[200];
    std::snprintf(text, sizeof text, "%d steps: %d lost, %d twice, %d wrong, %d stray, worst error %.1f samples",
                  t.expected, t.lost, t.doubled, t.wrongStep, t.stray, static_cast<double>(t.worstError));
    return text;
}

// allowed(exact): how far from its exact start (in samples) a step's onset may lie.
Tally listen(const std::vector<Onset>& onsets, const TempoMap& map, long length, const Pattern& pattern,
             const StepOrder& order, const std::function<long double(long double)>& allowed)
{
    const auto startOf = [&](long long k) {
        const long double swingDelay = k % 2 != 0 ? static_cast<long double>(pattern.swing) * 0.5L : 0.0L;
        return map.sampleOf((static_cast<long double>(k) + swingDelay) * pattern.beats);
    };
    // Steps whose pulse could reach beyond the render's end are left out, and so are onsets there.
    const long double last = static_cast<long double>(length - pulse().delay - 3000);
    const long long firstCount = std::llround(std::ceil(map.positionAt(0) / pattern.beats)) - 1;

    Tally tally;
    std::vector<int> heard;
    for (const Onset& o : onsets)
    {
        const long double trigger = static_cast<long double>(o.sample - pulse().delay);
        if (trigger > last)
            continue;
        // The step whose exact start is nearest.
        const long long estimate = std::llround(std::floor(map.positionAt(std::max(trigger, 0.0L)) / pattern.beats));
        long long k = estimate - 2;
        for (long long c = estimate - 1; c <= estimate + 2; ++c)
            if (std::abs(startOf(c) - trigger) < std::abs(startOf(k) - trigger))
                k = c;
        const long double error = trigger - startOf(k);
        if (k < firstCount || std::abs(error) > allowed(startOf(k)))
        {
            ++tally.stray;
            tally.fault("a pulse at sample " + std::to_string(o.sample) + " belongs to no step");
            continue;
        }
        const auto i = static_cast<std::size_t>(k - firstCount);
        if (heard.size() <= i)
            heard.resize(i + 1, 0);
        ++heard[i];
        tally.worstError = std::max(tally.worstError, std::abs(error));
        if (o.step != order.indexOf(k))
        {
            ++tally.wrongStep;
            tally.fault("step " + std::to_string(k) + " sounded as pattern step " + std::to_string(o.step));
        }
    }
    for (long long k = firstCount;; ++k)
    {
        const long double exact = startOf(k);
        if (exact > last - 1000.0L)
            break;
        if (exact < 0.0L)
            continue;
        ++tally.expected;
        const auto i = static_cast<std::size_t>(k - firstCount);
        const int times = i < heard.size() ? heard[i] : 0;
        if (times == 0)
        {
            ++tally.lost;
            tally.fault("step " + std::to_string(k) + " due at sample " + std::to_string(static_cast<long>(exact))
                        + " was lost");
        }
        if (times > 1)
        {
            ++tally.doubled;
            tally.fault("step " + std::to_string(k) + " sounded " + std::to_string(times) + " times");
        }
    }
    return tally;
}

TEST(StepSequencerRender, APulseSoundsTheSameTimeAfterItsTriggerWhereverItFalls)
{
    // The table below locates steps by this delay; its spread is added to every tolerance.
    EXPECT_EQ(pulse().found, pulse().notes);
    EXPECT_LE(pulse().spread, 2);
    EXPECT_GT(pulse().energy, 1.0);
}

// ---------------------------------------------------------------------------------------------
// The table: position errors, tempo jumps inside blocks and tempo ramps, as hosts of several
// kinds report them, at blocks of 64 to 2048 samples.

constexpr int randomBlocks = -1; // block sizes drawn from 1 ... 2048 for every block

// The tempo a block reports when the tempo changes inside it.
enum class TempoReport
{
    atFirstSample, // the tempo at the block's first sample
    atLastSample,  // the tempo at its last sample
    average        // the block's average, by which the position moves on exactly over the block
};

// How a host reports its blocks.
struct HostReports
{
    TempoReport tempo = TempoReport::atFirstSample;
    double errorSamples = 0.0;    // each block's position is off by up to this many samples, at random
    double ticksPerQuarter = 0.0; // positions are rounded to ticks, this many per quarter note (0: exact)
};

struct TimingRow
{
    const char* id;
    const char* name;
    double seconds;
    HostReports host;
    std::vector<int> blocks;
    std::function<TempoMap(double seconds)> tempo;
    Pattern pattern;
};

std::ostream& operator<<(std::ostream& out, const TimingRow& row) { return out << row.name; }

Tally playRow(const TimingRow& row, int blocks, unsigned seed)
{
    const TempoMap map = row.tempo(row.seconds);
    const long length = static_cast<long>(row.seconds * rate);
    const int maximumBlock = blocks == randomBlocks ? 2048 : blocks;
    const HostReports& host = row.host;

    talvo::TalvoAudioProcessor processor;
    preparePulses(processor, maximumBlock, row.pattern);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> error(-host.errorSamples, host.errorSamples);
    std::uniform_int_distribution<int> size(1, 2048);
    const auto audio = renderHost(
        processor, length, maximumBlock, [&](long) { return blocks == randomBlocks ? size(random) : blocks; },
        [&](long start, int n) {
            const long double first = start;
            double bpm = map.bpmAt(first);
            if (host.tempo == TempoReport::atLastSample)
                bpm = map.bpmAt(first + n - 1);
            if (host.tempo == TempoReport::average)
                bpm = static_cast<double>((map.positionAt(first + n) - map.positionAt(first)) * 60.0L * rate / n);
            long double position = map.positionAt(first);
            // The transport starts exactly where the timeline does; later blocks carry the error.
            if (start > 0 && host.errorSamples > 0.0)
                position += error(random) * bpm / (60.0 * rate);
            if (host.ticksPerQuarter > 0.0)
                position = std::round(position * host.ticksPerQuarter) / host.ticksPerQuarter;
            return BlockReport { bpm, static_cast<double>(position) };
        });

    const auto lastCount = static_cast<long long>(map.positionAt(length) / row.pattern.beats) + 4;
    const StepOrder order(row.pattern.randomOrder, lastCount);
    // Within a block the instrument can only go on at the tempo the block reports: a step may
    // sound early or late by the block's length times the tempo's change around it, relative
    // to the tempo. The position error (half a tick for rounded positions), the rounding to
    // whole samples at both ends and the spread of the measured delay come on top.
    const auto allowed = [&](long double exact) {
        const long double span = 2.0L * maximumBlock;
        const auto [low, high] = map.bpmRange(exact - span, exact + span);
        const long double halfTick =
            host.ticksPerQuarter > 0.0 ? 0.5L / host.ticksPerQuarter * 60.0L * rate / low : 0.0L;
        return static_cast<long double>(maximumBlock) * (high - low) / low + host.errorSamples + halfTick + 1.0L
               + static_cast<long double>(pulse().spread);
    };
    return listen(onsetsOf(audio, pulse().energy), map, length, row.pattern, order, allowed);
}

class StepTimingTable : public ::testing::TestWithParam<TimingRow>
{
};

TEST_P(StepTimingTable, EveryStepSoundsOnceAsTheRightStepWithinItsTolerance)
{
    const TimingRow& row = GetParam();
    unsigned seed = 1;
    for (int blocks : row.blocks)
    {
        const Tally t = playRow(row, blocks, seed++);
        const std::string size = blocks == randomBlocks ? std::string("random") : std::to_string(blocks);
        std::printf("  %-60s blocks %6s: %s\n", row.name, size.c_str(), describe(t).c_str());
        EXPECT_GT(t.expected, 0);
        EXPECT_TRUE(t.clean()) << row.name << ", blocks of " << size << ": " << describe(t)
                               << "; first: " << t.firstFault;
    }
}

constexpr HostReports tempoAtLastSample { TempoReport::atLastSample };
constexpr HostReports averageTempo { TempoReport::average };

TempoMap tempoJumps(double seconds) { return alternatingTempo(120.0, 135.0, 0.37, seconds); }
// A ramp of 47989 samples (about a second) never ends on a block boundary.
TempoMap tempoRamps(double seconds) { return sawtoothTempo(120.0, 180.0, 47989.0L, seconds); }

// Random blocks reach 2048 samples, so the steady rows need no fixed blocks of 2048; the
// tempo reported at a block's first sample is off by at most 7 samples at blocks of 64. A
// block's average tempo is further from the tempo at any of its samples the longer the
// block. Straight steps fall on ticks, where rounding never carries a position past a step's
// start; swung ones do not.
const TimingRow timingRows[] = {
    { "ErrorOf0_6Samples", "position error +-0.6 samples", 30.0, { TempoReport::atFirstSample, 0.6 }, { 64, 256, 512 },
      [](double s) { return steadyTempo(120.0, s); }, {} },
    { "ErrorOf2Samples", "position error +-2 samples", 30.0, { TempoReport::atFirstSample, 2.0 }, { 64, 256, 512 },
      [](double s) { return steadyTempo(120.0, s); }, {} },
    { "ErrorOf4_8Samples", "position error +-4.8 samples", 30.0, { TempoReport::atFirstSample, 4.8 },
      { 64, 256, 512, randomBlocks }, [](double s) { return steadyTempo(120.0, s); }, {} },
    { "ErrorAtAHugePosition", "position error +-4.8 samples at 1e11 quarter notes", 10.0,
      { TempoReport::atFirstSample, 4.8 }, { 512 }, [](double s) { return steadyTempo(120.0, s, 1.0e11L); }, {} },
    { "TempoJumps", "tempo 120 <-> 135 bpm every 0.37 s", 60.0, {}, { 256, 512, 1024, 2048 }, tempoJumps, {} },
    { "TempoJumpsReportedAtTheBlockEnd", "tempo jumps, reported at each block's last sample", 30.0,
      tempoAtLastSample, { 1024, 2048 }, tempoJumps, {} },
    { "TempoJumpsReportedAsTheBlockAverage", "tempo jumps, reported as each block's average", 30.0, averageTempo,
      { 2048 }, tempoJumps, {} },
    { "TempoRamps", "tempo ramps 120 -> 180 bpm, dropping back every second", 60.0, {}, { 64, 256, 512, 1024, 2048 },
      tempoRamps, {} },
    { "TempoRampsReportedAtTheBlockEnd", "tempo ramps, reported at each block's last sample", 30.0,
      tempoAtLastSample, { 1024, 2048 }, tempoRamps, {} },
    { "TempoRampsReportedAsTheBlockAverage", "tempo ramps, reported as each block's average", 30.0, averageTempo,
      { 2048 }, tempoRamps, {} },
    { "PositionsRoundedToTicks", "positions rounded to 480 ticks a quarter, 1/32 swing 0.33, 60 -> 80 bpm", 30.0,
      { TempoReport::atFirstSample, 0.0, 480.0 }, { 64, 256, 512 },
      [](double s) { return sawtoothTempo(60.0, 80.0, 47989.0L, s); }, Pattern { 5, 0.125, 0.33f, false } },
    { "RandomOrderWithSwing", "random order, 1/32, swing 0.5, tempo jumps, error +-2", 30.0,
      { TempoReport::atFirstSample, 2.0 }, { 128, 2048 }, tempoJumps, Pattern { 5, 0.125, 0.5f, true } },
};

std::string rowName(const ::testing::TestParamInfo<TimingRow>& row) { return row.param.id; }

INSTANTIATE_TEST_SUITE_P(HostTimeline, StepTimingTable, ::testing::ValuesIn(timingRows), rowName);

// ---------------------------------------------------------------------------------------------
// Relocations: loops, stops and starts, and jumps of the host's position. At 120 bpm and 48 kHz
// a "1/16" step is 6000 samples; the host cuts its blocks (480 samples) where it relocates.

constexpr long stepSamples = 6000;

// A stretch of the host's timeline: `length` samples from timeline sample `from`, playing or
// stopped there.
struct Stretch
{
    long length;
    long from;
    bool playing = true;
};

struct Heard
{
    long trigger; // output sample of the step's start
    int step;     // pattern index
};

// Where a host that plays the stretches one after another hears the steps: each step that
// starts at or after the position a stretch starts from, at its own sample.
std::vector<Heard> stepsOf(const std::vector<Stretch>& stretches)
{
    std::vector<Heard> heard;
    long at = 0;
    for (const Stretch& s : stretches)
    {
        if (s.playing)
            for (long k = static_cast<long>(std::ceil(static_cast<double>(s.from) / stepSamples));
                 k * stepSamples < s.from + s.length; ++k)
                heard.push_back({ at + k * stepSamples - s.from, static_cast<int>(((k % 8) + 8) % 8) });
        at += s.length;
    }
    return heard;
}

std::vector<Heard> playStretches(std::vector<Stretch> stretches)
{
    // A stopped tail lets the last pulses sound out.
    stretches.push_back({ 3000, stretches.back().from + stretches.back().length, false });
    long length = 0;
    for (const Stretch& s : stretches)
        length += s.length;
    const auto stretchAt = [&](long sample) {
        std::size_t i = 0;
        for (; sample >= stretches[i].length; ++i)
            sample -= stretches[i].length;
        return std::pair<const Stretch&, long> { stretches[i], sample };
    };

    talvo::TalvoAudioProcessor processor;
    preparePulses(processor, 480);
    const auto audio = renderHost(
        processor, length, 480,
        [&](long start) {
            const auto [s, into] = stretchAt(start);
            return static_cast<int>(std::min<long>(480, s.length - into));
        },
        [&](long start, int) {
            const auto [s, into] = stretchAt(start);
            const long timeline = s.playing ? s.from + into : s.from;
            return BlockReport { 120.0, static_cast<double>(timeline) / 24000.0, s.playing };
        });

    std::vector<Heard> heard;
    for (const Onset& o : onsetsOf(audio, pulse().energy))
        heard.push_back({ o.sample - pulse().delay, o.step });
    return heard;
}

struct RelocationCase
{
    const char* what;
    std::vector<Stretch> stretches;
    std::vector<Heard> extra;  // steps heard besides those of stepsOf
    std::vector<long> silent;  // triggers of stepsOf that do not sound
};

TEST(StepSequencerRender, ALoopAStopAndStartOrAJumpPlaysOnlyTheStepsFromTheNewPositionOn)
{
    const RelocationCase cases[] = {
        { "a loop back to a step boundary plays that step at once",
          { { 96000, 0 }, { 48000, 48000 }, { 48000, 48000 } }, {}, {} },
        { "a loop back into the middle of a step waits for the next one",
          { { 90000, 0 }, { 45000, 45000 }, { 45000, 45000 } }, {}, {} },
        // Step 8 starts at 48000: a loop is no position error, however close after a step it lands.
        { "a loop back to 500 samples after a step (under a quarter of a step) waits for the next one",
          { { 90000, 0 }, { 41500, 48500 } }, {}, {} },
        { "a start in the middle of a step after a stop waits for the next one",
          { { 30000, 0 }, { 20000, 30000, false }, { 30000, 33000 } }, {}, {} },
        { "a start on a step boundary after a stop plays that step at once",
          { { 30000, 0 }, { 10000, 30000, false }, { 24000, 60000 } }, {}, {} },
        { "pre-roll counts the steps before position 0",
          { { 96000, -48000 } }, {}, {} },
        // Step 6 starts at 36000; the first stretch ends 10 samples before it. A quarter of a
        // step is 1500 samples.
        { "a jump forward by half a step leaves the step it passed silent",
          { { 35990, 0 }, { 12000, 38990 } }, {}, {} },
        { "a jump forward by 1000 samples (under a quarter of a step) is a position error: the step it passed plays at once",
          { { 35990, 0 }, { 12000, 36990 } }, { { 35990, 6 } }, {} },
        // The first stretch plays step 6, 12 samples before it ends.
        { "a jump back by half a step plays the step again",
          { { 36012, 0 }, { 12000, 33012 } }, {}, {} },
        { "a position 1000 samples behind (under a quarter of a step) does not play the step again",
          { { 36012, 0 }, { 12000, 35012 } }, {}, { 36012 + 988 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto expected = stepsOf(c.stretches);
        for (long trigger : c.silent)
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [&](const Heard& h) { return h.trigger == trigger; }),
                           expected.end());
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        std::sort(expected.begin(), expected.end(),
                  [](const Heard& a, const Heard& b) { return a.trigger < b.trigger; });

        const auto heard = playStretches(c.stretches);
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_NEAR(static_cast<double>(heard[i].trigger), static_cast<double>(expected[i].trigger),
                        static_cast<double>(pulse().spread) + 1.0)
                << "pulse " << i;
            EXPECT_EQ(heard[i].step, expected[i].step) << "pulse " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Loops whose end falls inside a block. At 120 bpm and 48 kHz a quarter note is 24000 samples
// and a "1/16" step 6000. The host plays from `lead` samples before the loop's start and then
// loops, in periods of 512 samples. One kind of host ends a block at the loop's end and starts
// the next at its start (the period split in two); the other renders whole periods, each
// reporting the position of its first sample, so one period crosses the loop's end and the
// next reports a position a little after the loop's start. Either may report its loop points.

constexpr long samplesPerQuarter = 24000;
constexpr int period = 512;

enum class LoopingHost
{
    splitsAtTheEnd,      // ends a block exactly at the loop's end
    wholePeriods,        // crosses the loop's end inside a period
    wholePeriodsInChunks // the same, prepared for blocks of 160: the instrument renders each period in chunks
};

struct LoopRow
{
    const char* id;
    const char* name;
    double start, end; // the loop, in quarter notes
    // The pattern step heard where a later pass begins, from a host that renders whole periods
    // and does not report its loop: a loop end on the step grid is heard as the timeline's next
    // step, which the crossing period plays at the wrap.
    int firstStepWithoutLoopPoints;
};

// A step of the looped timeline: where the host's output plays it, and its pattern step.
struct LoopStep
{
    long sample;
    int step;
    bool passStart; // the first step of a pass after the first
};

struct LoopPlay
{
    long loopStart, loopEnd; // timeline samples
    long lead;               // the transport starts this many samples before the loop's start
    int passes;              // passes begun: the first (with the lead), whole ones, and one stopped half-way

    long loopLength() const { return loopEnd - loopStart; }
    long firstWrap() const { return lead + loopLength(); } // output sample where the host first loops
    // The transport stops at the end of the period that reaches the middle of the last pass.
    long playedLength() const
    {
        const long middle = firstWrap() + (passes - 2) * loopLength() + loopLength() / 2;
        return (middle + period - 1) / period * period;
    }

    // The timeline sample the host plays at an output sample.
    long timelineAt(long sample) const
    {
        if (sample < firstWrap())
            return loopStart - lead + sample;
        return loopStart + (sample - firstWrap()) % loopLength();
    }

    // The output sample of the host's next wrap at or after `sample`.
    long nextWrap(long sample) const
    {
        if (sample < firstWrap())
            return firstWrap();
        return firstWrap() + ((sample - firstWrap()) / loopLength() + 1) * loopLength();
    }

    // Every step starting inside a pass (the first from where the transport starts), at the
    // output sample where it plays, up to where the transport stops.
    std::vector<LoopStep> steps() const
    {
        std::vector<LoopStep> found;
        for (int pass = 0; pass < passes; ++pass)
        {
            const long from = pass == 0 ? loopStart - lead : loopStart;
            const long at = pass == 0 ? 0 : firstWrap() + (pass - 1) * loopLength();
            const long first = static_cast<long>(std::ceil(static_cast<double>(from) / stepSamples));
            for (long k = first; k * stepSamples < loopEnd && at + k * stepSamples - from < playedLength(); ++k)
                found.push_back({ at + k * stepSamples - from, static_cast<int>(((k % 8) + 8) % 8),
                                  pass > 0 && k * stepSamples == loopStart });
        }
        return found;
    }
};

// How a looping host drives the instrument.
struct LoopingHostKind
{
    LoopingHost blocks;
    bool reportsLoop;
    double ticksPerQuarter = 0.0; // positions and loop points rounded to ticks, this many a quarter note (0: exact)
};

std::vector<Onset> renderLoop(const LoopRow& row, const LoopPlay& loop, const LoopingHostKind& host)
{
    const auto rounded = [&](double position) {
        return host.ticksPerQuarter > 0.0 ? std::round(position * host.ticksPerQuarter) / host.ticksPerQuarter
                                          : position;
    };
    const long stopped = 4000; // a stopped tail lets the last pulse sound out

    talvo::TalvoAudioProcessor processor;
    preparePulses(processor, host.blocks == LoopingHost::wholePeriodsInChunks ? 160 : period);
    const auto audio = renderHost(
        processor, loop.playedLength() + stopped, period,
        [&](long start) {
            const long rest = period - start % period;
            if (host.blocks != LoopingHost::splitsAtTheEnd || start >= loop.playedLength())
                return static_cast<int>(rest);
            return static_cast<int>(std::min(rest, loop.nextWrap(start) - start));
        },
        [&](long start, int) {
            BlockReport report { 120.0, rounded(static_cast<double>(loop.timelineAt(start)) / samplesPerQuarter),
                                 start < loop.playedLength() };
            if (host.reportsLoop)
            {
                report.looping = true;
                report.loopStart = rounded(row.start);
                report.loopEnd = rounded(row.end);
            }
            return report;
        });
    return onsetsOf(audio, pulse().energy);
}

LoopPlay loopPlay(const LoopRow& row, long lead)
{
    return { std::lround(row.start * samplesPerQuarter), std::lround(row.end * samplesPerQuarter), lead, 7 };
}

Tally playLoop(const LoopRow& row, const LoopingHostKind& host, long lead)
{
    const LoopPlay loop = loopPlay(row, lead);
    const auto onsets = renderLoop(row, loop, host);

    // Each onset belongs to the step due at or up to `late` samples before it; every step due
    // sounds once, as its pattern step, on time. Where a later pass begins, a host that crosses
    // the loop's end inside a period may let the first step sound late: by up to a millisecond
    // when it reports the loop (an end in a period's last millisecond is taken up by the next
    // period), by less than the period when it does not, and then as the step that host's
    // timeline gives.
    // Positions rounded to ticks are off by up to half a tick, but for the block that starts
    // exactly at the loop's start (on a tick): its step sounds on time.
    const bool crossesTheEnd = host.blocks != LoopingHost::splitsAtTheEnd;
    const long lateStart = !crossesTheEnd ? 0 : (host.reportsLoop ? 48 : period - 1);
    const long halfTick =
        host.ticksPerQuarter > 0.0 ? std::lround(std::ceil(0.5 * samplesPerQuarter / host.ticksPerQuarter)) : 0;
    const long exact = pulse().spread + 1;
    const auto expected = loop.steps();
    std::vector<int> times(expected.size(), 0);
    Tally tally;
    tally.expected = static_cast<int>(expected.size());
    for (const Onset& o : onsets)
    {
        const long trigger = o.sample - pulse().delay;
        std::size_t match = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const LoopStep& e = expected[i];
            const long tolerance = e.passStart && !crossesTheEnd ? exact : exact + halfTick;
            const long late = e.passStart ? lateStart : 0;
            if (trigger >= e.sample - tolerance && trigger <= e.sample + late + tolerance)
                match = i;
        }
        if (match == expected.size())
        {
            ++tally.stray;
            tally.fault("a pulse at sample " + std::to_string(o.sample) + " belongs to no step");
            continue;
        }
        const LoopStep& e = expected[match];
        ++times[match];
        tally.worstError = std::max(tally.worstError, static_cast<long double>(std::labs(trigger - e.sample)));
        const int step = crossesTheEnd && !host.reportsLoop && e.passStart ? row.firstStepWithoutLoopPoints : e.step;
        if (o.step != step)
        {
            ++tally.wrongStep;
            tally.fault("the step due at sample " + std::to_string(e.sample) + " sounded as pattern step "
                        + std::to_string(o.step) + ", not " + std::to_string(step));
        }
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        if (times[i] == 0)
        {
            ++tally.lost;
            tally.fault("the step due at sample " + std::to_string(expected[i].sample) + " was lost");
        }
        if (times[i] > 1)
        {
            ++tally.doubled;
            tally.fault("the step due at sample " + std::to_string(expected[i].sample) + " sounded "
                        + std::to_string(times[i]) + " times");
        }
    }
    return tally;
}

class LoopTable : public ::testing::TestWithParam<LoopRow>
{
};

// Leads after which the loop's end falls at different places in the periods, some in a
// period's last millisecond.
constexpr long loopLeads[] = { 200, 5000 };

TEST_P(LoopTable, EveryPassPlaysEveryStepOnceAsTheRightStep)
{
    const LoopRow& row = GetParam();
    struct Host
    {
        LoopingHostKind kind;
        const char* name;
    };
    const Host hosts[] = {
        { { LoopingHost::splitsAtTheEnd, true }, "split at the end, loop reported" },
        { { LoopingHost::splitsAtTheEnd, false }, "split at the end, loop not reported" },
        // The loop end it reports may then lie a few samples inside the block that ends at the real one.
        { { LoopingHost::splitsAtTheEnd, true, 1920.0 }, "split at the end, loop reported, in 1920 ticks" },
        { { LoopingHost::wholePeriods, true }, "whole periods, loop reported" },
        { { LoopingHost::wholePeriods, false }, "whole periods, loop not reported" },
        { { LoopingHost::wholePeriodsInChunks, true }, "whole periods in chunks of 160, loop reported" },
    };
    for (long lead : loopLeads)
        for (const Host& host : hosts)
        {
            const Tally t = playLoop(row, host.kind, lead);
            std::printf("  loop %-12s %-48s lead %5ld: %s\n", row.name, host.name, lead, describe(t).c_str());
            EXPECT_GT(t.expected, 0);
            EXPECT_TRUE(t.clean()) << "loop " << row.name << ", " << host.name << ", lead " << lead << ": "
                                   << describe(t) << "; first: " << t.firstFault;
        }
}

// The loops of 1.9 and 1.99 quarter notes end off the step grid, the second 240 samples
// before a step; 2.048 ends 1152 samples after a step (and spans 96 whole periods); 1.5 ends
// on the grid after 6 of the 8 steps; the last starts on step 4.
const LoopRow loopRows[] = {
    { "From0To1_9", "0-1.9", 0.0, 1.9, 0 },       { "From0To1_99", "0-1.99", 0.0, 1.99, 0 },
    { "From0To2_048", "0-2.048", 0.0, 2.048, 0 }, { "From0To1_5", "0-1.5", 0.0, 1.5, 6 },
    { "From1To2_3", "1-2.3", 1.0, 2.3, 4 },
};

std::string loopRowName(const ::testing::TestParamInfo<LoopRow>& row) { return row.param.id; }

INSTANTIATE_TEST_SUITE_P(HostLoops, LoopTable, ::testing::ValuesIn(loopRows), loopRowName);

} // namespace
