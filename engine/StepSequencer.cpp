#include "engine/StepSequencer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Step counts and sample positions are kept well inside the 64-bit range, so that counts can
// be compared and incremented without overflow. 2^52 samples are about 3000 years at 48 kHz.
constexpr double countLimit = 4611686018427387904.0;  // 2^62
constexpr double timelineLimit = 4503599627370496.0;  // 2^52

std::int64_t toCount(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    return static_cast<std::int64_t>(std::clamp(value, -countLimit, countLimit));
}

bool isOdd(std::int64_t count) noexcept { return count % 2 != 0; }

// Non-negative remainder of count / divisor for divisor > 0.
int positiveModulo(std::int64_t count, int divisor) noexcept
{
    const std::int64_t r = count % divisor;
    return static_cast<int>(r < 0 ? r + divisor : r);
}

std::uint32_t xorshift32(std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// xorshift32 is linear over GF(2): one step is a 32 x 32 bit matrix, stored as the images of
// the 32 unit vectors, and many steps are powers of it.
struct BitMatrix
{
    std::uint32_t column[32];

    std::uint32_t apply(std::uint32_t v) const noexcept
    {
        std::uint32_t result = 0;
        for (int bit = 0; bit < 32; ++bit)
            if ((v >> bit) & 1u)
                result ^= column[bit];
        return result;
    }
};

// How far, in steps, a host that plays on may be from where the previous chunk leads, and how
// late a step that the previous chunk did not reach may still play, at the chunk's first
// sample. Steps start at least 0.625 steps apart (swing delays odd steps by at most 0.375), so
// at most one step is ever played late.
constexpr double stepTolerance = 0.25;

// Where a host that played the previous chunk goes on from: within the previous chunk the
// tempo may have moved, once or in a ramp, from the tempo reported then to the one reported
// now, so the host has moved on by the chunk's length at some tempo between the two.
struct Reach
{
    double nearest = 0.0;
    double farthest = 0.0;
};

Reach reachAfter(const ScheduledChunk& previous, const StepTransport& transport, double sampleRate) noexcept
{
    const double minutes = static_cast<double>(previous.numSamples) / (60.0 * sampleRate);
    return { previous.ppqPosition + minutes * std::min(previous.bpm, transport.bpm),
             previous.ppqPosition + minutes * std::max(previous.bpm, transport.bpm) };
}

// Whether a chunk continues the previous one: the host went on playing from it, rather than
// looping, jumping or changing the step length. Its position may lie up to the tolerance
// behind or beyond the previous chunk's reach.
bool continuesChunk(const ScheduledChunk& previous, const StepTransport& transport, double sampleRate,
                    double stepBeats) noexcept
{
    if (!previous.valid || previous.stepBeats != stepBeats)
        return false;
    const Reach reach = reachAfter(previous, transport, sampleRate);
    const double tolerance = stepTolerance * stepBeats;
    return transport.ppqPosition >= reach.nearest - tolerance && transport.ppqPosition <= reach.farthest + tolerance;
}

// Whether the host moved back from where the previous chunk leads, by more than the tolerance.
bool jumpsBack(const ScheduledChunk& previous, const StepTransport& transport, double sampleRate,
               double stepBeats) noexcept
{
    return previous.valid
           && transport.ppqPosition < reachAfter(previous, transport, sampleRate).nearest - stepTolerance * stepBeats;
}

// Besides a stopped transport or sequencer, a host position or tempo that cannot be counted
// in 64-bit steps and samples (not finite, or absurdly far or fast) schedules nothing, so the
// step counts and grid samples of the walk never overflow. Needs samplesPerBeat > 0 and
// stepBeats > 0.
bool isCountable(double position, double samplesPerBeat, double stepBeats) noexcept
{
    return std::isfinite(position) && std::isfinite(samplesPerBeat) && std::isfinite(stepBeats)
           && std::abs(position) * samplesPerBeat < timelineLimit && std::abs(position) / stepBeats < timelineLimit
           && stepBeats * samplesPerBeat < timelineLimit;
}

// Whether a reported loop can be followed: both ends countable, and at least one sample of
// the step grid long, so that every pass moves on through the chunk.
bool isFollowable(const HostLoop& loop, double samplesPerBeat, double stepBeats) noexcept
{
    return loop.active && isCountable(loop.start, samplesPerBeat, stepBeats)
           && isCountable(loop.end, samplesPerBeat, stepBeats)
           && stepGridSample(loop.end * samplesPerBeat) > stepGridSample(loop.start * samplesPerBeat);
}

// The grid of one stretch of a chunk: its first sample lies at `position` on the host's
// timeline and at `from` in the chunk, and it ends before the chunk's sample `to`.
struct Stretch
{
    double position = 0.0;
    int from = 0;
    int to = 0;
};

// Walks the steps after `last` that start before the stretch's end, counting each in `last`.
// A step starting inside the stretch is listed at its sample in the chunk; one that started
// before it only when no more than lateLimit samples before, and then at the stretch's first
// sample. Returns the chunk sample of the last step listed, or -1 when none was.
int walkStretch(const Stretch& stretch, double samplesPerBeat, double stepBeats, double swing, double lateLimit,
                std::int64_t& last, ScheduledStepList& steps) noexcept
{
    // Step starts and the stretch's start are rounded on the same absolute grid of host
    // samples, so a step that starts half a sample before a chunk boundary lands in exactly one
    // chunk.
    const std::int64_t stretchStart = stepGridSample(stretch.position * samplesPerBeat);
    const int length = stretch.to - stretch.from;
    const auto offsetOf = [&](std::int64_t stepCount) {
        return stepGridSample(stepStartPosition(stepCount, stepBeats, swing) * samplesPerBeat) - stretchStart;
    };

    int listed = -1;
    std::int64_t k = last + 1;
    for (std::int64_t t = offsetOf(k); t < length; t = offsetOf(++k))
    {
        last = k;
        if (t < 0 && static_cast<double>(-t) > lateLimit)
            continue; // started before the stretch: counted, never played

        const int offset = stretch.from + static_cast<int>(std::max<std::int64_t>(t, 0));
        if (!steps.push(offset, k))
        {
            // The list is full: the remaining steps are dropped, and instead of walking them
            // one by one the count moves to the last step that starts in the stretch.
            const double endPosition = (static_cast<double>(stretchStart + length) - 0.5) / samplesPerBeat;
            std::int64_t end = stepAtPosition(endPosition, stepBeats, swing);
            for (int i = 0; i < 4 && end > k && offsetOf(end) >= length; ++i)
                --end;
            last = std::max(k, end);
            break;
        }
        listed = offset;
    }
    return listed;
}
} // namespace

