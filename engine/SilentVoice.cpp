// The silent voice: skipping the frames that are heard as exact silence, and catching the
// filter up when the voice is heard again (see SynthEngine.h).

#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool sameBits(float a, float b)
{
    std::uint32_t aBits = 0, bBits = 0;
    std::memcpy(&aBits, &a, sizeof a);
    std::memcpy(&bBits, &b, sizeof b);
    return aBits == bBits;
}
} // namespace

SynthEngine::SilentSettings SynthEngine::silentSettings(bool sync, int fmDirection) const
{
    SilentSettings settings {};
    settings.sources = modSources;
    settings.matrix = modMatrix;
    settings.pitch = pitchParts;
    settings.targets = voiceTargets;
    settings.noteOffset = noteOffset;
    settings.vco1Frequency = vco1.baseFrequency;
    settings.vco2Frequency = vco2.baseFrequency;
    settings.cutoff = filter.cutoff;
    settings.filterEgAmount = filterEgAmount;
    settings.drive = filter.drive;
    settings.vco1Wave = vco1.waveform;
    settings.vco2Wave = vco2.waveform;
    settings.subShape = vco1.subShape;
    settings.sync = sync;
    settings.fmDirection = fmDirection;
    return settings;
}

bool SynthEngine::hasSilentSettings(const SilentSettings& s, bool sync, int fmDirection) const
{
    // Bit for bit, and every one of them (no early exit: they mostly all match). The sources
    // that the skipped frames keep running (the oscillators and the noise) are not compared.
    const ModSources& a = s.sources;
    const ModSources& b = modSources;
    bool same = sameBits(a.vcfEnvelope, b.vcfEnvelope) & sameBits(a.vcaEnvelope, b.vcaEnvelope)
                & sameBits(a.seqPitch, b.seqPitch) & sameBits(a.seqVelocity, b.seqVelocity)
                & sameBits(a.trigger, b.trigger) & sameBits(a.midiVelocity, b.midiVelocity)
                & sameBits(a.seqPan, b.seqPan);
    for (int slot = 0; slot < ModMatrix::numSlots; ++slot)
        same &= (s.matrix.slotSource[slot] == modMatrix.slotSource[slot])
                & (s.matrix.slotDestination[slot] == modMatrix.slotDestination[slot])
                & sameBits(s.matrix.slotAmount[slot], modMatrix.slotAmount[slot]);
    const PitchParts& p = s.pitch;
    const VoiceTargets& t = s.targets;
    return same & sameBits(p.envelope1, pitchParts.envelope1) & sameBits(p.envelope2, pitchParts.envelope2)
           & sameBits(p.step, pitchParts.step) & (p.seq1 == pitchParts.seq1) & (p.seq2 == pitchParts.seq2)
           & sameBits(t.fmAmount, voiceTargets.fmAmount) & sameBits(t.vco1Level, voiceTargets.vco1Level)
           & sameBits(t.vco2Level, voiceTargets.vco2Level) & sameBits(t.noiseLevel, voiceTargets.noiseLevel)
           & sameBits(t.subLevel, voiceTargets.subLevel) & sameBits(t.resonance, voiceTargets.resonance)
           & sameBits(s.noteOffset, noteOffset) & sameBits(s.vco1Frequency, vco1.baseFrequency)
           & sameBits(s.vco2Frequency, vco2.baseFrequency) & sameBits(s.cutoff, filter.cutoff)
           & sameBits(s.filterEgAmount, filterEgAmount) & sameBits(s.drive, filter.drive)
           & (s.vco1Wave == vco1.waveform) & (s.vco2Wave == vco2.waveform) & (s.subShape == vco1.subShape)
           & (s.sync == sync) & (s.fmDirection == fmDirection);
}

bool SynthEngine::holdsSampleSettings(const SilentSettings& s, bool sync, int fmDirection) const
{
    return sameBits(s.pitch.envelope1, pitchParts.envelope1) & sameBits(s.pitch.envelope2, pitchParts.envelope2)
           & (s.sync == sync) & (s.fmDirection == fmDirection);
}

