#include "engine/StepSequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// A fake host: plays its transport through blocks of any size, reporting each block's
// position in quarter notes as a host does, and records every step the walk schedules at the
// absolute host sample where it plays.

struct HeardStep
{
    std::int64_t sample;    // absolute host sample
    std::int64_t stepCount;
};

class FakeHost
{
public:
    explicit FakeHost(double rate = 48000.0, double tempo = 120.0) : sampleRate(rate), bpm(tempo)
    {
        sequencer.prepare(rate);
    }

    double samplesPerBeat() const { return sampleRate * 60.0 / bpm; }
    double positionOf(double sample) const { return sample * bpm / (60.0 * sampleRate); }

    // One block of n samples at the current host sample (reported `early` samples too early;
    // a negative value reports it late, that is ahead).
    void block(int n, double early = 0.0)
    {
        const StepTransport transport { bpm, positionOf(static_cast<double>(hostSample) - early), playing };
        scheduleSteps(transport, sampleRate, n, sequencer, rateMultiplier, lastScheduledStep, previousChunk,
                      stepLengthSamples, steps);
        for (const auto& s : steps)
        {
            EXPECT_GE(s.sampleOffset, 0);
            EXPECT_LT(s.sampleOffset, n);
            heard.push_back({ hostSample + s.sampleOffset, s.stepCount });
        }
        if (playing)
            hostSample += n;
    }

    void play(std::int64_t samples, int blockSize)
    {
        while (samples > 0)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(blockSize, samples));
            block(n);
            samples -= n;
        }
    }

    void locate(std::int64_t sample) { hostSample = sample; }

    double sampleRate;
    double bpm;
    bool playing = true;
    std::int64_t hostSample = 0;
    StepSequencer sequencer;
    float rateMultiplier = 1.0f;
    std::int64_t lastScheduledStep = -1;
    ScheduledChunk previousChunk;
    double stepLengthSamples = 0.0;
    ScheduledStepList steps;
    std::vector<HeardStep> heard;
};

std::vector<int> orderOf(StepSequencer& seq, int direction, int length, int first, int count)
{
    seq.direction = direction;
    seq.length = length;
    std::vector<int> order;
    for (int k = first; k < first + count; ++k)
        order.push_back(seq.orderIndex(k));
    return order;
}

std::uint32_t xorshiftLoop(std::uint32_t s, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
    }
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Timeline arithmetic

TEST(StepTimeline, RateIndicesGiveTheirNoteValuesInQuarterNotes)
{
    const double expected[] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(rateToBeats(i), expected[i]) << "rate " << i;
    EXPECT_DOUBLE_EQ(rateToBeats(-1), 0.25);
    EXPECT_DOUBLE_EQ(rateToBeats(6), 0.25);
}

