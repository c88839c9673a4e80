#pragma once

#include "engine/AdEnvelope.h"
#include "engine/FastMath.h"
#include "engine/LadderFilter.h"
#include "engine/ModMatrix.h"
#include "engine/NoiseSource.h"
#include "engine/Vco.h"
#include "engine/VoiceParts.h"

#include <cstdint>
#include <vector>

// Every setting that a silent frame is computed from besides the running state of the
// oscillators and the noise, each listed once: its type, its name in SilentVoice::Settings, and
// where SynthEngine keeps it. The list declares the settings, and the engine takes them and
// compares them with its own through it, so none of the three can leave one out. Those that can
// move on every sample come first; the others move only when the parameters are pulled or a
// trigger comes.
#define TALVO_SILENT_SETTINGS_PER_SAMPLE(X)                                                                           \
    X(float, envelope1, pitchParts.envelope1)                                                                         \
    X(float, envelope2, pitchParts.envelope2)                                                                         \
    X(bool, sync, frameSync)                                                                                          \
    X(int, fmDirection, frameFmDirection)

#define TALVO_SILENT_SETTINGS_HELD(X)                                                                                 \
    X(float, vcfEnvelope, modSources.vcfEnvelope)                                                                     \
    X(float, vcaEnvelope, modSources.vcaEnvelope)                                                                     \
    X(float, seqPitch, modSources.seqPitch)                                                                           \
    X(float, seqVelocity, modSources.seqVelocity)                                                                     \
    X(float, trigger, modSources.trigger)                                                                             \
    X(float, midiVelocity, modSources.midiVelocity)                                                                   \
    X(float, seqPan, modSources.seqPan)                                                                               \
    X(ModMatrix, matrix, modMatrix)                                                                                   \
    X(float, stepPitch, pitchParts.step)                                                                              \
    X(bool, seq1, pitchParts.seq1)                                                                                    \
    X(bool, seq2, pitchParts.seq2)                                                                                    \
    X(float, fmAmount, voiceTargets.fmAmount)                                                                         \
    X(float, vco1Level, voiceTargets.vco1Level)                                                                       \
    X(float, vco2Level, voiceTargets.vco2Level)                                                                       \
    X(float, noiseLevel, voiceTargets.noiseLevel)                                                                     \
    X(float, subLevel, voiceTargets.subLevel)                                                                         \
    X(float, resonance, voiceTargets.resonance)                                                                       \
    X(float, noteOffset, noteOffset)                                                                                  \
    X(float, vco1Frequency, vco1.baseFrequency)                                                                       \
    X(float, vco2Frequency, vco2.baseFrequency)                                                                       \
    X(int, vco1Wave, vco1.waveform)                                                                                   \
    X(int, vco2Wave, vco2.waveform)                                                                                   \
    X(int, subShape, vco1.subShape)                                                                                   \
    X(float, cutoff, filter.cutoff)                                                                                   \
    X(float, filterEgAmount, filterEgAmount)                                                                          \
    X(float, drive, filter.drive)

// The silent voice. While the amplifier is closed (its envelope idle and no "VCA CV" above 0)
// and the filter envelope rests, the voice's samples are exactly 0 whatever the filter holds,
// yet the filter keeps being driven by the oscillators, and its state when the voice is next
// heard depends on their last moments. Frames (host samples of four voice samples) whose
// settings hold still are skipped in a stretch: the oscillators' phases and the noise run on
// (their values only where FM or the modulation read them), the filter and the amplifier do
// not. Before the voice is heard again, the filter must have been driven over the window of
// frames that it takes to forget any earlier state (LadderFilter::memorySamples): either those
// frames are rendered as usual, from a filter started from silence (the stretch is dropped),
// or the skipped frames are rendered again from the oscillators' states saved along the
// stretch (a catch-up): a short stretch whole, from the filter as the stretch found it, a
// long one only its last window, from a filter started from silence.
//
// A host hands a note over in the block that plays it, so a catch-up can only be paid in that
// block, and it costs about what rendering the same frames costs (the filter's serial loop
// bounds both). It is therefore held to a share of the longest block the host sent in the last
// second, the budget (a fifth: the block of a note then costs at most about 1.2 times what it
// costs with every frame rendered):
//  - within a block, the frames a window before a known note, step or all-sound-off are
//    rendered (the stretch before them is dropped), so no catch-up is needed there;
//  - a window that a catch-up renders within the budget is skipped whole;
//  - a longer one is primed in every silent block: all but the budget's worth of its window is
//    rendered before the block's last budget's worth of frames, so that the block ends with no
//    more than the budget skipped since, which is all a note at the next block's start renders
//    again; where that leaves less than half of the block to skip, nothing is skipped.
// Settings that move only between blocks (pulled parameters) end a stretch at a block's start,
// within the budget too. The hard sync and the FM direction, which the engine reads on every
// sample, end it where they change, which another thread can make happen in the middle of a
// block: that catch-up may render up to a window. No allocation after prepare.
class SilentVoice
{
public:
    // The settings that a stretch holds still (see the list above).
    struct Settings
    {
#define TALVO_DECLARE_SETTING(type, name, where) type name {};
        TALVO_SILENT_SETTINGS_PER_SAMPLE(TALVO_DECLARE_SETTING)
        TALVO_SILENT_SETTINGS_HELD(TALVO_DECLARE_SETTING)
#undef TALVO_DECLARE_SETTING
    };