std::int64_t SynthEngine::silentWindowFrames(const SilentSettings& settings) const
{
    // The settings over the stretch: the oscillators' and the noise's values that the
    // modulation reads lie within +-2 (the oscillators' corrections and the noise's DC blocker
    // reach a little beyond 1), and the matrix is linear in them, so its extremes lie among the
    // eight corners.
    static constexpr float sourceBound = 2.0f;
    float lowestCutoff = 0.0f, highestResonance = 0.0f, lowestVco1 = 0.0f, highestVco1 = 0.0f, highestVco2 = 0.0f,
          highestNoise = 0.0f, highestFm = 0.0f;
    Pitches lowest {}, highest {};
    for (int corner = 0; corner < 8; ++corner)
    {
        ModSources sources = settings.sources;
        sources.vco1 = (corner & 1) != 0 ? sourceBound : -sourceBound;
        sources.vco2 = (corner & 2) != 0 ? sourceBound : -sourceBound;
        sources.noise = (corner & 4) != 0 ? sourceBound : -sourceBound;
        ModMatrix::Outputs modulation {};
        settings.matrix.compute(sources, modulation);
        const ModulatedSettings moved = modulatedSettings(settings.targets, modulation);
        const Pitches pitches = voicePitches(settings.pitch, modulation);
        const bool first = corner == 0;
        lowestCutoff = first ? moved.cutoffModulation : std::min(lowestCutoff, moved.cutoffModulation);
        highestResonance = first ? moved.resonance : std::max(highestResonance, moved.resonance);
        lowestVco1 = first ? moved.levels.vco1 : std::min(lowestVco1, moved.levels.vco1);
        highestVco1 = first ? moved.levels.vco1 : std::max(highestVco1, moved.levels.vco1);
        highestVco2 = first ? moved.levels.vco2 : std::max(highestVco2, moved.levels.vco2);
        highestNoise = first ? moved.levels.noise : std::max(highestNoise, moved.levels.noise);
        highestFm = first ? moved.fmDepth : std::max(highestFm, moved.fmDepth);
        lowest.pitch1 = first ? pitches.pitch1 : std::min(lowest.pitch1, pitches.pitch1);
        highest.pitch1 = first ? pitches.pitch1 : std::max(highest.pitch1, pitches.pitch1);
    }

    // VCO 1 and its sub oscillator repeat with VCO 1's cycle wherever the other sources stand,
    // and reach a peak of their larger level at least (the sub, an octave down, takes opposite
    // signs on VCO 1's two cycles within its own). VCO 2 and the noise (within +-2) may take
    // that much off it. Only a VCO 1 whose frequency holds counts, and only where neither it
    // nor the sub is a square: the flat halves of a square hold the filter still, where the
    // last bit of a restarted one can stay apart from the running one's far longer.
    LadderFilter::SteadyInput steady {};
    static constexpr int square = 2;
    const bool vco1Held = lowest.pitch1 == highest.pitch1 && !(settings.fmDirection == 1 && highestFm > 0.0f);
    const bool flat = (settings.vco1Wave == square && highestVco1 > 0.0f)
                      || (settings.subShape != 0 && settings.targets.subLevel != 0.0f);
    if (vco1Held && !flat)
    {
        steady.peak = std::max(lowestVco1, settings.targets.subLevel) - highestVco2 - sourceBound * highestNoise;
        steady.frequency = settings.vco1Frequency * std::exp2((lowest.pitch1 + settings.noteOffset) / 12.0f);
    }
    const double samples = filter.memorySamples(lowestCutoff, settings.cutoff, highestResonance, settings.drive, steady);
    if (!(samples <= maxCatchUpSamples))
        return -1;
    return static_cast<std::int64_t>(std::ceil(samples / samplesPerFrame));
}

template <class Math>
bool SynthEngine::skipSilentFrame(bool ramping, float pitch1, float pitch2, bool sync, int fmDirection, float* out)
{
    // The amplifier's gain is velocity x clamp(envelope + "VCA CV", 0, 2): exactly 0 on all four
    // samples while the envelope is idle and the modulation not above 0. The filter envelope
    // must rest too, or the cutoff would move from sample to sample.
    const bool silent = skipSilentVoice && !ramping && vcaEnvelope.stage == AdEnvelope::idle
                        && vcfEnvelope.stage == AdEnvelope::idle
                        && !(modulation(ModMatrix::destinationVcaCv) > 0.0f);
    if (!silent)
    {
        endSilentStretch<Math>();
        lastFrameSilent = false;
        return false;
    }

    // The previous frame was silent too (as every frame of a stretch is): only what can move
    // on every sample needs comparing with its settings, unless something else may have moved.
    const bool same = lastFrameSilent
                      && (silentSettingsMayMove ? hasSilentSettings(lastSilentSettings, sync, fmDirection)
                                                : holdsSampleSettings(lastSilentSettings, sync, fmDirection));
    silentSettingsMayMove = false;
    if (silence.active)
    {
        if (same)
        {
            skipFrame(lastSilentSettings, pitch1, pitch2, out);
            return true;
        }
        endSilentStretch<Math>();
    }

    if (!same)
    {
        lastSilentSettings = silentSettings(sync, fmDirection);
        lastSilentWindowFrames = silentWindowFrames(lastSilentSettings);
        lastFrameSilent = true;
        return false;
    }
    if (lastSilentWindowFrames < 0)
        return false;

    // The stretch starts from the filter as the previous frame leaves it.
    finishPendingFrame();
    silence.active = true;
    silence.frames = 0;
    silence.modulationMoves = modMatrix.readsSource(ModMatrix::sourceVco1)
                              || modMatrix.readsSource(ModMatrix::sourceVco2)
                              || modMatrix.readsSource(ModMatrix::sourceNoise);
    skipFrame(lastSilentSettings, pitch1, pitch2, out);
    return true;
}