double rateToBeats(int rateIndex) noexcept
{
    switch (rateIndex)
    {
        case 0: return 1.0;
        case 1: return 0.5;
        case 2: return 1.0 / 3.0;
        case 3: return 0.25;
        case 4: return 1.0 / 6.0;
        case 5: return 0.125;
        default: return 0.25;
    }
}

std::int64_t stepAtPosition(double position, double stepBeats, double swing) noexcept
{
    if (!(stepBeats > 0.0))
        return 0;
    const double q = position / stepBeats;

    std::int64_t even = toCount(std::floor(q)); // the largest even count not after the position
    if (isOdd(even))
        --even;

    std::int64_t odd = toCount(std::floor(q - swing * 0.5)); // the largest odd count whose swung start is not after it
    if (!isOdd(odd))
        --odd;

    return std::max(even, odd);
}

double stepStartPosition(std::int64_t stepCount, double stepBeats, double swing) noexcept
{
    const double k = static_cast<double>(stepCount);
    return isOdd(stepCount) ? (k + swing * 0.5) * stepBeats : k * stepBeats;
}

std::int64_t stepGridSample(double samplePosition) noexcept
{
    return toCount(std::floor(samplePosition + 0.5));
}

double positionAfter(double position, double beats, const HostLoop& loop) noexcept
{
    const double next = position + beats;
    const double loopBeats = loop.end - loop.start;
    if (!loop.active || !(loopBeats > 0.0) || !std::isfinite(loopBeats) || !(position < loop.end)
        || !(next >= loop.end))
        return next;
    return loop.start + std::fmod(next - loop.end, loopBeats);
}