TEST(StepTimeline, SwingDelaysOddStepsByHalfTheSwing)
{
    EXPECT_DOUBLE_EQ(stepStartPosition(1, 0.25, 0.5), 0.3125);
    EXPECT_DOUBLE_EQ(stepStartPosition(2, 0.25, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(stepStartPosition(-1, 0.25, 0.5), -0.1875); // negative odd counts swing too
    EXPECT_DOUBLE_EQ(stepStartPosition(3, 0.25, 0.0), 0.75);

    struct Case
    {
        double position;
        double swing;
        std::int64_t step;
    };
    const Case cases[] = { { 0.0, 0.0, 0 },     { 0.2499, 0.0, 0 },  { 0.25, 0.0, 1 },    { 0.3, 0.5, 0 },
                           { 0.3125, 0.5, 1 },  { 0.5, 0.5, 2 },     { 0.49, 0.75, 1 },   { -0.1, 0.0, -1 },
                           { -0.2, 0.5, -2 },   { -0.1875, 0.5, -1 }, { 1000.0, 0.0, 4000 } };
    for (const auto& c : cases)
        EXPECT_EQ(stepAtPosition(c.position, 0.25, c.swing), c.step) << "position " << c.position << " swing " << c.swing;

    EXPECT_EQ(stepAtPosition(10.0, 0.0, 0.0), 0);
    EXPECT_EQ(stepAtPosition(10.0, -1.0, 0.0), 0);
}

TEST(StepTimeline, GridRoundsToTheNearestSampleWithHalvesGoingLater)
{
    EXPECT_EQ(stepGridSample(5512.5), 5513);
    EXPECT_EQ(stepGridSample(5512.49), 5512);
    EXPECT_EQ(stepGridSample(-0.5), 0);
    EXPECT_EQ(stepGridSample(-0.51), -1);
    EXPECT_EQ(stepGridSample(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_GT(stepGridSample(1.0e300), std::int64_t { 1 } << 61);
}

// ---------------------------------------------------------------------------------------------
// Pattern order

TEST(StepSequencer, StepOrderFollowsTheDirection)
{
    struct Case
    {
        int direction;
        int length;
        int first;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        { StepSequencer::forward, 3, 0, { 0, 1, 2, 0, 1, 2, 0 } },
        { StepSequencer::reverse, 3, 0, { 2, 1, 0, 2, 1, 0, 2 } },
        { StepSequencer::pendulum, 3, 0, { 0, 1, 2, 1, 0, 1, 2 } },
        { StepSequencer::pendulum, 4, 0, { 0, 1, 2, 3, 2, 1, 0, 1 } },
        { StepSequencer::forward, 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 } },
        { StepSequencer::reverse, 8, 0, { 7, 6, 5, 4, 3, 2, 1, 0, 7, 6 } },
        { StepSequencer::pendulum, 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1 } },
        { StepSequencer::forward, 3, -4, { 2, 0, 1, 2, 0 } }, // counts before the host's position 0
        { StepSequencer::reverse, 3, -4, { 0, 2, 1, 0, 2 } },
        { StepSequencer::pendulum, 3, -4, { 0, 1, 2, 1, 0 } },
        { StepSequencer::pendulum, 1, 0, { 0, 0, 0, 0 } },
        { StepSequencer::random, 1, 0, { 0, 0, 0, 0 } },
        { StepSequencer::forward, 0, 0, { 0, 0, 0 } },        // length clamped to 1
        { StepSequencer::forward, 12, 6, { 6, 7, 0, 1 } },    // and to 8
        { 4, 8, 0, { 0, 0, 0, 0 } },                          // unknown direction
        { -1, 8, 0, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        StepSequencer seq;
        EXPECT_EQ(orderOf(seq, c.direction, c.length, c.first, static_cast<int>(c.order.size())), c.order)
            << "direction " << c.direction << ", length " << c.length << ", from " << c.first;
    }
}

TEST(StepSequencer, RandomOrderAfterResetRepeatsTheSameSequence)
{
    StepSequencer seq;
    seq.direction = StepSequencer::random;
    seq.prepare(48000.0);

    const std::uint32_t states[] = { 2274908837u, 358294691u, 1210119364u, 2176035992u };
    const int indices[] = { 5, 3, 4, 0 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(seq.orderIndex(k), indices[k]) << "count " << k;
        EXPECT_EQ(seq.randomState, states[k]) << "count " << k;
    }

    EXPECT_EQ(seq.orderIndex(3), 0); // the same count again: no draw
    EXPECT_EQ(seq.randomState, states[3]);

    seq.orderIndex(1); // a backwards jump draws once more
    EXPECT_EQ(seq.randomState, xorshiftLoop(states[3], 1));
    EXPECT_EQ(seq.randomCount, 1);

    seq.reset();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(seq.orderIndex(k), indices[k]) << "count " << k << " after reset";
}

TEST(StepSequencer, RandomOrderAfterAFarJumpDrawsOncePerStepPassed)
{
    // A host that starts an hour into a song lands on the same random step as one that
    // played all the way there.
    for (std::int64_t target : { std::int64_t { 3000 }, std::int64_t { 115200 }, std::int64_t { 5000000 } })
    {
        StepSequencer jumped;
        jumped.direction = StepSequencer::random;
        const int index = jumped.orderIndex(target);
        EXPECT_EQ(jumped.randomState, xorshiftLoop(StepSequencer::randomSeed, static_cast<std::uint64_t>(target + 1)));
        EXPECT_EQ(index, static_cast<int>(jumped.randomState % 8u));
    }
}

TEST(StepSequencer, XorshiftJumpAheadMatchesSteppingOneByOne)
{
    for (std::uint64_t count : { 0ull, 1ull, 2ull, 2047ull, 2048ull, 2049ull, 4096ull, 65537ull, 1000003ull })
        EXPECT_EQ(xorshift32Advance(StepSequencer::randomSeed, count), xorshiftLoop(StepSequencer::randomSeed, count))
            << count << " steps";
    EXPECT_EQ(xorshift32Advance(0xdeadbeefu, 99999), xorshiftLoop(0xdeadbeefu, 99999));
}

// ---------------------------------------------------------------------------------------------
// Step values and note-ons

TEST(StepSequencer, StepPitchFollowsRangeAndQuantize)
{
    struct Case
    {
        float lane;
        int range;
        int quantize;
        float semitones;
    };
    const Case cases[] = {
        { 0.5f, 1, 0, 6.0f },   { 0.55f, 1, 0, 6.6f },  { 0.55f, 1, 1, 7.0f },  { 0.5f, 0, 0, 2.5f },
        { 0.5f, 0, 1, 3.0f },   { -0.5f, 0, 1, -3.0f }, { 1.0f, 2, 0, 24.0f },  { -1.0f, 7, 0, -24.0f },
        { 0.5f, 1, 2, 6.0f },   { 0.55f, 1, 5, 6.6f },  // only quantize 1 rounds
    };
    for (const auto& c : cases)
    {
        StepSequencer seq;
        seq.pitchLane[2] = c.lane;
        seq.velocityLane[2] = 0.3f;
        seq.panLane[2] = -0.6f;
        seq.pitchRange = c.range;
        seq.quantize = c.quantize;
        seq.selectStep(2);
        EXPECT_FLOAT_EQ(seq.currentPitch, c.semitones) << "lane " << c.lane << " range " << c.range << " quantize " << c.quantize;
        EXPECT_EQ(seq.currentVelocity, 0.3f);
        EXPECT_EQ(seq.currentPan, -0.6f);
        EXPECT_EQ(seq.getCurrentStep(), 2);
    }
}

TEST(StepSequencer, SelectionIsClampedToTheLengthButALengthChangeDoesNotMoveTheStep)
{
    StepSequencer seq;
    seq.length = 5;
    seq.selectStep(7);
    EXPECT_EQ(seq.getCurrentStep(), 4);
    seq.selectStep(-2);
    EXPECT_EQ(seq.getCurrentStep(), 0);

    seq.length = 8;
    seq.selectStep(6);
    seq.length = 3;
    EXPECT_EQ(seq.getCurrentStep(), 6);
    seq.advanceTo(1);
    EXPECT_EQ(seq.getCurrentStep(), 1);
}

TEST(StepSequencer, NoteOnMovesOneStepForwardInEveryOrderButRandom)
{
    struct Case
    {
        int direction;
        int length;
        int from;
        int to;
    };
    const Case cases[] = { { StepSequencer::forward, 8, 4, 5 },  { StepSequencer::reverse, 8, 4, 5 },
                           { StepSequencer::pendulum, 8, 7, 0 }, { StepSequencer::forward, 3, 2, 0 },
                           { StepSequencer::forward, 8, 7, 0 },  { 9, 8, 2, 3 } };
    for (const auto& c : cases)
    {
        StepSequencer seq;
        seq.direction = c.direction;
        seq.length = c.length;
        seq.selectStep(c.from);
        seq.advanceOnNote();
        EXPECT_EQ(seq.getCurrentStep(), c.to) << "direction " << c.direction << " from " << c.from;
    }

    // A step beyond a shortened pattern wraps into it.
    StepSequencer seq;
    seq.selectStep(6);
    seq.length = 4;
    seq.advanceOnNote();
    EXPECT_EQ(seq.getCurrentStep(), 3);
}

TEST(StepSequencer, NoteOnInRandomOrderDrawsWithoutTouchingTheStepCount)
{
    StepSequencer seq;
    seq.direction = StepSequencer::random;
    seq.orderIndex(2);
    seq.advanceOnNote();
    EXPECT_EQ(seq.randomCount, 2);
    const std::uint32_t expectedState = xorshiftLoop(StepSequencer::randomSeed, 4);
    EXPECT_EQ(seq.randomState, expectedState);
    EXPECT_EQ(seq.getCurrentStep(), static_cast<int>(expectedState % 8u));
    EXPECT_EQ(seq.randomIndex, seq.getCurrentStep());
}

TEST(StepSequencer, ResetReturnsToStepZeroAndKeepsLanesAndSettings)
{
    StepSequencer seq;
    EXPECT_EQ(seq.getCurrentStep(), 0);
    EXPECT_EQ(seq.currentVelocity, 0.8f);

    seq.pitchLane[0] = 0.25f;
    seq.velocityLane[0] = 0.5f;
    seq.direction = StepSequencer::random;
    seq.length = 6;
    seq.orderIndex(10);
    seq.selectStep(3);

    seq.prepare(44100.0);
    EXPECT_EQ(seq.sampleRate, 44100.0);
    EXPECT_EQ(seq.getCurrentStep(), 0);
    EXPECT_EQ(seq.randomCount, -1);
    EXPECT_EQ(seq.randomIndex, 0);
    EXPECT_EQ(seq.randomState, StepSequencer::randomSeed);
    EXPECT_FLOAT_EQ(seq.currentPitch, 3.0f);
    EXPECT_EQ(seq.currentVelocity, 0.5f);
    EXPECT_EQ(seq.length, 6);
    EXPECT_EQ(seq.direction, StepSequencer::random);
}

TEST(StepSequencer, EditorReadsAValidStepWhileTheAudioThreadAdvances)
{
    StepSequencer seq;
    std::atomic<bool> done { false };
    std::thread editor([&] {
        while (!done.load())
        {
            const int step = seq.getCurrentStep();
            ASSERT_GE(step, 0);
            ASSERT_LT(step, 8);
        }
    });
    for (std::int64_t k = 0; k < 200000; ++k)
        seq.advanceTo(k);
    done = true;
    editor.join();
    EXPECT_EQ(seq.getCurrentStep(), static_cast<int>(199999 % 8));
}

// ---------------------------------------------------------------------------------------------
// Host-locked scheduling

TEST(StepScheduling, StartAtZeroPlaysStepZeroAtOnceAndTheNextAtItsExactSample)
{
    FakeHost host(48000.0, 120.0); // one "1/16" step is 6000 samples
    host.block(512);
    ASSERT_EQ(host.steps.size(), 1);
    EXPECT_EQ(host.steps[0].sampleOffset, 0);
    EXPECT_EQ(host.steps[0].stepCount, 0);
    EXPECT_DOUBLE_EQ(host.stepLengthSamples, 6000.0);

    host.play(5632 - 512, 512);
    host.block(512); // the block starting at sample 5632
    ASSERT_EQ(host.steps.size(), 1);
    EXPECT_EQ(host.steps[0].sampleOffset, 368);
    EXPECT_EQ(host.steps[0].stepCount, 1);
}

TEST(StepScheduling, SwingMovesOnlyTheOddSteps)
{
    FakeHost host(48000.0, 120.0);
    host.sequencer.swing = 0.5f; // odd steps a quarter of a step late
    host.play(30000, 300);
    const std::vector<std::int64_t> expected = { 0, 7500, 12000, 19500, 24000 };
    ASSERT_EQ(host.heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(host.heard[i].sample, expected[i]) << "step " << i;
        EXPECT_EQ(host.heard[i].stepCount, static_cast<std::int64_t>(i));
    }
}

TEST(StepScheduling, HostLaggingByLessThanAQuarterOfAStepDoesNotReplayAStep)
{
    // A quarter of a "1/16" step at 120 bpm is 1500 samples; a host further behind has
    // relocated, and the step plays again.
    struct Case
    {
        std::int64_t early; // samples the next block's position is reported too early
        bool replays;
        int offset;         // where step 1 sounds again in that block
    };
    const Case cases[] = { { 20, false, 0 },    { 100, false, 0 },   { 1480, false, 0 },
                           { 1520, true, 1508 }, { 2000, true, 1988 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.early << " samples early");
        FakeHost host(48000.0, 120.0);
        host.play(5500, 500);
        host.block(512); // [5500, 6012): step 1 sounds 12 samples before the end
        ASSERT_EQ(host.heard.back().stepCount, 1);
        ASSERT_EQ(host.heard.back().sample, 6000);

        host.block(2048, static_cast<double>(c.early));
        if (c.replays)
        {
            ASSERT_EQ(host.steps.size(), 1);
            EXPECT_EQ(host.steps[0].stepCount, 1);
            EXPECT_EQ(host.steps[0].sampleOffset, c.offset);
        }
        else
        {
            EXPECT_TRUE(host.steps.empty());
        }

        // Either way the sequence goes on from the host's reported position.
        host.play(12000, 512);
        EXPECT_EQ(host.heard.back().stepCount, 3);
        EXPECT_EQ(host.heard[host.heard.size() - 2].stepCount, 2);
    }
}

TEST(StepScheduling, HostRunningAheadByLessThanAQuarterOfAStepStillPlaysTheStepItPassed)
{
    // Further ahead than a quarter of a step (1500 samples) the host has jumped, and the step
    // it passed stays silent.
    struct Case
    {
        std::int64_t start; // host sample of the block whose position is off, at or just before a step
        double ahead;       // samples its position is reported ahead
        bool plays;         // whether the step sounds in that block
        int offset;         // and where
    };
    const Case cases[] = {
        { 6000, 0.4, true, 0 },    { 6000, 0.6, true, 0 },     { 6000, 1.0, true, 0 },     { 6000, 3.0, true, 0 },
        { 6000, 60.0, true, 0 },   { 6000, 1480.0, true, 0 },  { 6000, -1.0, true, 1 },    { 6000, 1520.0, false, 0 },
        { 6000, 3000.0, false, 0 },
        { 5999, 3.0, true, 0 },  // the block before ended a sample before the step
        { 0, 3.0, true, 0 },     // step 0 after a count-in, whose last step was step -1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block at " << c.start << ", " << c.ahead << " samples ahead");
        FakeHost host(48000.0, 120.0);
        host.locate(c.start - 6000 * 4);
        host.play(6000 * 4, 500);
        const std::int64_t step = (c.start + 5999) / 6000;
        ASSERT_EQ(host.heard.back().stepCount, step - 1);

        host.block(512, -c.ahead);
        if (c.plays)
        {
            ASSERT_EQ(host.steps.size(), 1);
            EXPECT_EQ(host.steps[0].stepCount, step);
            EXPECT_EQ(host.steps[0].sampleOffset, c.offset);
        }
        else
        {
            EXPECT_TRUE(host.steps.empty());
        }

        // Either way every later step sounds once.
        host.play(12500, 512);
        EXPECT_EQ(host.heard.back().stepCount, step + 2);
        EXPECT_EQ(host.heard[host.heard.size() - 2].stepCount, step + 1);
    }
}

namespace
{
// Two chunks as a host reports them, the tempo having changed inside the first: the first
// reports tempo `before` at `position`, the second the tempo after the change and the position
// the host actually reached.
struct TempoChange
{
    double before, after;
    int changeAt;   // sample of the first chunk from which the tempo is `after`
    double position;
    int rateIndex;
};

struct TwoChunks
{
    ScheduledStepList first, second;
};

TwoChunks scheduleAcrossATempoChange(const TempoChange& c)
{
    constexpr double rate = 48000.0;
    constexpr int n = 2048;
    StepSequencer sequencer;
    sequencer.rateIndex = c.rateIndex;
    std::int64_t last = -1;
    ScheduledChunk previous;
    double length = 0.0;
    TwoChunks result;
    scheduleSteps({ c.before, c.position, true }, rate, n, sequencer, 1.0f, last, previous, length, result.first);
    const double reached = c.position + (c.changeAt * c.before + (n - c.changeAt) * c.after) / (60.0 * rate);
    scheduleSteps({ c.after, reached, true }, rate, n, sequencer, 1.0f, last, previous, length, result.second);
    return result;
}
} // namespace

TEST(StepScheduling, ATempoRiseInsideABlockPlaysTheStepItBroughtForwardAtTheNextBlocksStart)
{
    // At 120 bpm the block from 1.4125 quarter notes ends 52 samples before step 6 (1.5); the
    // tempo rises to 135 bpm 100 samples in, so the host is 170 samples past step 6 when the
    // next block starts.
    const auto chunks = scheduleAcrossATempoChange({ 120.0, 135.0, 100, 1.4125, 3 });
    EXPECT_TRUE(chunks.first.empty());
    ASSERT_EQ(chunks.second.size(), 1);
    EXPECT_EQ(chunks.second[0].stepCount, 6);
    EXPECT_EQ(chunks.second[0].sampleOffset, 0);
}

TEST(StepScheduling, ATempoFallInsideABlockDoesNotPlayTheStepItPushedBackAgain)
{
    // At 135 bpm the block from 1.40625 quarter notes plays step 6 (1.5) at sample 2000; the
    // tempo falls to 120 bpm 16 samples in, so step 6 is really 200 samples after the next
    // block's start: it already sounded and must not sound again.
    const auto chunks = scheduleAcrossATempoChange({ 135.0, 120.0, 16, 1.40625, 3 });
    ASSERT_EQ(chunks.first.size(), 1);
    EXPECT_EQ(chunks.first[0].stepCount, 6);
    EXPECT_EQ(chunks.first[0].sampleOffset, 2000);
    EXPECT_TRUE(chunks.second.empty());
}

TEST(StepScheduling, AStepMoreThanAQuarterOfAStepLateIsNotPlayedLate)
{
    // "1/32" from 1.0 quarter notes at 60 bpm: the block plays step 8 at once and ends far
    // before step 9 (1.125). The tempo jumps at once to 180 or 240 bpm: the host reaches 1.128
    // (48 samples past step 9, a fortieth of a step) or 1.1707 (548 samples past it, over a
    // quarter of a step). Only the first plays late; the second waits for step 10.
    const auto near = scheduleAcrossATempoChange({ 60.0, 180.0, 0, 1.0, 5 });
    ASSERT_EQ(near.second.size(), 2);
    EXPECT_EQ(near.second[0].stepCount, 9);
    EXPECT_EQ(near.second[0].sampleOffset, 0);
    EXPECT_EQ(near.second[1].stepCount, 10);
    EXPECT_EQ(near.second[1].sampleOffset, 1952);

    const auto far = scheduleAcrossATempoChange({ 60.0, 240.0, 0, 1.0, 5 });
    ASSERT_EQ(far.second.size(), 1);
    EXPECT_EQ(far.second[0].stepCount, 10);
    EXPECT_EQ(far.second[0].sampleOffset, 952);
}

TEST(StepScheduling, LoopBackToTheStartPlaysStepZeroAtOnce)
{
    FakeHost host(48000.0, 120.0);
    host.play(4 * 24000 - 1000, 441); // almost one bar
    const std::size_t before = host.heard.size();
    host.locate(0);
    host.block(441);
    ASSERT_EQ(host.steps.size(), 1);
    EXPECT_EQ(host.steps[0].stepCount, 0);
    EXPECT_EQ(host.steps[0].sampleOffset, 0);
    EXPECT_EQ(host.heard.size(), before + 1);
}

TEST(StepScheduling, RelocationMidStepWaitsForTheNextStep)
{
    FakeHost host(48000.0, 120.0);
    host.locate(3000); // half-way through step 0
    host.play(10000, 256);
    ASSERT_EQ(host.heard.size(), 2);
    EXPECT_EQ(host.heard[0].stepCount, 1);
    EXPECT_EQ(host.heard[0].sample, 6000);
    EXPECT_EQ(host.heard[1].sample, 12000);

    // A jump forward into the middle of a later step does not play it late either.
    host.locate(100000); // step 16 started at 96000
    host.play(10000, 256);
    EXPECT_EQ(host.heard[2].stepCount, 17);
    EXPECT_EQ(host.heard[2].sample, 102000);
}

TEST(StepScheduling, StoppedTransportOrSequencerSchedulesNothing)
{
    FakeHost host(48000.0, 120.0);
    host.play(7000, 512);
    ASSERT_EQ(host.heard.size(), 2);

    host.playing = false;
    host.play(50000, 512);
    EXPECT_EQ(host.heard.size(), 2);
    EXPECT_EQ(host.lastScheduledStep, -1);

    // Restarting in the middle of a step waits for the next one; the sequencer's own switch
    // stops the scheduling the same way.
    host.playing = true;
    host.play(6000, 512);
    ASSERT_EQ(host.heard.size(), 3);
    EXPECT_EQ(host.heard[2].sample, 12000);

    host.sequencer.running = false;
    host.play(24000, 512);
    EXPECT_EQ(host.heard.size(), 3);
    EXPECT_EQ(host.lastScheduledStep, -1);

    host.sequencer.running = true;
    host.locate(36000); // on a step boundary: plays at once
    host.block(512);
    ASSERT_EQ(host.steps.size(), 1);
    EXPECT_EQ(host.steps[0].stepCount, 6);
    EXPECT_EQ(host.steps[0].sampleOffset, 0);
}

TEST(StepScheduling, PreRollBeforeZeroCountsNegativeStepsAndLandsOnStepZero)
{
    FakeHost host(48000.0, 120.0);
    host.locate(-48000); // two beats of count-in
    host.play(60000, 333);
    std::vector<std::int64_t> counts;
    for (const auto& h : host.heard)
    {
        EXPECT_EQ(h.sample, h.stepCount * 6000) << "step " << h.stepCount;
        counts.push_back(h.stepCount);
    }
    const std::vector<std::int64_t> expected = { -8, -7, -6, -5, -4, -3, -2, -1, 0, 1 };
    EXPECT_EQ(counts, expected);
}

TEST(StepScheduling, RateChangeIsHandledLikeARelocation)
{
    FakeHost host(48000.0, 120.0);
    host.play(31000, 500); // 1/16 steps 0 ... 5
    ASSERT_EQ(host.heard.back().stepCount, 5);
    host.sequencer.rateIndex = 0; // 1/4: a step of 24000 samples, step 1 is in progress
    host.play(30000, 500);
    ASSERT_EQ(host.heard.size(), 7);
    EXPECT_EQ(host.heard[6].stepCount, 2);
    EXPECT_EQ(host.heard[6].sample, 48000);

    host.rateMultiplier = 2.0f; // twice as fast: 12000 samples
    host.play(20000, 500);
    EXPECT_EQ(host.heard.back().sample, 72000);
    EXPECT_DOUBLE_EQ(host.stepLengthSamples, 12000.0);
}

TEST(StepScheduling, StepsBeyondTheListCapacityAreDroppedButCounted)
{
    FakeHost host(48000.0, 9000.0);
    host.sequencer.rateIndex = 5;
    host.rateMultiplier = 20.0f; // two-sample steps: 512 of them start in a 1024-sample block
    host.block(1024);
    EXPECT_EQ(host.steps.size(), ScheduledStepList::capacity);
    EXPECT_EQ(host.steps[255].stepCount, 255);
    EXPECT_EQ(host.steps[255].sampleOffset, 510);
    EXPECT_EQ(host.lastScheduledStep, 511);

    host.block(64); // the next block goes on with the next step, nothing lost or replayed
    ASSERT_EQ(host.steps.size(), 32);
    EXPECT_EQ(host.steps[0].stepCount, 512);
    EXPECT_EQ(host.steps[0].sampleOffset, 0);
}

TEST(StepScheduling, AbsurdHostValuesScheduleNothingOrAtMostTheListWithoutHanging)
{
    struct Case
    {
        const char* name;
        double bpm;
        double position;
        bool schedulesNothing;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "NaN position", 120.0, nan, true },          { "infinite position", 120.0, inf, true },
        { "position beyond 2^52 samples", 120.0, 1.0e300, true }, { "negative far position", 120.0, -1.0e17, true },
        { "NaN tempo", nan, 0.0, true },               { "zero tempo", 0.0, 10.0, true },
        { "negative tempo", -120.0, 10.0, true },      { "infinite tempo", inf, 10.0, true },
        { "tempo of 1e-300", 1.0e-300, 1.0, true },    { "tempo of 1e12", 1.0e12, 12345.6, false },
        // Within what the previous chunk and a tempo jump inside it allow, 4e11 steps on.
        { "tempo of 1e15 far ahead", 1.0e15, 1.0e11, false },
    };
    for (const auto& c : cases)
    {
        StepSequencer seq;
        std::int64_t last = 42;
        ScheduledChunk previous { true, 0.0, 120.0, 0.25, 512 };
        double length = 0.0;
        ScheduledStepList steps;
        scheduleSteps({ c.bpm, c.position, true }, 48000.0, 1024, seq, 1.0f, last, previous, length, steps);
        if (c.schedulesNothing)
        {
            EXPECT_TRUE(steps.empty()) << c.name;
            EXPECT_EQ(last, -1) << c.name;
            EXPECT_FALSE(previous.valid) << c.name; // the next usable chunk starts afresh
        }
        else
        {
            EXPECT_EQ(steps.size(), ScheduledStepList::capacity) << c.name;
            for (const auto& s : steps)
                EXPECT_EQ(s.sampleOffset, 0) << c.name;
        }
    }

    // A zero or non-finite step-rate factor, too.
    for (float factor : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        StepSequencer seq;
        std::int64_t last = 3;
        ScheduledChunk previous { true, 0.0, 120.0, 0.25, 512 };
        double length = 0.0;
        ScheduledStepList steps;
        scheduleSteps({ 120.0, 1.0, true }, 48000.0, 512, seq, factor, last, previous, length, steps);
        EXPECT_TRUE(steps.empty()) << "factor " << factor;
        EXPECT_EQ(last, -1) << "factor " << factor;
    }
}

// The half-sample fault: at 44.1 kHz, 120 bpm and "1/16" a step is 5512.5 samples, so every
// other step starts exactly half a sample before some sample. Where a block boundary falls
// there, the step must sound once, in one of the two blocks.
TEST(StepScheduling, StepStartingHalfASampleBeforeABlockPlaysOnceAtTheBlockStart)
{
    FakeHost host(44100.0, 120.0);
    host.play(5513, 5513); // step 1 starts at 5512.5, the block ends at 5513
    host.block(64);
    ASSERT_EQ(host.heard.size(), 2);
    EXPECT_EQ(host.heard[1].stepCount, 1);
    EXPECT_EQ(host.heard[1].sample, 5513);

    FakeHost other(44100.0, 120.0);
    other.play(5512, 5512); // the block ends half a sample before step 1
    other.block(64);
    ASSERT_EQ(other.heard.size(), 2);
    EXPECT_EQ(other.heard[1].sample, 5513);
}

// ---------------------------------------------------------------------------------------------
// Loops in a host that renders whole blocks: the block that crosses the loop's end reports the
// position of its first sample, the next one the wrapped position. At 48 kHz and 120 bpm a
// quarter note is 24000 samples and a "1/16" step 6000.

namespace
{
struct LoopedBlocks
{
    std::int64_t loopStart, loopEnd; // timeline samples
    std::int64_t from;               // where the transport starts
    int blockSize;
    int blocks;
    bool reportsLoop;
};

// The steps heard, at the output sample where each plays (the transport starts at output 0).
std::vector<HeardStep> playLooped(const LoopedBlocks& run)
{
    const double perQuarter = 24000.0;
    StepSequencer sequencer;
    sequencer.prepare(48000.0);
    std::int64_t last = -1;
    ScheduledChunk previous;
    double stepLength = 0.0;
    ScheduledStepList steps;
    std::vector<HeardStep> heard;
    std::int64_t timeline = run.from;
    for (int b = 0; b < run.blocks; ++b)
    {
        StepTransport transport { 120.0, static_cast<double>(timeline) / perQuarter, true };
        if (run.reportsLoop)
            transport.loop = HostLoop { true, static_cast<double>(run.loopStart) / perQuarter,
                                        static_cast<double>(run.loopEnd) / perQuarter };
        scheduleSteps(transport, 48000.0, run.blockSize, sequencer, 1.0f, last, previous, stepLength, steps);
        for (const auto& s : steps)
            heard.push_back({ static_cast<std::int64_t>(b) * run.blockSize + s.sampleOffset, s.stepCount });
        timeline += run.blockSize;
        if (timeline >= run.loopEnd && timeline - run.blockSize < run.loopEnd)
            timeline = run.loopStart + (timeline - run.loopEnd) % (run.loopEnd - run.loopStart);
    }
    return heard;
}
} // namespace

TEST(StepScheduling, ALoopInWholeBlocksPlaysItsFirstStepOnTimeWithItsPointsAndWithinABlockWithout)
{
    struct Case
    {
        const char* what;
        LoopedBlocks run;
        std::vector<HeardStep> heard;
    };
    const Case cases[] = {
        // The loop ends 88 samples into the second block; the third block reports 424 samples
        // after the loop's start.
        { "end off the grid, reported: step 0 at the wrap", { 0, 45600, 45000, 512, 3, true }, { { 600, 0 } } },
        { "end off the grid, not reported: step 0 at the next block's start", { 0, 45600, 45000, 512, 3, false },
          { { 1024, 0 } } },
        // The second block crosses the end 248 samples in, and step 8 would start 240 later.
        { "end 240 samples before a step, reported: step 0 at the wrap", { 0, 47760, 47000, 512, 3, true },
          { { 760, 0 } } },
        { "end 240 samples before a step, not reported: the crossing block's step 8 only",
          { 0, 47760, 47000, 512, 3, false }, { { 1000, 8 } } },
        // 1.5 quarter notes: six steps of the eight.
        { "end on the grid, reported: the loop's step 0, not step 6", { 0, 36000, 35200, 512, 3, true },
          { { 800, 0 } } },
        { "end on the grid, not reported: step 6 at the wrap, not again at the next block",
          { 0, 36000, 35200, 512, 3, false }, { { 800, 6 } } },
        { "a loop starting in the middle of step 0 waits for step 1", { 3000, 45600, 45000, 512, 8, true },
          { { 3600, 1 } } },
        // The first block ends 12 samples after the loop's end, within its last millisecond.
        { "end in a block's last millisecond, reported: step 0 at the next block's start",
          { 0, 45600, 45100, 512, 2, true }, { { 512, 0 } } },
        { "end on the grid in a block's last millisecond, reported: step 0 at the next block, not step 6",
          { 0, 36000, 35500, 512, 2, true }, { { 512, 0 } } },
        // 200 samples: two or three passes in every block; the second block reaches the loop's
        // end 24 samples before its own.
        { "a loop shorter than a block plays step 0 at every pass", { 0, 200, 0, 512, 3, true },
          { { 0, 0 }, { 200, 0 }, { 400, 0 }, { 600, 0 }, { 800, 0 }, { 1024, 0 }, { 1200, 0 }, { 1400, 0 } } },
    };
    for (const auto& c : cases)
    {
        const auto heard = playLooped(c.run);
        ASSERT_EQ(heard.size(), c.heard.size()) << c.what;
        for (std::size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_EQ(heard[i].sample, c.heard[i].sample) << c.what << ", step " << i;
            EXPECT_EQ(heard[i].stepCount, c.heard[i].stepCount) << c.what << ", step " << i;
        }
    }
}

TEST(StepScheduling, AJumpBackToLessThanABlockAfterAStepStartPlaysThatStepOnce)
{
    // Blocks of 512 from step 1's middle; then the host jumps back to some samples after step
    // 1's start (6000). Under one block it is taken for a loop; from one block on, the step
    // in progress waits as after any relocation.
    for (std::int64_t after : { 0, 1, 300, 511, 512, 1000 })
    {
        FakeHost host(48000.0, 120.0);
        host.locate(9000);
        host.play(2048, 512);
        ASSERT_TRUE(host.heard.empty());
        host.locate(6000 + after);
        host.play(1024, 512);
        if (after < 512)
        {
            ASSERT_EQ(host.heard.size(), 1u) << after;
            EXPECT_EQ(host.heard[0].stepCount, 1) << after;
            EXPECT_EQ(host.heard[0].sample, 6000 + after) << after; // the block's first sample
        }
        else
        {
            EXPECT_TRUE(host.heard.empty()) << after;
        }
    }

    // A step the previous block played at or after the time of the jump's step start is not
    // played again: the block from 11800 plays step 2 at 12000, 312 samples before its end.
    for (std::int64_t after : { 311, 312, 313 })
    {
        FakeHost host(48000.0, 120.0);
        host.locate(11800 - 1024);
        host.play(1536, 512);
        ASSERT_EQ(host.heard.size(), 1u);
        host.locate(6000 + after);
        host.block(512);
        EXPECT_EQ(host.heard.size(), after >= 312 ? 1u : 2u) << after;
    }
}

// ---------------------------------------------------------------------------------------------
// The listener's invariant: ten minutes of playback through blocks of any size play every
// step exactly once, in order, at the sample nearest to where it starts.

namespace
{
struct InvariantRun
{
    double sampleRate;
    int rateIndex;
    float swing;
    int fixedBlock;   // 0: random block sizes
    unsigned seed;
};

void expectEveryStepOnceAtItsSample(const InvariantRun& run)
{
    const double bpm = 120.0;
    const std::int64_t total = static_cast<std::int64_t>(run.sampleRate) * 600;
    const std::string label = std::to_string(run.sampleRate) + " Hz, rate " + std::to_string(run.rateIndex)
                              + ", swing " + std::to_string(run.swing) + ", block "
                              + (run.fixedBlock > 0 ? std::to_string(run.fixedBlock) : std::string("random"));

    FakeHost host(run.sampleRate, bpm);
    host.sequencer.rateIndex = run.rateIndex;
    host.sequencer.swing = run.swing;
    host.heard.reserve(20000);

    // Block sizes from 1 to 1024: a quarter from a table of awkward sizes, the rest uniform.
    static const int awkward[] = { 1, 1, 2, 3, 7, 31, 32, 33, 63, 64, 65, 127, 128, 129,
                                   255, 256, 441, 480, 511, 512, 513, 1000, 1023, 1024 };
    std::mt19937 random(run.seed);
    std::uniform_int_distribution<int> uniform(1, 1024);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(awkward)) * 4 - 1);

    while (host.hostSample < total)
    {
        int n = run.fixedBlock;
        if (n == 0)
        {
            const int choice = pick(random);
            n = choice < static_cast<int>(std::size(awkward)) ? awkward[choice] : uniform(random);
        }
        host.block(static_cast<int>(std::min<std::int64_t>(n, total - host.hostSample)));
    }

    // Exact step starts in samples, computed independently of the scheduler.
    const long double samplesPerStep = static_cast<long double>(rateToBeats(run.rateIndex))
                                       * static_cast<long double>(run.sampleRate) * 60.0L / static_cast<long double>(bpm);
    const auto exactStart = [&](std::int64_t k) {
        const long double delay = (k % 2 != 0) ? static_cast<long double>(run.swing) * 0.5L : 0.0L;
        return (static_cast<long double>(k) + delay) * samplesPerStep;
    };

    ASSERT_FALSE(host.heard.empty()) << label;
    for (std::size_t i = 0; i < host.heard.size(); ++i)
    {
        const auto& h = host.heard[i];
        ASSERT_EQ(h.stepCount, static_cast<std::int64_t>(i)) << label << ": a step was lost or played twice";
        ASSERT_LE(std::abs(static_cast<long double>(h.sample) - exactStart(h.stepCount)), 0.5L + 1.0e-6L)
            << label << ": step " << h.stepCount << " at sample " << h.sample;
    }
    // Nothing is missing at the end either.
    const std::int64_t next = host.heard.back().stepCount + 1;
    EXPECT_GE(exactStart(next), static_cast<long double>(total) - 0.5L - 1.0e-6L) << label;
}
} // namespace