    // The engine's running parts that skipped frames advance and a catch-up renders into.
    struct Voice
    {
        Vco& vco1;
        Vco& vco2;
        NoiseSource& noise;
        float& lastVco1Out;
        float& lastVco2Out;
        float& noiseSample;
        LadderFilter& filter;
        AdEnvelope& vcfEnvelope;
        AdEnvelope& vcaEnvelope;
        const ModMatrix& matrix;
    };

    // The share of the longest recent block that a catch-up may render in the block of a note.
    static constexpr double catchUpShare = 0.2;

    explicit SilentVoice(Voice voiceParts) : voice(voiceParts) {}

    // Sizes the saved states for the host's rate and largest block; ends any stretch.
    void prepare(double hostRate, int maximumBlock);

    // Ends any stretch without rendering it, and forgets the host's blocks.
    void reset();

    // A new block of hostSamples: updates the budget from the blocks of the last second.
    void beginBlock(int hostSamples);

    // The settings of the last silent frame, for the engine to write.
    Settings& settings() { return held; }
    const Settings& settings() const { return held; }

    // After the settings were written: takes their window, or notes that they may not be
    // skipped (a filter that can ring on by itself, a window too long for the budget, a
    // modulation that can open the amplifier).
    void settingsTaken();

    // Whether the silent frame at host sample `frame` of the block, whose settings are the held
    // ones, may be skipped, where `nextEvent` is the first sample at or after it that holds a
    // known note, step or all-sound-off (or the block's length).
    bool maySkip(int frame, int nextEvent) const;

    bool active() const { return stretch.active; }

    // Whether the held settings may not be skipped at all (and no stretch is in progress).
    bool neverSkips() const { return window < 0 && !stretch.active; }

    // Skips the frame at the pitches and FM depth of the host sample, starting a stretch if
    // none is in progress (the caller has finished any frame whose filter is pending): the
    // sources run on, the four samples at out are 0.
    void skip(float pitch1, float pitch2, float fmDepth, float* out);

    // Ends the stretch in progress (if any) before a frame that maySkip refused: drops it where
    // the frames rendered until the next point that needs the filter make up its window, and
    // catches it up otherwise.
    template <class Math>
    void endBefore(int frame, int nextEvent);

    // Ends the stretch in progress (if any) by catching the filter up with it.
    template <class Math>
    void end();

    // Ends the stretch where the modulation (just pulled) reads an oscillator's last output that
    // the skipped frames left behind.
    template <class Math>
    void endWhereStaleOutputsAreRead();

    // The catch-up's budget in frames for the current block (0 before any block).
    int budgetFrames() const { return budget; }

    // Frames skipped since prepare.
    std::int64_t skippedFrames() const { return skipped; }

    // Voice samples rendered again (by catch-ups and by bringing the oscillators' last outputs
    // up to date) since prepare.
    std::int64_t replayedSamples() const { return replayed; }

private:
    // The units whose running state the voice's mix comes from, as saved along a stretch.
    struct Sources
    {
        Vco vco1, vco2;
        NoiseSource noise;
        float lastVco1Out = 0.0f, lastVco2Out = 0.0f;
    };

    struct Stretch
    {
        bool active = false;
        std::int64_t frames = 0;      // frames skipped so far
        bool modulationMoves = false; // the modulation reads the oscillators or the noise
        bool readsVco1 = false, readsVco2 = false; // the modulation reads VCO 1's, VCO 2's output
        // The sources before every checkpointInterval-th frame of the stretch, the most recent
        // in a ring: frame j x interval at j % size.
        std::vector<Sources> checkpoints;
    };

    static constexpr int samplesPerFrame = 4;
    // Frames between the saved sources of a stretch.
    static constexpr int checkpointInterval = 16;

    // The matrix's sources that a stretch holds (the oscillators and the noise left at 0).
    static ModSources heldSources(const Settings& s);

    // Frames of window for the held settings, or -1 where they may not be skipped.
    std::int64_t windowFrames() const;

    // Renders frames [first, stretch.frames) of the stretch again through the filter, from the
    // checkpoint at `first` (a multiple of the interval).
    template <class Math>
    void replay(std::int64_t first);

    Voice voice;
    double rate = 48000.0;
    int maximumBlock = 0;

    Settings held {};
    std::int64_t window = -1; // frames of window for the held settings; -1: not to be skipped

    Stretch stretch;
    // The oscillators' last outputs are behind their skipped frames (nothing read them).
    bool staleVco1Out = false, staleVco2Out = false;

    // The blocks of the last second: the longest of this half second and of the one before.
    int blockLength = 0;
    int longestBlock = 0, longestBlockBefore = 0;
    std::int64_t halfSecondLeft = 0; // host samples until this half second ends
    int budget = 0;                  // frames a catch-up may render in the block of a note

    std::int64_t skipped = 0;
    std::int64_t replayed = 0;

    // A catch-up's sources of every sample, and the cutoff modulation and resonance of every frame.
    std::vector<float> replayMix, frameCutoffModulations, frameResonances;
};
