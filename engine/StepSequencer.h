#pragma once
// The 8-step pattern and its host-locked timing.
//
// Steps are not counted by the plug-in: step k starts k step lengths after the host's
// position 0 (odd steps delayed by half the swing), so the pattern follows the host's
// timeline through loops and relocations. For every chunk, scheduleSteps() turns the chunk's
// host position into the sample offsets of the steps that start inside it, carrying the last
// scheduled step and the chunk's own timeline from chunk to chunk so that no step is lost or
// played twice while the host plays on, even when its position is off by up to a quarter of a
// step or its tempo changes inside a chunk, and so that a loop's first step sounds also in
// hosts that cross the loop's end inside a block.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/// One step that starts inside the current chunk.
struct ScheduledStep
{
    int sampleOffset = 0;        ///< host sample within the chunk at which the step starts, 0 ... n - 1.
    std::int64_t stepCount = 0;  ///< absolute step count from the host's position 0.
};

// The steps of one chunk in a fixed array: it never allocates, and entries beyond its
// capacity are refused (a chunk with more than 256 step starts is not reachable at musical
// tempos and block sizes).
class ScheduledStepList
{
public:
    static constexpr int capacity = 256;

    /// Removes every entry.
    void clear() noexcept { count = 0; }
    /// Appends an entry; returns false, changing nothing, when the list is full.
    bool push(int sampleOffset, std::int64_t stepCount) noexcept
    {
        if (count >= capacity)
            return false;
        entries[static_cast<std::size_t>(count++)] = ScheduledStep { sampleOffset, stepCount };
        return true;
    }
    /// Number of entries, 0 ... 256.
    int size() const noexcept { return count; }
    /// True when the list holds no entry.
    bool empty() const noexcept { return count == 0; }
    /// Entry i, 0 <= i < size().
    const ScheduledStep& operator[](int i) const noexcept { return entries[static_cast<std::size_t>(i)]; }
    /// First entry, for range-for.
    const ScheduledStep* begin() const noexcept { return entries.data(); }
    /// One past the last entry.
    const ScheduledStep* end() const noexcept { return entries.data() + count; }

private:
    std::array<ScheduledStep, capacity> entries {}; ///< storage; only the first count are valid.
    int count = 0;                                  ///< valid entries, 0 ... 256.
};

/// The loop a host plays while it cycles, as it reports it. Not every host ends a block at
/// the loop's end: one that renders whole periods crosses it inside a block that reports the
/// position of its first sample only.
struct HostLoop
{
    bool active = false; ///< whether the host loops and reported where.
    double start = 0.0;  ///< the loop's start, in quarter notes.
    double end = 0.0;    ///< the loop's end, in quarter notes; the host goes on from start there.
};

/// The host's transport as seen by one chunk.
struct StepTransport
{
    double bpm = 120.0;        ///< tempo in quarter notes per minute.
    double ppqPosition = 0.0;  ///< position of the chunk's first sample, in quarter notes.
    bool isPlaying = false;    ///< whether the host's transport runs.
    HostLoop loop {};          ///< the host's loop, when it reports one.
};

/// The chunk the steps were last scheduled for: where the host said it started, how long it
/// was, the tempo and step length it was scheduled with, and when its last step sounded. From
/// it the next chunk tells a host that simply played on from one that relocated or looped.
struct ScheduledChunk
{
    bool valid = false;        ///< false before the first chunk and after one that could not schedule.
    double ppqPosition = 0.0;  ///< position of its first sample, in quarter notes; when it wrapped at
                               ///< the host's loop end, the position its first sample would have had
                               ///< on the timeline after the wrap.
    double bpm = 0.0;          ///< its tempo, quarter notes per minute.
    double stepBeats = 0.0;    ///< its step length, in quarter notes.
    int numSamples = 0;        ///< its length in host samples.
    int lastStepFromEnd = -1;  ///< samples from the start of its last listed step to its end; -1 for none.
};

