#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/AdEnvelope.h"
#include "engine/Decimator.h"
#include "engine/LadderFilter.h"
#include "engine/ModMatrix.h"
#include "engine/NoiseSource.h"
#include "engine/OutputUnits.h"
#include "engine/SilentVoice.h"
#include "engine/StepSequencer.h"
#include "engine/Vco.h"
#include "engine/VoiceParts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The real-time voice engine: one monophonic, percussive voice with its sound units, the
// host-locked step sequencer and the modulation matrix, rendered at four times the host
// rate and decimated back. Blocks longer than the prepared maximum are cut into chunks; each
// chunk pulls the parameters, schedules its sequencer steps and renders sample by sample.
// No locks, no threads, no allocation after prepare.
class SynthEngine
{
public:
    SynthEngine();

    // Stores the processor's parameter tree (never owned) and looks its parameters up once.
    void setParameterState(juce::AudioProcessorValueTreeState* state);

    // The identifiers looked up by setParameterState, in lookup order. One that the tree does
    // not know gives no value, and the engine keeps its own default for it.
    const juce::StringArray& getBoundParameterIds() const { return boundParameterIds; }

    // Sizes buffers and units for the host's rate and largest block, measures the
    // decimator's delay, resets the run-time state and takes the parameters' values, the
    // smoothers jumping to them.
    void prepare(double newSampleRate, int maximumBlockSize);

    // Returns the run-time state to silence and the sequencer to step 0; parameter-derived
    // values and smoothers stay.
    void reset();

    // The decimation delay in host samples, measured by the last prepare (0 before any).
    double getLatencySamples() const { return latencySamples; }

    // Renders the whole buffer into channel 0 and, when there is one, channel 1. Silence when
    // the engine has not been prepared with a positive block size.
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

    // Frames (host samples) whose voice was skipped as silent since the last prepare.
    std::int64_t getSkippedSilentFrames() const { return silentVoice.skippedFrames(); }

    // Voice samples (four per host sample) rendered since the last prepare: those of the frames
    // that were not skipped, and those that catch-ups rendered again.
    std::int64_t getRenderedVoiceSamples() const { return renderedVoiceSamples + silentVoice.replayedSamples(); }

    // Voice samples that catch-ups rendered again since the last prepare.
    std::int64_t getCaughtUpVoiceSamples() const { return silentVoice.replayedSamples(); }

    // The frames a catch-up may render again in the block of a note, as the last block set it.
    int getCatchUpBudgetFrames() const { return silentVoice.budgetFrames(); }

    // The sequencer's current step (0 to 7); safe to read from the editor's thread.
    int getCurrentStep() const { return sequencer.getCurrentStep(); }