TEST(StepScheduling, TenMinutesAtEveryRateAndSwingPlayEveryStepOnceAtItsSample)
{
    unsigned seed = 1;
    for (double rate : { 44100.0, 48000.0 })
        for (int rateIndex = 0; rateIndex < 6; ++rateIndex)
            for (float swing : { 0.0f, 0.5f, 0.33f })
                expectEveryStepOnceAtItsSample({ rate, rateIndex, swing, 0, seed++ });
}

TEST(StepScheduling, TenMinutesOfFixedBlocksAt44100HzPlayEveryHalfSampleStepOnce)
{
    for (int block : { 64, 512, 1 << 10 })
        expectEveryStepOnceAtItsSample({ 44100.0, 3, 0.0f, block, 0 });
    // One-sample blocks are the extreme; one rate at 1/32 with swing is enough for them.
    FakeHost host(44100.0, 120.0);
    host.sequencer.rateIndex = 5;
    host.sequencer.swing = 0.75f;
    host.play(44100 * 20, 1);
    for (std::size_t i = 0; i < host.heard.size(); ++i)
        ASSERT_EQ(host.heard[i].stepCount, static_cast<std::int64_t>(i));
    EXPECT_EQ(host.heard.size(), 320u); // 20 s of 1/32 at 120 bpm
}