/// Quarter notes per step of a rate index: "1/4" 1, "1/8" 0.5, "1/8T" 1/3, "1/16" 0.25,
/// "1/16T" 1/6, "1/32" 0.125; any other index 0.25.
double rateToBeats(int rateIndex) noexcept;

/// Count of the latest step that has started at a position (quarter notes); 0 when
/// stepBeats <= 0. Counts beyond +-2^62 are clamped.
std::int64_t stepAtPosition(double position, double stepBeats, double swing) noexcept;

/// Start of a step in quarter notes: k * stepBeats, odd counts delayed by swing / 2 steps.
double stepStartPosition(std::int64_t stepCount, double stepBeats, double swing) noexcept;

/// The host sample a position in samples (from the host's position 0) falls on: the nearest
/// one, a position exactly half-way going to the later sample. Steps and chunk starts are both
/// placed on this one grid, so every step belongs to exactly one of two adjoining chunks.
std::int64_t stepGridSample(double samplePosition) noexcept;

/// The position a host that plays on reaches `beats` quarter notes after `position`: past the
/// end of a loop it reports, it goes on from the loop's start (a position at or beyond the
/// loop's end plays on without looping, as hosts do).
double positionAfter(double position, double beats, const HostLoop& loop) noexcept;

/// The xorshift32 state after count steps (the same as count calls of one step, in at most
/// a few thousand operations however large count is).
std::uint32_t xorshift32Advance(std::uint32_t state, std::uint64_t count) noexcept;

// The 8-step pattern (pitch, velocity and pan per step), the sequencer settings and the
// current step. Turns absolute step counts into pattern indices by direction: forward,
// reverse, pendulum, or random (xorshift32, one draw per step count, so the same count
// repeats the same step while the host plays forward).
class StepSequencer
{
public:
    static constexpr int maxSteps = 8;
    static constexpr std::uint32_t randomSeed = 0x12345678u; ///< 305419896

    enum Direction
    {
        forward = 0, ///< "Fwd"
        reverse,     ///< "Rev"
        pendulum,    ///< "Pendulum"
        random       ///< "Random"
    };

    /// Step 0 current, lanes at their defaults.
    StepSequencer() noexcept;
    StepSequencer(const StepSequencer&) = delete;
    StepSequencer& operator=(const StepSequencer&) = delete;

    /// Stores the host rate, then resets.
    void prepare(double newSampleRate) noexcept;
    /// Step 0 current and the random order restarted; lanes and settings stay.
    void reset() noexcept;
    /// Makes step index (clamped to the length) current and takes its pitch, velocity and pan.
    void selectStep(int index) noexcept;
    /// Makes the pattern step of an absolute step count current.
    void advanceTo(std::int64_t stepCount) noexcept;
    /// The move on a MIDI note-on: one step forward in every direction, a new draw in Random.
    void advanceOnNote() noexcept;
    /// Pattern index (0 ... length - 1) of an absolute step count; draws in Random order.
    int orderIndex(std::int64_t stepCount) noexcept;
    /// One xorshift32 step of randomState.
    void nextRandom() noexcept { randomState = xorshift32Advance(randomState, 1); }
    /// The current step index, safe to call from any thread (the editor's timer).
    int getCurrentStep() const noexcept { return currentStep.load(std::memory_order_relaxed); }
    /// Pattern length in use: length clamped to 1 ... 8.
    int clampedLength() const noexcept;