    // One chunk of at most the prepared maximum: parameter pull, steps, voice, output chain.
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double bpm, double ppqPosition,
                     bool isPlaying);

    // One oversampled voice sample; the pitches are semitone offsets before the note offset.
    float renderVoiceSample(float pitch1, float pitch2);

    // Starts the voice for a MIDI note (fromMidi) or a sequencer step.
    void trigger(bool fromMidi, std::int64_t sampleTime);

    // The reaction to a note-on with a velocity above 0.
    void handleNoteOn(int noteNumber, float velocity, std::int64_t sampleTime, double position);

    // Controllers 120 and 123: both envelopes fade out within 5 ms and the oscillators restart.
    void handleAllNotesOff();

    // Reads 72 parameters into the units, the sequencer, the modulation slots and the smoothers.
    void pullParameters();

    double sampleRate = 48000.0;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    double latencySamples = 0.0;
    Vco vco1, vco2;
    NoiseSource noise;
    MixLevels mixLevels;
    LadderFilter filter;
    AdEnvelope vcfEnvelope, vcaEnvelope;
    DcBlocker dcBlocker1, dcBlocker2;
    Saturator saturator;
    OutputStage output;
    StepSequencer sequencer;
    ModMatrix modMatrix;
    ModMatrix::Outputs modOutputs {};
    float noiseSample = 0.0f;
    float triggerPulse = 0.0f;
    float rateMultiplier = 1.0f;
    float vcfDecaySeconds = 0.25f, vcaDecaySeconds = 0.18f;
    Decimator decimator;
    std::vector<float> oversampledVoice; // four voice samples per host sample of a chunk
    juce::AudioBuffer<float> workBuffer; // the decimated chunk
    int maxBlockSize = 0;
    juce::MidiBuffer subBlockMidi;
    float noteOffset = 0.0f;
    float lastNoteOffset = 0.0f;
    float triggerVelocity = 0.8f;
    float lastMidiVelocity = 1.0f;
    float midiVelocityMod = 1.0f;
    std::int64_t sampleClock = 0;
    std::int64_t lastScheduledStep = -1;
    ScheduledChunk lastScheduledChunk;
    HostLoop hostLoop; // the loop the host reported for the current block, if any
    double stepLengthSamples = 0.0;
    std::int64_t holdOffUntil = -1;
    ScheduledStepList scheduledSteps;

    juce::SmoothedValue<float> vco1FreqSmoother { 110.0f };
    juce::SmoothedValue<float> vco1EgAmtSmoother { 0.0f };
    juce::SmoothedValue<float> vco2FreqSmoother { 110.0f };
    juce::SmoothedValue<float> vco2EgAmtSmoother { 0.0f };
    juce::SmoothedValue<float> fmAmountSmoother { 0.0f };
    juce::SmoothedValue<float> mixVco1Smoother { 0.7f };
    juce::SmoothedValue<float> mixVco2Smoother { 0.0f };
    juce::SmoothedValue<float> mixNoiseSmoother { 0.0f };
    juce::SmoothedValue<float> mixSubSmoother { 0.0f };
    juce::SmoothedValue<float> cutoffSmoother { 1200.0f };
    juce::SmoothedValue<float> resonanceSmoother { 0.2f };
    juce::SmoothedValue<float> filterEgAmtSmoother { 0.6f };
    juce::SmoothedValue<float> driveSmoother { 0.25f };
    juce::SmoothedValue<float> velocityDepthSmoother { 1.0f };
    juce::SmoothedValue<float> outputGainSmoother { 0.0f };
    juce::SmoothedValue<float> outputWidthSmoother { 1.0f };

    float lastVco1Out = 0.0f, lastVco2Out = 0.0f;

    // Renders the voice with the C library's tanh and tan instead of their fast
    // approximations (engine/FastMath.h): the same engine otherwise, for comparing the two.
    // Set it before prepare.
    bool useLibraryMath = false;

    // Skips the voice's oscillators, filter and amplifier while the voice is silent and
    // catches the filter up when it is heard again (see SilentVoice.cpp). Off, every voice
    // sample is rendered: the reference the skipping is compared with.
    bool skipSilentVoice = true;