void SynthEngine::skipFrame(const SilentSettings& settings, float pitch1, float pitch2, float* out)
{
    auto& checkpoints = silence.checkpoints;
    if (silence.frames % checkpointInterval == 0)
    {
        const auto ring = static_cast<std::int64_t>(checkpoints.size());
        auto& checkpoint = checkpoints[static_cast<size_t>(silence.frames / checkpointInterval % ring)];
        checkpoint.vco1 = vco1;
        checkpoint.vco2 = vco2;
        checkpoint.noise = noise;
        checkpoint.lastVco1Out = lastVco1Out;
        checkpoint.lastVco2Out = lastVco2Out;
    }

    // An oscillator's value is taken where it is read: on every sample when it modulates the
    // other's frequency, and on the frame's last when the modulation of the next host sample
    // reads it, or when the FM that it drives may take a depth on the next one (where the
    // modulation moves). The phases, the flip-flops, a hard sync's correction and the noise run
    // on as when the frame is rendered.
    const bool sync = settings.sync;
    const bool vco1Modulates = settings.fmDirection == 0 && fmDepth != 0.0f;
    const bool vco2Modulates = settings.fmDirection == 1 && fmDepth != 0.0f;
    const bool vco1Read = vco1Modulates || modMatrix.readsSource(ModMatrix::sourceVco1)
                          || (settings.fmDirection == 0 && silence.modulationMoves);
    const bool vco2Read = vco2Modulates || modMatrix.readsSource(ModMatrix::sourceVco2)
                          || (settings.fmDirection == 1 && silence.modulationMoves);
    pitch1 += settings.noteOffset;
    pitch2 += settings.noteOffset;
    constexpr std::size_t last = samplesPerFrame - 1;
    if (!vco1Modulates && !vco2Modulates)
    {
        // No FM that moves within the frame: each oscillator runs at one frequency.
        const float fmToVco2 = settings.fmDirection == 0 ? fmDepth * lastVco1Out : 0.0f;
        const float fmToVco1 = settings.fmDirection == 1 ? fmDepth * lastVco2Out : 0.0f;
        bool vco1Wrapped[samplesPerFrame] {}, vco2Wrapped[samplesPerFrame] {};
        float vco1Fraction[samplesPerFrame] {}, vco2Fraction[samplesPerFrame] {};
        vco1.advanceFrame<last>(pitch1, fmToVco1, false, nullptr, nullptr, vco1Wrapped, vco1Fraction);
        if (vco1Read)
            lastVco1Out = vco1.processWithoutSub(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped[last],
                                                 vco1Fraction[last]);
        else
            vco1.advance(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped[last], vco1Fraction[last]);
        vco2.advanceFrame<last>(pitch2, fmToVco2, sync, vco1Wrapped, vco1Fraction, vco2Wrapped, vco2Fraction);
        if (vco2Read)
            lastVco2Out = vco2.processWithoutSub(pitch2, fmToVco2, sync, vco1Wrapped[last], vco1Fraction[last],
                                                 vco2Wrapped[last], vco2Fraction[last]);
        else
            vco2.advance(pitch2, fmToVco2, sync, vco1Wrapped[last], vco1Fraction[last], vco2Wrapped[last],
                         vco2Fraction[last]);
    }
    else
    {
        for (std::size_t k = 0; k < samplesPerFrame; ++k)
        {
            const float fmToVco2 = settings.fmDirection == 0 ? fmDepth * lastVco1Out : 0.0f;
            const float fmToVco1 = settings.fmDirection == 1 ? fmDepth * lastVco2Out : 0.0f;
            bool vco1Wrapped = false, vco2Wrapped = false;
            float vco1Fraction = 0.0f, vco2Fraction = 0.0f;
            if (vco1Modulates || (k == last && vco1Read))
                lastVco1Out = vco1.processWithoutSub(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction);
            else
                vco1.advance(pitch1, fmToVco1, false, false, 0.0f, vco1Wrapped, vco1Fraction);
            if (vco2Modulates || (k == last && vco2Read))
                lastVco2Out = vco2.processWithoutSub(pitch2, fmToVco2, sync, vco1Wrapped, vco1Fraction,
                                                     vco2Wrapped, vco2Fraction);
            else
                vco2.advance(pitch2, fmToVco2, sync, vco1Wrapped, vco1Fraction, vco2Wrapped, vco2Fraction);
        }
    }
    // Values not taken leave the last outputs behind the oscillators until the stretch ends.
    staleVco1Out = !vco1Read;
    staleVco2Out = !vco2Read;
    noiseSample = noise.processFrame<samplesPerFrame>();
    std::fill(out, out + samplesPerFrame, 0.0f);

    // Both envelopes are idle: their levels stay 0.
    float levels[samplesPerFrame];
    vcfEnvelope.processFrame(levels);
    vcaEnvelope.processFrame(levels);
    ++silence.frames;
    ++skippedSilentFrames;
}

