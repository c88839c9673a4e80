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

SynthEngine::SilentSettings SynthEngine::silentSettings(float pitch1, float pitch2, bool sync, int fmDirection) const
{
    SilentSettings settings {};
    settings.pitch1 = pitch1;
    settings.pitch2 = pitch2;
    settings.noteOffset = noteOffset;
    settings.vco1Frequency = vco1.baseFrequency;
    settings.vco2Frequency = vco2.baseFrequency;
    settings.fmDepth = fmDepth;
    settings.levels = mixLevels;
    settings.cutoff = filter.cutoff;
    settings.cutoffModulation = cutoffModulation;
    settings.filterEgAmount = filterEgAmount;
    settings.resonance = filter.resonance;
    settings.drive = filter.drive;
    settings.vco1Wave = vco1.waveform;
    settings.vco2Wave = vco2.waveform;
    settings.subShape = vco1.subShape;
    settings.sync = sync;
    settings.fmDirection = fmDirection;
    return settings;
}

bool SynthEngine::hasSilentSettings(const SilentSettings& s, float pitch1, float pitch2, bool sync,
                                    int fmDirection) const
{
    // Bit for bit, and every one of them (no early exit: they mostly all match).
    return sameBits(s.pitch1, pitch1) & sameBits(s.pitch2, pitch2) & sameBits(s.noteOffset, noteOffset)
           & sameBits(s.vco1Frequency, vco1.baseFrequency) & sameBits(s.vco2Frequency, vco2.baseFrequency)
           & sameBits(s.fmDepth, fmDepth) & sameBits(s.levels.vco1, mixLevels.vco1)
           & sameBits(s.levels.vco2, mixLevels.vco2) & sameBits(s.levels.noise, mixLevels.noise)
           & sameBits(s.levels.sub, mixLevels.sub) & sameBits(s.cutoff, filter.cutoff)
           & sameBits(s.cutoffModulation, cutoffModulation) & sameBits(s.filterEgAmount, filterEgAmount)
           & sameBits(s.resonance, filter.resonance) & sameBits(s.drive, filter.drive) & (s.vco1Wave == vco1.waveform)
           & (s.vco2Wave == vco2.waveform) & (s.subShape == vco1.subShape) & (s.sync == sync)
           & (s.fmDirection == fmDirection);
}

std::int64_t SynthEngine::silentWindowFrames(const SilentSettings& settings) const
{
    const double samples = filter.memorySamples(settings.cutoffModulation, settings.cutoff, settings.resonance);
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

    if (silence.active)
    {
        if (hasSilentSettings(silence.settings, pitch1, pitch2, sync, fmDirection))
        {
            skipFrame(silence.settings, out);
            return true;
        }
        endSilentStretch<Math>();
    }

    if (!(lastFrameSilent && hasSilentSettings(lastSilentSettings, pitch1, pitch2, sync, fmDirection)))
    {
        lastSilentSettings = silentSettings(pitch1, pitch2, sync, fmDirection);
        lastSilentWindowFrames = silentWindowFrames(lastSilentSettings);
        lastFrameSilent = true;
        return false;
    }
    if (lastSilentWindowFrames < 0)
        return false;

    // The stretch starts from the filter as the previous frame leaves it.
    finishPendingFrame();
    silence.active = true;
    silence.settings = lastSilentSettings;
    silence.windowFrames = lastSilentWindowFrames;
    silence.frames = 0;
    skipFrame(silence.settings, out);
    return true;
}

void SynthEngine::skipFrame(const SilentSettings& settings, float* out)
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
    // reads it. The phases, the flip-flops, a hard sync's correction and the noise run on as
    // when the frame is rendered.
    const bool sync = settings.sync;
    const bool vco1Modulates = settings.fmDirection == 0 && settings.fmDepth != 0.0f;
    const bool vco2Modulates = settings.fmDirection == 1 && settings.fmDepth != 0.0f;
    const bool vco1Read = vco1Modulates || modMatrix.readsSource(ModMatrix::sourceVco1);
    const bool vco2Read = vco2Modulates || modMatrix.readsSource(ModMatrix::sourceVco2);
    const float pitch1 = settings.pitch1 + settings.noteOffset;
    const float pitch2 = settings.pitch2 + settings.noteOffset;
    constexpr std::size_t last = samplesPerFrame - 1;
    if (!vco1Modulates && !vco2Modulates)
    {
        // No FM that moves within the frame: each oscillator runs at one frequency.
        const float fmToVco2 = settings.fmDirection == 0 ? settings.fmDepth * lastVco1Out : 0.0f;
        const float fmToVco1 = settings.fmDirection == 1 ? settings.fmDepth * lastVco2Out : 0.0f;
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
            const float fmToVco2 = settings.fmDirection == 0 ? settings.fmDepth * lastVco1Out : 0.0f;
            const float fmToVco1 = settings.fmDirection == 1 ? settings.fmDepth * lastVco2Out : 0.0f;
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
    if (silence.frames > silence.windowFrames)
    {
        first = (silence.frames - silence.windowFrames) / checkpointInterval * checkpointInterval;
        filter.reset();
    }
    const auto ring = static_cast<std::int64_t>(silence.checkpoints.size());
    jassert((silence.frames - 1) / checkpointInterval - first / checkpointInterval < ring);
    Sources sources = silence.checkpoints[static_cast<size_t>(first / checkpointInterval % ring)];

    // The frames as renderVoiceFrameWith takes them: no ramp, so one set of settings for all
    // four samples, and both envelopes idle.
    const SilentSettings& s = silence.settings;
    const MixSettings mix { s.fmDepth, s.levels, s.noteOffset };
    const bool sync = s.sync;
    float cutoffModulations[samplesPerFrame], cutoffs[samplesPerFrame], gains[samplesPerFrame],
        mixed[samplesPerFrame];
    for (std::size_t k = 0; k < samplesPerFrame; ++k)
    {
        cutoffModulations[k] = s.cutoffModulation + s.filterEgAmount * 0.0f; // the envelope's level is 0
        cutoffs[k] = s.cutoff;
    }
    // The current frame's resonance and drive are already in the filter; the frames rendered
    // again take their own.
    const float resonance = filter.resonance, drive = filter.drive;
    float noiseValue = 0.0f;
    filter.resonance = s.resonance;
    filter.drive = s.drive;
    for (std::int64_t frame = first; frame < silence.frames; ++frame)
    {
        for (std::size_t k = 0; k < samplesPerFrame; ++k)
            mixed[k] = mixSample(sources.vco1, sources.vco2, sources.noise, sources.lastVco1Out, sources.lastVco2Out,
                                 noiseValue, mix, s.pitch1, s.pitch2, sync, s.fmDirection);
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