private:
    using Value = const std::atomic<float>*;

    // The pan changes of the current chunk's triggers, applied by the output chain at their
    // host samples. Only the latest change of a host sample is kept: the triggers of one sample
    // all see the same amplifier level, so the last one decides where the pan goes. A chunk
    // therefore never holds more changes than samples, and prepare sizes the list for the
    // largest chunk: no change is ever dropped, and the audio thread never allocates.
    class PanChangeList
    {
    public:
        struct Change
        {
            int sampleOffset;
            float target;
            float vcaLevel;
        };

        void prepare(int maximumChunk)
        {
            changes.assign(static_cast<size_t>(std::max(maximumChunk, 0)), Change {});
            count = 0;
        }
        void clear() { count = 0; }
        void push(int sampleOffset, float target, float vcaLevel)
        {
            if (count > 0 && changes[static_cast<size_t>(count - 1)].sampleOffset == sampleOffset)
                changes[static_cast<size_t>(count - 1)] = { sampleOffset, target, vcaLevel };
            else if (count < static_cast<int>(changes.size()))
                changes[static_cast<size_t>(count++)] = { sampleOffset, target, vcaLevel };
        }
        int size() const { return count; }
        const Change& operator[](int i) const { return changes[static_cast<size_t>(i)]; }

    private:
        std::vector<Change> changes;
        int count = 0;
    };

    std::vector<float> panModulationTrack; // the matrix's pan offset of every host sample of the chunk
    PanChangeList panChanges;


    // The voice's settings of the current oversampled sample beside those kept in the units
    // (base frequencies, mixer gains, cutoff, resonance and drive): smoothed values combined
    // with the host sample's modulation. Without a ramp in progress they hold for all four
    // oversampled samples of a host sample and are computed once for them.
    float fmDepth = 0.0f;          // Hz of FM per unit of the modulating oscillator, 0..2000
    float filterEgAmount = 0.6f;   // the filter envelope's share of the cutoff modulation
    float cutoffModulation = 0.0f; // the matrix's "VCF Cutoff" offset in units of six octaves
    float velocityGain = 1.0f;     // depth x triggerVelocity + 1 - depth

    // What the modulation of a host sample is added to: the oscillators' pitches besides the
    // matrix, and the smoothed values of the settings that the matrix moves.
    PitchParts pitchParts;
    VoiceTargets voiceTargets;
    ModSources modSources; // the matrix's sources of the current host sample

    // 2^x, recomputed only when x changes (the decay modulation mostly holds between steps).
    struct CachedExp2
    {
        float input = 0.0f;
        float value = 1.0f; // 2^input
        float operator()(float x)
        {
            if (x != input)
            {
                input = x;
                value = std::exp2(x);
            }
            return value;
        }
    };
    CachedExp2 vcfDecayFactor, vcaDecayFactor; // 2^modulation of the two decay times

    // The parameters' atomic real values, looked up once by identifier (null when missing).
    struct ParameterValues
    {
        Value vco1Freq = nullptr, vco1EgAmt = nullptr, vco1Wave = nullptr, vco1SeqEn = nullptr, subShape = nullptr;
        Value vco2Freq = nullptr, vco2EgAmt = nullptr, vco2Wave = nullptr, vco2SeqEn = nullptr;
        Value hardSync = nullptr, fmAmt = nullptr, fmDir = nullptr;
        Value mixVco1 = nullptr, mixVco2 = nullptr, mixNoise = nullptr, mixSub = nullptr;
        Value cutoff = nullptr, reso = nullptr, vcfMode = nullptr, vcfEgAmt = nullptr, drive = nullptr;
        Value vcfEgAtk = nullptr, vcfEgDec = nullptr, vcaEgAtk = nullptr, vcaEgDec = nullptr, vcaVelDepth = nullptr;
        Value outGain = nullptr, outWidth = nullptr;
        Value pitchScale = nullptr, velScale = nullptr, panSpread = nullptr;
        std::array<Value, StepSequencer::maxSteps> stepPitch {}, stepVel {}, stepPan {};
        Value seqRun = nullptr, seqLength = nullptr, seqRate = nullptr, seqSwing = nullptr;
        Value seqDir = nullptr, seqQuantize = nullptr, seqPitchRange = nullptr;
        std::array<Value, ModMatrix::numSlots> modSrc {}, modDst {}, modAmt {};
    };

    ParameterValues values;
    juce::StringArray boundParameterIds;

    // The matrix's offset for one destination of the current host sample.
    float modulation(ModMatrix::Destination destination) const
    {
        return modOutputs[static_cast<size_t>(destination - 1)];
    }

    // True while any smoother advanced per oversampled sample is ramping.
    bool voiceRampInProgress() const;

    // Advances the smoothers advanced per oversampled sample and stores their values, with the
    // modulation of the current host sample, in the units and the settings above.
    void updateVoiceSettings();

    // Oversampled voice samples per host sample: a frame.
    static constexpr std::size_t samplesPerFrame = 4;

    // What the filter and the amplifier of `count` oversampled samples take: the mix, the
    // filter's stage gain, resonance and drive, and the amplifier's gain, per sample.
    template <std::size_t count>
    struct VoiceFrame
    {
        float mix[count], stageGain[count], resonance[count], drive[count], gain[count];
    };

    // The voice frame of a host sample whose filter has not yet run: it runs while the next
    // frame's oscillators are taken, so that the filter's serial feedback loop and the
    // oscillators' work overlap (nothing before the output reads the filter back). A block
    // never ends with a frame pending.
    // The next frame is built in the other of two slots, in place: a frame built on the
    // stack one sample at a time and then copied would be read back with wide loads from
    // narrow stores, which the processor cannot forward.
    struct PendingFrame
    {
        VoiceFrame<samplesPerFrame> slots[2];
        int slot = 0;         // the pending frame's slot
        float* out = nullptr; // where the frame's samples go; null: no frame pending
        VoiceFrame<samplesPerFrame>& frame() { return slots[slot]; }
        VoiceFrame<samplesPerFrame>& next() { return slots[slot ^ 1]; }
    };
    PendingFrame pendingFrame;

    // Filters and amplifies the pending frame, if any, into its place (the block saturates it).
    template <class Math>
    void finishPendingFrame();
    void finishPendingFrame();

    // The filter's output for sample k of a frame (in order: the filter keeps its state).
    template <class Math, std::size_t count>
    float filterSample(const VoiceFrame<count>& frame, std::size_t k);

    // The amplifier's gains on filtered samples, into out.
    template <std::size_t count>
    static void amplify(const float (&filtered)[count], const float (&gain)[count], float* out);

    // The saturator on the block's count amplified samples in place, with the engine's math.
    void saturate(float* samples, std::size_t count) const;

    // count oversampled voice samples into out, the same as count calls of renderVoiceSample:
    // four for each host sample. A frame of four reaches out only when the next frame runs or
    // the block ends (finishPendingFrame), and amplified but not yet saturated: the block
    // saturates all of its samples at once when they are in place. A single sample reaches out
    // at once, saturated.
    template <std::size_t count>
    void renderVoiceFrame(float pitch1, float pitch2, float* out);
    template <std::size_t count, class Math>
    void renderVoiceFrameWith(float pitch1, float pitch2, float* out);

    // The oscillators and the noise of one oversampled sample, mixed.
    float renderMix(float pitch1, float pitch2, bool sync, int fmDirection);

    // ---- The silent voice (SilentVoice.h) ----

    // The frame's per-sample parameters, as the silent voice compares them.
    bool frameSync = false;
    int frameFmDirection = 0;
    // Where the current frame stands in its block, and the first sample at or after it that
    // holds a note-on, all-sound-off or sequencer step (or the block's length): what the
    // silent voice plans its skipping by.
    int frameInBlock = 0;
    int nextEventInBlock = 0;

    SilentVoice silentVoice { SilentVoice::Voice { vco1, vco2, noise, lastVco1Out, lastVco2Out, noiseSample, filter,
                                                   vcfEnvelope, vcaEnvelope, modMatrix } };
    // The previous frame was silent, and the silent voice holds its settings: a stretch starts
    // on the second of two frames alike (a setting that moves on every frame never starts one).
    bool lastFrameSilent = false;
    // What the frames are computed from may have moved other than on every sample: a chunk's
    // parameters were pulled, or a trigger moved the sequencer, the velocities or the trigger
    // source. Until then a silent frame compares only what can move on every sample with the
    // held settings.
    bool silentSettingsMayMove = true;
    // Voice samples of the frames that were rendered (not skipped) since prepare, and at the
    // start of the current chunk.
    std::int64_t renderedVoiceSamples = 0;
    std::int64_t blockStartRenderedSamples = 0;

    // Skips the frame of four voice samples at out when it is silent and the silent voice lets
    // it (and then returns true); otherwise ends a stretch in progress as the frame requires.
    template <class Math>
    bool skipSilentFrame(bool ramping, float pitch1, float pitch2, float* out);

    // The silent voice's held settings taken from the engine, and whether the engine's are the
    // same bit for bit (all of them, or only those that can move on every sample).
    void takeSilentSettings();
    bool holdsSilentSettings(bool all) const;

    // The first sample at or after `from` in the chunk's MIDI that holds a note-on or
    // all-sound-off (controllers 120 and 123), or `end`.
    static int nextMidiTrigger(juce::MidiBufferIterator from, juce::MidiBufferIterator to, int end);

    void handleMidiEvent(const juce::MidiMessageMetadata& event, std::int64_t sampleTime, double position);
    void renderOutputChain(juce::AudioBuffer<float>& buffer, int numSamples);
};
