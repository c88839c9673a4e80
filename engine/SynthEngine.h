#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/AdEnvelope.h"
#include "engine/Decimator.h"
#include "engine/LadderFilter.h"
#include "engine/ModMatrix.h"
#include "engine/NoiseSource.h"
#include "engine/OutputUnits.h"
#include "engine/StepSequencer.h"
#include "engine/Vco.h"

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
    // Mixer gains of the current oversampled sample: smoothed levels plus modulation.
    struct MixLevels
    {
        float vco1 = 0.7f;
        float vco2 = 0.0f;
        float noise = 0.0f;
        float sub = 0.0f;
    };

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
    std::int64_t getSkippedSilentFrames() const { return skippedSilentFrames; }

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
    struct PitchParts
    {
        float envelope1 = 0.0f, envelope2 = 0.0f; // EG amount x the filter envelope's level x 48, per oscillator
        float step = 0.0f;                        // the sequencer's step pitch in semitones
        bool seq1 = true, seq2 = true;            // VCO 1, VCO 2 follow the step pitch
    };
    struct VoiceTargets
    {
        float fmAmount = 0.0f, vco1Level = 0.7f, vco2Level = 0.0f, noiseLevel = 0.0f, subLevel = 0.0f;
        float resonance = 0.2f;
    };
    PitchParts pitchParts;
    VoiceTargets voiceTargets;
    ModSources modSources; // the matrix's sources of the current host sample

    // The oscillators' pitches (before the note offset) from their parts and the modulation.
    struct Pitches
    {
        float pitch1, pitch2;
    };
    static Pitches voicePitches(const PitchParts& parts, const ModMatrix::Outputs& modulation);

    // The settings that the matrix moves, from their smoothed values and the modulation.
    struct ModulatedSettings
    {
        float fmDepth;
        MixLevels levels;
        float resonance, cutoffModulation;
    };
    static ModulatedSettings modulatedSettings(const VoiceTargets& targets, const ModMatrix::Outputs& modulation);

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
    struct PendingFrame
    {
        VoiceFrame<samplesPerFrame> frame;
        float* out = nullptr; // where the frame's samples go; null: no frame pending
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

    // What the mixer of a voice sample takes besides the units: the FM depth, the levels and
    // the note's transposition.
    struct MixSettings
    {
        float fmDepth;
        MixLevels levels;
        float noteOffset;
    };

    // The units whose running state the voice's mix comes from: the oscillators, the noise, and
    // the oscillators' last outputs (which the FM of the next sample reads).
    struct Sources
    {
        Vco vco1, vco2;
        NoiseSource noise;
        float lastVco1Out = 0.0f, lastVco2Out = 0.0f;
    };

    // renderMix on any such units: the engine's own or a copy. The noise's value goes to noiseOut.
    static float mixSample(Vco& vco1, Vco& vco2, NoiseSource& noise, float& lastVco1Out, float& lastVco2Out,
                           float& noiseOut, const MixSettings& settings, float pitch1, float pitch2, bool sync,
                           int fmDirection);

    // ---- The silent voice (SilentVoice.cpp) ----
    //
    // While the amplifier is closed (its envelope idle and no "VCA CV" above 0) the voice's
    // samples are exactly 0 whatever the filter holds, yet the filter keeps being driven, and
    // its state when the voice is next heard depends on the oscillators of the last moments.
    // Such frames are skipped once what sets them holds still: the oscillators' phases, the
    // noise and the envelopes run on (the oscillators' values only where FM or the modulation
    // read them), the filter and the amplifier do not. Where the modulation reads the
    // oscillators or the noise, the settings it moves change from frame to frame while what
    // they are computed from holds. When a frame must be heard again, the filter is caught up
    // by rendering the skipped frames again from the oscillators' saved states, with their
    // modulation computed again from the replayed sources: all of them with the filter as it
    // was left, or, in a long stretch, the last window of them from a filter started from
    // silence, which by then has forgotten its start (LadderFilter::memorySamples). The
    // catch-up is bounded by the longest window.

    // What the frames of a stretch are computed from, besides the oscillators' and the noise's
    // running state and the values the modulation takes from them. A stretch shares one.
    struct SilentSettings
    {
        ModSources sources; // the matrix's sources; those of the oscillators and the noise are not kept
        ModMatrix matrix;
        PitchParts pitch;
        VoiceTargets targets;
        float noteOffset, vco1Frequency, vco2Frequency, cutoff, filterEgAmount, drive;
        int vco1Wave, vco2Wave, subShape;
        bool sync;
        int fmDirection;
    };

    // Frames skipped in a row while their settings stay the same (lastSilentSettings, with
    // their window lastSilentWindowFrames).
    struct SilentStretch
    {
        bool active = false;
        std::int64_t frames = 0;       // frames skipped so far
        bool modulationMoves = false;  // the modulation reads the oscillators or the noise
        // The sources before every checkpointInterval-th frame of the stretch, the most recent
        // in a ring: frame j x interval at j % size.
        std::vector<Sources> checkpoints;
    };

    // Longest catch-up in oversampled samples (43 ms at 48 kHz): a stretch whose filter needs
    // a longer window is not skipped, so a note after a silence costs at most this much more.
    static constexpr int maxCatchUpSamples = 8192;
    // Frames between the saved sources of a stretch.
    static constexpr int checkpointInterval = 16;

    SilentStretch silence;
    std::int64_t skippedSilentFrames = 0;
    // The previous frame's settings, when it was silent: a stretch starts on the second of
    // two frames alike (a setting that moves on every frame never starts one), and its frames
    // keep them.
    SilentSettings lastSilentSettings {};
    bool lastFrameSilent = false;
    // Frames of their window (that a filter started from silence takes to forget it), or -1
    // when they may not be skipped.
    std::int64_t lastSilentWindowFrames = -1;
    // The oscillators' last outputs are behind their skipped frames (nothing read them).
    bool staleVco1Out = false, staleVco2Out = false;
    // What the frames are computed from may have moved other than on every sample: a chunk's
    // parameters were pulled, or a trigger moved the sequencer, the velocities or the trigger
    // source. Until then a silent frame compares only what can move on every sample with the
    // previous one's settings.
    bool silentSettingsMayMove = true;

    // Skips the frame of four voice samples at out when it is silent (and then returns true),
    // starting or continuing a stretch; otherwise ends a stretch in progress.
    template <class Math>
    bool skipSilentFrame(bool ramping, float pitch1, float pitch2, bool sync, int fmDirection, float* out);

    // Catches the filter up with the skipped frames and ends the stretch (if any).
    template <class Math>
    void endSilentStretch();
    void endSilentStretch();

    // Ends the stretch where the modulation slots (just pulled) read a last output that the
    // skipped frames left behind.
    void endSilentStretchForModulation();

    // The settings of the current frame as a silent frame takes them, whether they are those
    // of s bit for bit, and whether those that can move on every sample (the per-sample
    // parameters and the envelope's share of the pitches) are.
    SilentSettings silentSettings(bool sync, int fmDirection) const;
    bool hasSilentSettings(const SilentSettings& s, bool sync, int fmDirection) const;
    bool holdsSampleSettings(const SilentSettings& s, bool sync, int fmDirection) const;

    // Frames of catch-up window for settings, or -1 where they must not be skipped.
    std::int64_t silentWindowFrames(const SilentSettings& settings) const;

    // One skipped frame at the current pitches and FM depth: the sources run on, the voice's
    // four samples are 0.
    void skipFrame(const SilentSettings& settings, float pitch1, float pitch2, float* out);

    void handleMidiEvent(const juce::MidiMessageMetadata& event, std::int64_t sampleTime, double position);
    void renderOutputChain(juce::AudioBuffer<float>& buffer, int numSamples);
};