template <class Math>
void SynthEngine::endSilentStretch()
{
    if (!silence.active)
        return;
    silence.active = false;

    // A short stretch is rendered again whole, from the filter as the stretch found it: the
    // very samples it would have rendered. A longer one from a checkpoint at least a window
    // before its end, with the filter started from silence.
    std::int64_t first = 0;
    if (silence.frames > lastSilentWindowFrames)
    {
        first = (silence.frames - lastSilentWindowFrames) / checkpointInterval * checkpointInterval;
        filter.reset();
    }
    const auto ring = static_cast<std::int64_t>(silence.checkpoints.size());
    jassert((silence.frames - 1) / checkpointInterval - first / checkpointInterval < ring);
    Sources sources = silence.checkpoints[static_cast<size_t>(first / checkpointInterval % ring)];

    // The frames as renderVoiceFrameWith takes them: no ramp, so one set of settings for all
    // four samples, and both envelopes idle. Where the modulation reads the oscillators or the
    // noise, it is computed again on every frame from the sources as the frame before left
    // them; otherwise once.
    const SilentSettings& s = lastSilentSettings;
    const bool sync = s.sync;
    float cutoffModulations[samplesPerFrame], cutoffs[samplesPerFrame], gains[samplesPerFrame],
        mixed[samplesPerFrame];
    for (auto& cutoff : cutoffs)
        cutoff = s.cutoff;
    // The current frame's resonance and drive are already in the filter; the frames rendered
    // again take their own.
    const float resonance = filter.resonance, drive = filter.drive;
    float noiseValue = sources.noise.output;
    filter.drive = s.drive;
    ModSources modulationSources = s.sources;
    Pitches pitches {};
    ModulatedSettings moved {};
    for (std::int64_t frame = first; frame < silence.frames; ++frame)
    {
        if (frame == first || silence.modulationMoves)
        {
            modulationSources.vco1 = sources.lastVco1Out;
            modulationSources.vco2 = sources.lastVco2Out;
            modulationSources.noise = noiseValue;
            ModMatrix::Outputs modulation {};
            s.matrix.compute(modulationSources, modulation);
            pitches = voicePitches(s.pitch, modulation);
            moved = modulatedSettings(s.targets, modulation);
            for (auto& modulated : cutoffModulations)
                modulated = moved.cutoffModulation + s.filterEgAmount * 0.0f; // the envelope's level is 0
            filter.resonance = moved.resonance;
        }
        const MixSettings mix { moved.fmDepth, moved.levels, s.noteOffset };
        for (std::size_t k = 0; k < samplesPerFrame; ++k)
            mixed[k] = mixSample(sources.vco1, sources.vco2, sources.noise, sources.lastVco1Out, sources.lastVco2Out,
                                 noiseValue, mix, pitches.pitch1, pitches.pitch2, sync, s.fmDirection);
        filter.stageGains<Math>(cutoffModulations, cutoffs, gains);
        for (std::size_t k = 0; k < samplesPerFrame; ++k)
            filter.processWithGain<Math>(mixed[k], gains[k]);
    }

    // Rendered again, the sources end where the skipped frames left them.
    jassert(sources.vco1.phase == vco1.phase && sources.vco2.phase == vco2.phase && sources.noise.w == noise.w);
    lastVco1Out = sources.lastVco1Out;
    lastVco2Out = sources.lastVco2Out;
    staleVco1Out = staleVco2Out = false;
    filter.resonance = resonance;
    filter.drive = drive;
}

void SynthEngine::endSilentStretch()
{
    if (useLibraryMath)
        endSilentStretch<LibraryMath>();
    else
        endSilentStretch<ApproximateMath>();
}

template bool SynthEngine::skipSilentFrame<ApproximateMath>(bool, float, float, bool, int, float*);
template bool SynthEngine::skipSilentFrame<LibraryMath>(bool, float, float, bool, int, float*);
template void SynthEngine::endSilentStretch<ApproximateMath>();
template void SynthEngine::endSilentStretch<LibraryMath>();

void SynthEngine::endSilentStretchForModulation()
{
    // The modulation reads the oscillators' last outputs on every host sample: where a slot
    // now reads one that the skipped frames did not take, it is brought up to date first.
    if ((staleVco1Out && modMatrix.readsSource(ModMatrix::sourceVco1))
        || (staleVco2Out && modMatrix.readsSource(ModMatrix::sourceVco2)))
        endSilentStretch();
}