std::uint32_t xorshift32Advance(std::uint32_t state, std::uint64_t count) noexcept
{
    // Below this many steps the plain loop is cheaper than the matrix powers.
    constexpr std::uint64_t loopLimit = 2048;
    if (count <= loopLimit)
    {
        for (std::uint64_t i = 0; i < count; ++i)
            state = xorshift32(state);
        return state;
    }

    BitMatrix power {};
    for (int bit = 0; bit < 32; ++bit)
        power.column[bit] = xorshift32(1u << bit);

    while (count != 0)
    {
        if (count & 1u)
            state = power.apply(state);
        count >>= 1;
        if (count != 0)
        {
            BitMatrix squared {};
            for (int bit = 0; bit < 32; ++bit)
                squared.column[bit] = power.apply(power.column[bit]);
            power = squared;
        }
    }
    return state;
}

StepSequencer::StepSequencer() noexcept
{
    selectStep(0);
}

void StepSequencer::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void StepSequencer::reset() noexcept
{
    randomIndex = 0;
    currentStep.store(0, std::memory_order_relaxed);
    randomState = randomSeed;
    randomCount = -1;
    selectStep(0);
}

int StepSequencer::clampedLength() const noexcept
{
    return std::clamp(length, 1, maxSteps);
}

void StepSequencer::selectStep(int index) noexcept
{
    const int idx = std::clamp(index, 0, clampedLength() - 1);
    currentStep.store(idx, std::memory_order_relaxed);

    const float range = pitchRange == 0 ? 5.0f : (pitchRange == 1 ? 12.0f : 24.0f);
    currentPitch = pitchLane[idx] * range;
    if (quantize == 1)
        currentPitch = std::round(currentPitch);

    currentVelocity = velocityLane[idx];
    currentPan = panLane[idx];
}

void StepSequencer::advanceTo(std::int64_t stepCount) noexcept
{
    selectStep(orderIndex(stepCount));
}

void StepSequencer::advanceOnNote() noexcept
{
    const int len = clampedLength();
    if (direction == random)
    {
        nextRandom();
        randomIndex = static_cast<int>(randomState % static_cast<std::uint32_t>(len));
        selectStep(randomIndex);
        return;
    }
    selectStep(positiveModulo(static_cast<std::int64_t>(getCurrentStep()) + 1, len));
}

int StepSequencer::orderIndex(std::int64_t stepCount) noexcept
{
    const int len = clampedLength();
    switch (direction)
    {
        case forward:
            return positiveModulo(stepCount, len);

        case reverse:
            return len - 1 - positiveModulo(stepCount, len);

        case pendulum:
        {
            if (len == 1)
                return 0;
            const int period = 2 * len - 2;
            const int r = positiveModulo(stepCount, period);
            return r < len ? r : period - r;
        }

        case random:
        {
            if (stepCount != randomCount)
            {
                // Forward: one draw per step count passed, so every count keeps its own draw.
                // Backwards: one fresh draw.
                const std::uint64_t draws = stepCount > randomCount
                                                ? static_cast<std::uint64_t>(stepCount) - static_cast<std::uint64_t>(randomCount)
                                                : 1u;
                randomState = xorshift32Advance(randomState, draws);
                randomIndex = static_cast<int>(randomState % static_cast<std::uint32_t>(len));
            }
            randomCount = stepCount;
            return randomIndex;
        }

        default:
            return 0;
    }
}