inline float SynthEngine::mixSample(Vco& vco1, Vco& vco2, NoiseSource& noise, float& lastVco1Out, float& lastVco2Out,
                                    float& noiseOut, const MixSettings& settings, float pitch1, float pitch2,
                                    bool sync, int fmDirection)
{
    const float fmToVco2 = fmDirection == 0 ? settings.fmDepth * lastVco1Out : 0.0f;
    const float fmToVco1 = fmDirection == 1 ? settings.fmDepth * lastVco2Out : 0.0f;

    bool vco1Wrapped = false, vco2Wrapped = false;
    float vco1Fraction = 0.0f, vco2Fraction = 0.0f;
    // The sub oscillator is heard only through its mixer gain: at a gain of exactly 0 it is not
    // computed (its flip-flop still follows VCO 1's wraps, so it comes back in step) and adds
    // nothing to the mix.
    const bool subHeard = settings.levels.sub != 0.0f;
    const float noteOffset = settings.noteOffset;
    const float o1 = subHeard
                         ? vco1.process(pitch1 + noteOffset, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction)
                         : vco1.processWithoutSub(pitch1 + noteOffset, fmToVco1, false, false, 0.0f, vco1Wrapped,
                                                  vco1Fraction);
    // VCO 2's sub oscillator is never heard, so it is not computed.
    const float o2 = vco2.processWithoutSub(pitch2 + noteOffset, fmToVco2, sync, vco1Wrapped, vco1Fraction,
                                            vco2Wrapped, vco2Fraction);
    lastVco1Out = o1;
    lastVco2Out = o2;

    const float s = noise.process();
    noiseOut = s;

    const float sub = subHeard ? settings.levels.sub * vco1.subOutput : 0.0f;
    return sub + o1 * settings.levels.vco1 + o2 * settings.levels.vco2 + s * settings.levels.noise;
}

inline SynthEngine::Pitches SynthEngine::voicePitches(const PitchParts& parts, const ModMatrix::Outputs& modulation)
{
    const auto at = [&modulation](ModMatrix::Destination d) { return modulation[static_cast<size_t>(d - 1)]; };
    const float seqPitch = parts.step + at(ModMatrix::destinationSeqPitchOffset);
    return { parts.envelope1 + (parts.seq1 ? seqPitch : 0.0f) + at(ModMatrix::destinationVco1Freq),
             parts.envelope2 + (parts.seq2 ? seqPitch : 0.0f) + at(ModMatrix::destinationVco2Freq) };
}

inline SynthEngine::ModulatedSettings SynthEngine::modulatedSettings(const VoiceTargets& targets,
                                                                     const ModMatrix::Outputs& modulation)
{
    const auto at = [&modulation](ModMatrix::Destination d) { return modulation[static_cast<size_t>(d - 1)]; };
    ModulatedSettings settings;
    settings.fmDepth = std::clamp(targets.fmAmount + at(ModMatrix::destinationFmAmount), 0.0f, 1.0f) * 2000.0f;
    settings.levels.vco1 = std::clamp(targets.vco1Level + at(ModMatrix::destinationVco1Level), 0.0f, 2.0f);
    settings.levels.vco2 = std::clamp(targets.vco2Level + at(ModMatrix::destinationVco2Level), 0.0f, 2.0f);
    settings.levels.noise = std::clamp(targets.noiseLevel + at(ModMatrix::destinationNoiseLevel), 0.0f, 2.0f);
    settings.levels.sub = targets.subLevel;
    settings.resonance = std::clamp(targets.resonance + at(ModMatrix::destinationVcfResonance), 0.0f, 1.0f);
    settings.cutoffModulation = at(ModMatrix::destinationVcfCutoff) / 6.0f;
    return settings;
}