    double sampleRate = 48000.0;      ///< Hz, the host rate.
    float pitchLane[maxSteps] {};     ///< -1 ... 1 per step, already scaled by seq_pitch_scale.
    float velocityLane[maxSteps] { 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f }; ///< 0 ... 1, scaled by seq_vel_scale.
    float panLane[maxSteps] {};       ///< -1 ... 1 per step, already scaled by seq_pan_spread.
    bool running = true;              ///< seq_run: whether host-locked steps are scheduled.
    int length = 8;                   ///< seq_length, 1 ... 8 steps.
    int rateIndex = 3;                ///< seq_rate, 0 ... 5 (see rateToBeats).
    float swing = 0.0f;               ///< seq_swing, 0 ... 0.75 of a step, halved for odd steps.
    int direction = forward;          ///< seq_dir, 0 ... 3; any other value selects step 0.
    int quantize = 0;                 ///< seq_quantize: 1 rounds step pitches to whole semitones.
    int pitchRange = 1;               ///< seq_pitch_range: 0 is +-5, 1 is +-12, others +-24 semitones.
    std::atomic<int> currentStep { 0 }; ///< 0 ... 7, the current step; written relaxed, read by the editor.
    float currentPitch = 0.0f;        ///< semitones, the current step's pitch.
    float currentVelocity = 0.8f;     ///< 0 ... 1, the current step's velocity.
    float currentPan = 0.0f;          ///< -1 ... 1, the current step's pan.
    std::int64_t randomCount = -1;    ///< step count of the last random draw; -1 before any.
    int randomIndex = 0;              ///< step index of the last random draw.
    std::uint32_t randomState = randomSeed; ///< xorshift32 state of the random order.

    static_assert(std::atomic<int>::is_always_lock_free, "the editor's read of the step must not lock");
};

/// Schedules the steps that start inside one chunk of numSamples host samples.
///
/// Reads the chunk's transport, the sequencer's running flag, rate and swing and the step-rate
/// factor (b = rateToBeats(rate) / rateMultiplier); writes stepLengthSamples (b times the
/// samples per beat), fills steps in time order and carries lastScheduledStep (-1 when none)
/// and previousChunk from chunk to chunk. A stopped transport, a stopped sequencer, a tempo or
/// step length of 0 or less, or a position that is not finite or lies beyond 2^52 samples or
/// steps schedules nothing and sets lastScheduledStep to -1.
///
/// Playing on or relocating, with one tolerance of a quarter of a step: a host that plays on
/// starts the chunk where the previous one ended, that is after the previous chunk's length at
/// a tempo between the previous chunk's and this one's (the tempo may have changed, or ramped,
/// anywhere inside the previous chunk, and hosts report the tempo at a chunk's start, at its
/// end or as its average). A position within a quarter of a step of that range, behind it or
/// beyond it, plays on: hosts synchronised to an external clock or rounding positions to ticks
/// are off by far less. A step already scheduled is then not scheduled again (a host that lags
/// behind), and a step the previous chunk did not reach plays at the chunk's first sample when
/// it started no more than a quarter of a step before it (a host that runs ahead, or a tempo
/// that rose inside the previous chunk). Any other position is a relocation (a loop, a jump by
/// more than the tolerance, a start, a change of step length): the count is re-anchored at the
/// new position, the steps before it do not play, and a step starting on it plays at once.
///
/// Loops in hosts that do not end a block at the loop's end. With the loop reported, a chunk
/// that crosses the loop's end goes on from the loop's start at the sample where it reaches the
/// end, re-anchored there, so every step of every pass sounds at its sample; an end within the
/// chunk's last millisecond ends the walk there and is left to the next chunk. Without it, the
/// host's position jumps back at the next chunk, to a little after the loop's start: a jump
/// back that lands less than the previous chunk's length after a step's start is taken for a
/// loop back to that step, which plays at the chunk's first sample, unless the previous chunk
/// already listed a step at or after the time the host looped (a loop end on the step grid,
/// whose step the crossing chunk played as the timeline went on).
void scheduleSteps(const StepTransport& transport, double sampleRate, int numSamples,
                   const StepSequencer& sequencer, float rateMultiplier, std::int64_t& lastScheduledStep,
                   ScheduledChunk& previousChunk, double& stepLengthSamples, ScheduledStepList& steps) noexcept;