void scheduleSteps(const StepTransport& transport, double sampleRate, int numSamples,
                   const StepSequencer& sequencer, float rateMultiplier, std::int64_t& lastScheduledStep,
                   ScheduledChunk& previousChunk, double& stepLengthSamples, ScheduledStepList& steps) noexcept
{
    const double samplesPerBeat = transport.bpm > 0.0 ? sampleRate * 60.0 / transport.bpm : 0.0;
    const double stepBeats = rateToBeats(sequencer.rateIndex) / static_cast<double>(rateMultiplier);
    const double swing = static_cast<double>(sequencer.swing);
    const double position = transport.ppqPosition;

    stepLengthSamples = stepBeats * samplesPerBeat;
    steps.clear();

    if (!transport.isPlaying || !sequencer.running || !(samplesPerBeat > 0.0) || !(stepBeats > 0.0)
        || !isCountable(position, samplesPerBeat, stepBeats))
    {
        lastScheduledStep = -1;
        previousChunk.valid = false;
        return;
    }

    // A host that plays on goes on from the step last scheduled, never scheduling it again; the
    // steps before the latest one started too long ago to play late, so the walk starts at the
    // latest one at the earliest. A start, loop or relocation re-anchors at the new position.
    const std::int64_t latest = stepAtPosition(position, stepBeats, swing);
    const bool playsOn = continuesChunk(previousChunk, transport, sampleRate, stepBeats);
    std::int64_t last = playsOn ? std::max(lastScheduledStep, latest - 1) : latest - 1;
    // Only a chunk that plays on plays a step the previous one did not reach; after a
    // relocation the step in progress at the new position is not played late...
    double lateLimit = playsOn ? stepTolerance * stepLengthSamples : 0.0;

    // ...unless the host looped back to that step's start without saying where its loop ends:
    // the chunk that crossed the end reported its first sample, before the end, and this one
    // lands after the loop's start by the part of that chunk which lay beyond the end.
    // Distances are taken on the grid the steps are placed on.
    if (!playsOn && jumpsBack(previousChunk, transport, sampleRate, stepBeats))
    {
        const std::int64_t sinceStepStart =
            stepGridSample(position * samplesPerBeat)
            - stepGridSample(stepStartPosition(latest, stepBeats, swing) * samplesPerBeat);
        if (sinceStepStart < previousChunk.numSamples)
        {
            // A step the previous chunk listed at or after the time the host looped is the one
            // the loop's start would have played: the crossing chunk went on past an end on the
            // step grid.
            if (previousChunk.lastStepFromEnd >= 0 && previousChunk.lastStepFromEnd <= sinceStepStart)
                last = latest;
            else
                lateLimit = static_cast<double>(sinceStepStart);
        }
    }

    // A reported loop whose end lies inside the chunk wraps it there: the rest of the chunk
    // goes on from the loop's start, counted afresh from there, so a step starting on the
    // loop's start plays at once and one in progress there waits for the next. An end within
    // the chunk's last millisecond is left to the next chunk, which a host that ends its blocks
    // at the loop's end (reporting both rounded to ticks of its own) starts from the loop's
    // start, on time, and a host that crossed the end by so little starts that little after it.
    // Either way no step of the timeline beyond the end plays.
    const double wrapMargin = sampleRate * 0.001;
    const bool followsLoop = isFollowable(transport.loop, samplesPerBeat, stepBeats);
    Stretch stretch { position, 0, numSamples };
    int lastListed = -1;
    for (;;)
    {
        stretch.to = numSamples;
        if (followsLoop && stretch.position < transport.loop.end)
        {
            const std::int64_t end = stretch.from + stepGridSample(transport.loop.end * samplesPerBeat)
                                     - stepGridSample(stretch.position * samplesPerBeat);
            if (end < numSamples)
                stretch.to = static_cast<int>(std::max<std::int64_t>(end, stretch.from));
        }

        const int listed = walkStretch(stretch, samplesPerBeat, stepBeats, swing, lateLimit, last, steps);
        if (listed >= 0)
            lastListed = listed;
        if (stretch.to == numSamples)
            break;

        last = stepAtPosition(transport.loop.start, stepBeats, swing) - 1;
        if (static_cast<double>(numSamples - stretch.to) <= wrapMargin)
            break; // the next chunk takes the loop up from its start
        stretch = Stretch { transport.loop.start, stretch.to, numSamples };
        lateLimit = 0.0;
    }

    lastScheduledStep = last;
    previousChunk = ScheduledChunk { true, stretch.position - static_cast<double>(stretch.from) / samplesPerBeat,
                                     transport.bpm, stepBeats, numSamples,
                                     lastListed >= 0 ? numSamples - lastListed : -1 };
}
