#pragma once
// The pieces of a voice sample that depend only on their inputs: the oscillators' pitches and
// the settings that the modulation matrix moves, from their parts and the matrix's outputs,
// and the mixer's sample from the oscillators and the noise. The engine renders with them, and
// the silent voice computes the same samples with them when it replays skipped frames.

#include "engine/ModMatrix.h"
#include "engine/NoiseSource.h"
#include "engine/Vco.h"

#include <algorithm>
#include <cstddef>

// Mixer gains of one oversampled sample: smoothed levels plus modulation, 0..2.
struct MixLevels
{
    float vco1 = 0.7f;
    float vco2 = 0.0f;
    float noise = 0.0f;
    float sub = 0.0f;
};

// What the oscillators' pitches of a host sample are made of besides the matrix.
struct PitchParts
{
    float envelope1 = 0.0f, envelope2 = 0.0f; // EG amount x the filter envelope's level x 48, per oscillator
    float step = 0.0f;                        // the sequencer's step pitch in semitones
    bool seq1 = true, seq2 = true;            // VCO 1, VCO 2 follow the step pitch
};

// The smoothed values of the settings that the matrix moves.
struct VoiceTargets
{
    float fmAmount = 0.0f, vco1Level = 0.7f, vco2Level = 0.0f, noiseLevel = 0.0f, subLevel = 0.0f;
    float resonance = 0.2f;
};

// The oscillators' pitches in semitones, before the note's transposition.
struct VoicePitches
{
    float pitch1, pitch2;
};

// The settings that the matrix moves, with the modulation applied and limited.
struct ModulatedSettings
{
    float fmDepth; // Hz of FM per unit of the modulating oscillator, 0..2000
    MixLevels levels;
    float resonance;        // 0..1
    float cutoffModulation; // in units of six octaves
};

inline float modulationAt(const ModMatrix::Outputs& modulation, ModMatrix::Destination destination)
{
    return modulation[static_cast<std::size_t>(destination - 1)];
}

inline VoicePitches voicePitches(const PitchParts& parts, const ModMatrix::Outputs& modulation)
{
    const float seqPitch = parts.step + modulationAt(modulation, ModMatrix::destinationSeqPitchOffset);
    return { parts.envelope1 + (parts.seq1 ? seqPitch : 0.0f) + modulationAt(modulation, ModMatrix::destinationVco1Freq),
             parts.envelope2 + (parts.seq2 ? seqPitch : 0.0f) + modulationAt(modulation, ModMatrix::destinationVco2Freq) };
}

inline ModulatedSettings modulatedSettings(const VoiceTargets& targets, const ModMatrix::Outputs& modulation)
{
    const auto at = [&modulation](ModMatrix::Destination d) { return modulationAt(modulation, d); };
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

// One oversampled sample of the mixer from the oscillators and the noise, at an FM depth (Hz per
// unit of the modulating oscillator), the mixer's levels and the note's transposition (in
// semitones): the oscillators' outputs go to lastVco1Out and lastVco2Out (which the FM of the
// next sample reads), the noise's to noiseOut. An oscillator that nobody reads (readVco1 or
// readVco2 false: its level is 0 and neither the FM nor the modulation takes its output) only
// runs on, its phase, flip-flop and wraps as when its value is taken, and its last output stays.
inline float mixSample(Vco& vco1, Vco& vco2, NoiseSource& noise, float& lastVco1Out, float& lastVco2Out,
                       float& noiseOut, float fmDepth, const MixLevels& levels, float noteOffset, float pitch1,
                       float pitch2, bool sync, int fmDirection, bool readVco1 = true, bool readVco2 = true)
{
    const float fmToVco2 = fmDirection == 0 ? fmDepth * lastVco1Out : 0.0f;
    const float fmToVco1 = fmDirection == 1 ? fmDepth * lastVco2Out : 0.0f;

    bool vco1Wrapped = false, vco2Wrapped = false;
    float vco1Fraction = 0.0f, vco2Fraction = 0.0f;
    // The sub oscillator is heard only through its mixer gain: at a gain of exactly 0 it is not
    // computed (its flip-flop still follows VCO 1's wraps, so it comes back in step) and adds
    // nothing to the mix.
    const bool subHeard = levels.sub != 0.0f;
    pitch1 += noteOffset;
    pitch2 += noteOffset;
    float o1 = 0.0f, o2 = 0.0f;
    if (subHeard)
        o1 = vco1.process(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction);
    else if (readVco1)
        o1 = vco1.processWithoutSub(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction);
    else
        vco1.advance(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction);
    // VCO 2's sub oscillator is never heard, so it is not computed.
    if (readVco2)
        o2 = vco2.processWithoutSub(pitch2, fmToVco2, sync, vco1Wrapped, vco1Fraction, vco2Wrapped, vco2Fraction);
    else
        vco2.advance(pitch2, fmToVco2, sync, vco1Wrapped, vco1Fraction, vco2Wrapped, vco2Fraction);
    if (readVco1 || subHeard)
        lastVco1Out = o1;
    if (readVco2)
        lastVco2Out = o2;

    const float s = noise.process();
    noiseOut = s;

    const float sub = subHeard ? levels.sub * vco1.subOutput : 0.0f;
    return sub + o1 * levels.vco1 + o2 * levels.vco2 + s * levels.noise;
}
