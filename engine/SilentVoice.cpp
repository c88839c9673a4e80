#include "engine/SilentVoice.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void SilentVoice::prepare(double hostRate, int maxBlock)
{
    rate = hostRate;
    maximumBlock = std::max(maxBlock, 0);
    // A catch-up renders at most a window, and no window longer than a block is skipped: the
    // checkpoints of the longest block, and two for the rounding to whole intervals.
    stretch.checkpoints.assign(static_cast<size_t>(maximumBlock / checkpointInterval + 3), Sources {});
    // A catch-up renders at most the stretch's last maximumBlock frames, and the whole intervals
    // before them.
    const auto replayFrames = static_cast<size_t>(maximumBlock + 2 * checkpointInterval);
    replayMix.assign(replayFrames * samplesPerFrame, 0.0f);
    frameCutoffModulations.assign(replayFrames, 0.0f);
    frameResonances.assign(replayFrames, 0.0f);
    skipped = 0;
    replayed = 0;
    reset();
}

void SilentVoice::reset()
{
    stretch.active = false;
    staleVco1Out = staleVco2Out = false;
    held = {};
    window = -1;
    blockLength = 0;
    longestBlock = longestBlockBefore = 0;
    halfSecondLeft = 0;
    budget = 0;
}

void SilentVoice::beginBlock(int hostSamples)
{
    blockLength = hostSamples;
    if (halfSecondLeft <= 0)
    {
        longestBlockBefore = longestBlock;
        longestBlock = 0;
        halfSecondLeft = static_cast<std::int64_t>(std::llround(0.5 * rate));
    }
    longestBlock = std::max(longestBlock, hostSamples);
    halfSecondLeft -= hostSamples;
    budget = static_cast<int>(catchUpShare * std::max(longestBlock, longestBlockBefore));
}

void SilentVoice::settingsTaken() { window = windowFrames(); }

ModSources SilentVoice::heldSources(const Settings& s)
{
    ModSources sources;
    sources.vcfEnvelope = s.vcfEnvelope;
    sources.vcaEnvelope = s.vcaEnvelope;
    sources.seqPitch = s.seqPitch;
    sources.seqVelocity = s.seqVelocity;
    sources.trigger = s.trigger;
    sources.midiVelocity = s.midiVelocity;
    sources.seqPan = s.seqPan;
    return sources;
}

std::int64_t SilentVoice::windowFrames() const
{
    // The settings over the stretch: the oscillators' and the noise's values that the
    // modulation reads lie within +-2 (the oscillators' corrections and the noise's DC blocker
    // reach a little beyond 1), and the matrix is linear in them, so its extremes lie among the
    // eight corners.
    static constexpr float sourceBound = 2.0f;
    const Settings& s = held;
    const PitchParts pitch { s.envelope1, s.envelope2, s.stepPitch, s.seq1, s.seq2 };
    const VoiceTargets targets { s.fmAmount, s.vco1Level, s.vco2Level, s.noiseLevel, s.subLevel, s.resonance };
    float lowestCutoff = 0.0f, highestResonance = 0.0f, lowestVco1 = 0.0f, highestVco1 = 0.0f, highestVco2 = 0.0f,
          highestNoise = 0.0f, highestFm = 0.0f, highestVcaCv = 0.0f;
    VoicePitches lowest {}, highest {};
    for (int corner = 0; corner < 8; ++corner)
    {
        ModSources sources = heldSources(s);
        sources.vco1 = (corner & 1) != 0 ? sourceBound : -sourceBound;
        sources.vco2 = (corner & 2) != 0 ? sourceBound : -sourceBound;
        sources.noise = (corner & 4) != 0 ? sourceBound : -sourceBound;
        ModMatrix::Outputs modulation {};
        s.matrix.compute(sources, modulation);
        const ModulatedSettings moved = modulatedSettings(targets, modulation);
        const VoicePitches pitches = voicePitches(pitch, modulation);
        const float vcaCv = modulationAt(modulation, ModMatrix::destinationVcaCv);
        const bool first = corner == 0;
        lowestCutoff = first ? moved.cutoffModulation : std::min(lowestCutoff, moved.cutoffModulation);
        highestResonance = first ? moved.resonance : std::max(highestResonance, moved.resonance);
        lowestVco1 = first ? moved.levels.vco1 : std::min(lowestVco1, moved.levels.vco1);
        highestVco1 = first ? moved.levels.vco1 : std::max(highestVco1, moved.levels.vco1);
        highestVco2 = first ? moved.levels.vco2 : std::max(highestVco2, moved.levels.vco2);
        highestNoise = first ? moved.levels.noise : std::max(highestNoise, moved.levels.noise);
        highestFm = first ? moved.fmDepth : std::max(highestFm, moved.fmDepth);
        highestVcaCv = first ? vcaCv : std::max(highestVcaCv, vcaCv);
        lowest.pitch1 = first ? pitches.pitch1 : std::min(lowest.pitch1, pitches.pitch1);
        highest.pitch1 = first ? pitches.pitch1 : std::max(highest.pitch1, pitches.pitch1);
    }

    // A modulation that can open the amplifier would end the silence at a moment nobody can
    // tell in advance: such a silence is rendered.
    if (highestVcaCv > 0.0f)
        return -1;

    // VCO 1 and its sub oscillator repeat with VCO 1's cycle wherever the other sources stand,
    // and reach a peak of their larger level at least (the sub, an octave down, takes opposite
    // signs on VCO 1's two cycles within its own). VCO 2 and the noise (within +-2) may take
    // that much off it. Only a VCO 1 whose frequency holds counts, and only where neither it
    // nor the sub is a square: the flat halves of a square hold the filter still.
    LadderFilter::SteadyInput steady {};
    static constexpr int square = 2;
    const bool vco1Held = lowest.pitch1 == highest.pitch1 && !(s.fmDirection == 1 && highestFm > 0.0f);
    const bool flat = (s.vco1Wave == square && highestVco1 > 0.0f) || (s.subShape != 0 && s.subLevel != 0.0f);
    if (vco1Held && !flat)
    {
        steady.peak = std::max(lowestVco1, s.subLevel) - highestVco2 - sourceBound * highestNoise;
        steady.frequency = s.vco1Frequency * std::exp2((lowest.pitch1 + s.noteOffset) / 12.0f);
    }
    // The filter's input: each source within +-2 times its level.
    const float inputPeak = sourceBound * (highestVco1 + highestVco2 + highestNoise + s.subLevel);
    const double samples =
        voice.filter.memorySamples(lowestCutoff, s.cutoff, highestResonance, s.drive, inputPeak, steady);
    if (!(samples < static_cast<double>(maximumBlock) * samplesPerFrame))
        return -1;
    return static_cast<std::int64_t>(std::ceil(samples / samplesPerFrame));
}

bool SilentVoice::maySkip(int frame, int nextEvent) const
{
    if (window < 0)
        return false;
    // The frames of a window before a known event are rendered.
    if (nextEvent < blockLength)
        return frame + window < nextEvent;
    // The block's end: a window that a catch-up renders within the budget, from the checkpoint
    // before it, is caught up at the next event...
    if (window + checkpointInterval - 1 <= budget)
        return true;
    // ...a longer one is primed over all but the budget's worth of its frames before the last
    // budget's worth of the block (at least one frame, which starts the last stretch afresh),
    // where that leaves at least half of the block to skip: the frames before it are skipped (the
    // stretch is dropped there), and so are those after it as long as the block ends with no more
    // than the budget's worth skipped since (a block shorter than the budget may end none).
    const std::int64_t prime = std::max<std::int64_t>(window - budget, 1);
    if (prime > blockLength / 2)
        return false;
    const int tail = blockLength - budget;
    const std::int64_t skippedByTheEnd = (stretch.active ? stretch.frames : 0) + (blockLength - frame);
    return frame + prime < tail || skippedByTheEnd <= budget;
}

template <class Math>
void SilentVoice::endBefore(int frame, int nextEvent)
{
    if (!stretch.active)
        return;
    // The frames rendered from here until the next event, or until the block's last budget's
    // worth, against what the filter must have been driven over by then: all of the window
    // before an event; all but the budget's worth before the block's tail, which the next block
    // renders again whole if it needs it.
    std::int64_t remaining = 0, needed = 0;
    if (nextEvent < blockLength)
    {
        remaining = nextEvent - frame;
        needed = window;
    }
    else
    {
        remaining = blockLength - budget - frame;
        needed = window - budget;
    }
    if (window < 0 || remaining < needed)
    {
        end<Math>();
        return;
    }

    // Dropped: the filter starts from silence, and the frames rendered from here on make up its
    // window before anybody hears it. An oscillator's last output that the skipped frames left
    // behind is read by nobody before the frame rendered next takes it anew: with these settings
    // neither the FM nor the modulation reads it.
    stretch.active = false;
    voice.filter.reset();
    staleVco1Out = staleVco2Out = false;
}

template <class Math>
void SilentVoice::end()
{
    if (!stretch.active)
        return;
    stretch.active = false;

    // A short stretch is rendered again whole, from the filter as the stretch found it. A
    // longer one from a checkpoint at least a window before its end, with the filter started
    // from silence.
    std::int64_t first = 0;
    if (stretch.frames > window)
    {
        first = (stretch.frames - window) / checkpointInterval * checkpointInterval;
        voice.filter.reset();
    }
    replay<Math>(first);
}

template <class Math>
void SilentVoice::replay(std::int64_t first)
{
    const auto ring = static_cast<std::int64_t>(stretch.checkpoints.size());
    jassert((stretch.frames - 1) / checkpointInterval - first / checkpointInterval < ring);
    Sources sources = stretch.checkpoints[static_cast<size_t>(first / checkpointInterval % ring)];
    const auto frames = static_cast<std::size_t>(stretch.frames - first);
    jassert(frames <= frameResonances.size());

    // First the sources of every frame, as the engine renders them: no ramp, so one set of
    // settings for all four samples, and both envelopes idle (their levels 0). Where the
    // modulation reads the oscillators or the noise, it is computed again on every frame from
    // the sources as the frame before left them; otherwise once. Then the filter runs over them
    // on its own: the sources do not depend on it, and its serial loop goes faster alone.
    const Settings& s = held;
    const PitchParts pitchParts { s.envelope1, s.envelope2, s.stepPitch, s.seq1, s.seq2 };
    const VoiceTargets targets { s.fmAmount, s.vco1Level, s.vco2Level, s.noiseLevel, s.subLevel, s.resonance };
    LadderFilter& filter = voice.filter;
    float noiseValue = sources.noise.output;
    ModSources modulationSources = heldSources(s);
    VoicePitches pitches {};
    ModulatedSettings moved {};
    float* const mixed = replayMix.data();
    for (std::size_t frame = 0; frame < frames; ++frame)
    {
        if (frame == 0 || stretch.modulationMoves)
        {
            modulationSources.vco1 = sources.lastVco1Out;
            modulationSources.vco2 = sources.lastVco2Out;
            modulationSources.noise = noiseValue;
            ModMatrix::Outputs modulation {};
            s.matrix.compute(modulationSources, modulation);
            pitches = voicePitches(pitchParts, modulation);
            moved = modulatedSettings(targets, modulation);
        }
        // The cutoff's modulation (the EG amount times the envelope's level adds 0) and the
        // resonance of the frame.
        frameCutoffModulations[frame] = moved.cutoffModulation;
        frameResonances[frame] = moved.resonance;
        // An oscillator's value is taken where the mix, the FM or the modulation reads it, and on
        // the last sample, whose value the oscillator's last output keeps; otherwise it only runs
        // on. (An oscillator left out adds 0 times its level of 0.)
        const bool fm = moved.fmDepth != 0.0f;
        const bool vco1Read = moved.levels.vco1 != 0.0f || (s.fmDirection == 0 && fm) || stretch.modulationMoves;
        const bool vco2Read = moved.levels.vco2 != 0.0f || (s.fmDirection == 1 && fm) || stretch.modulationMoves;
        const bool lastFrame = frame + 1 == frames;
        for (std::size_t k = 0; k < samplesPerFrame; ++k)
        {
            const bool last = lastFrame && k + 1 == samplesPerFrame;
            mixed[frame * samplesPerFrame + k] =
                mixSample(sources.vco1, sources.vco2, sources.noise, sources.lastVco1Out, sources.lastVco2Out,
                          noiseValue, moved.fmDepth, moved.levels, s.noteOffset, pitches.pitch1, pitches.pitch2,
                          s.sync, s.fmDirection, vco1Read || last, vco2Read || last);
        }
    }
    replayed += static_cast<std::int64_t>(frames) * samplesPerFrame;

    {
        // The current frame's resonance and drive are in the filter already; the frames rendered
        // again take their own.
        const float resonance = filter.resonance, drive = filter.drive;
        filter.drive = s.drive;
        float gains[samplesPerFrame], cutoffs[samplesPerFrame], modulations[samplesPerFrame];
        for (auto& cutoff : cutoffs)
            cutoff = s.cutoff;
        for (std::size_t frame = 0; frame < frames; ++frame)
        {
            // A held cutoff gives the gains of the first frame on every frame.
            if (frame == 0 || frameCutoffModulations[frame] != frameCutoffModulations[frame - 1])
            {
                for (auto& modulation : modulations)
                    modulation = frameCutoffModulations[frame];
                filter.stageGains<Math>(modulations, cutoffs, gains);
            }
            filter.resonance = frameResonances[frame];
            for (std::size_t k = 0; k < samplesPerFrame; ++k)
                filter.processWithGain<Math>(mixed[frame * samplesPerFrame + k], gains[k]);
        }
        filter.resonance = resonance;
        filter.drive = drive;
    }

    // Rendered again, the sources end where the skipped frames left them.
    jassert(sources.vco1.phase == voice.vco1.phase && sources.vco2.phase == voice.vco2.phase
            && sources.noise.w == voice.noise.w);
    voice.lastVco1Out = sources.lastVco1Out;
    voice.lastVco2Out = sources.lastVco2Out;
    staleVco1Out = staleVco2Out = false;
}

template <class Math>
void SilentVoice::endWhereStaleOutputsAreRead()
{
    // The modulation reads the oscillators' last outputs on every host sample: where a slot
    // now reads one that the skipped frames did not take, it is brought up to date first.
    if ((staleVco1Out && voice.matrix.readsSource(ModMatrix::sourceVco1))
        || (staleVco2Out && voice.matrix.readsSource(ModMatrix::sourceVco2)))
        end<Math>();
}

void SilentVoice::skip(float pitch1, float pitch2, float fmDepth, float* out)
{
    const ModMatrix& matrix = voice.matrix;
    if (!stretch.active)
    {
        stretch.active = true;
        stretch.frames = 0;
        // The matrix holds still over a stretch (a pull that moves it ends the stretch): what it
        // reads is looked up once.
        stretch.readsVco1 = matrix.readsSource(ModMatrix::sourceVco1);
        stretch.readsVco2 = matrix.readsSource(ModMatrix::sourceVco2);
        stretch.modulationMoves =
            stretch.readsVco1 || stretch.readsVco2 || matrix.readsSource(ModMatrix::sourceNoise);
    }

    Vco& vco1 = voice.vco1;
    Vco& vco2 = voice.vco2;
    auto& checkpoints = stretch.checkpoints;
    if (stretch.frames % checkpointInterval == 0)
    {
        const auto ring = static_cast<std::int64_t>(checkpoints.size());
        auto& checkpoint = checkpoints[static_cast<size_t>(stretch.frames / checkpointInterval % ring)];
        checkpoint.vco1 = vco1;
        checkpoint.vco2 = vco2;
        checkpoint.noise = voice.noise;
        checkpoint.lastVco1Out = voice.lastVco1Out;
        checkpoint.lastVco2Out = voice.lastVco2Out;
    }

    // An oscillator's value is taken where it is read: on every sample when it modulates the
    // other's frequency, and on the frame's last when the modulation of the next host sample
    // reads it, or when the FM that it drives may take a depth on the next one (where the
    // modulation moves). The phases, the flip-flops, a hard sync's correction and the noise run
    // on as when the frame is rendered.
    const bool sync = held.sync;
    const int fmDirection = held.fmDirection;
    const bool vco1Modulates = fmDirection == 0 && fmDepth != 0.0f;
    const bool vco2Modulates = fmDirection == 1 && fmDepth != 0.0f;
    const bool vco1Read = vco1Modulates || stretch.readsVco1 || (fmDirection == 0 && stretch.modulationMoves);
    const bool vco2Read = vco2Modulates || stretch.readsVco2 || (fmDirection == 1 && stretch.modulationMoves);
    float& lastVco1Out = voice.lastVco1Out;
    float& lastVco2Out = voice.lastVco2Out;
    pitch1 += held.noteOffset;
    pitch2 += held.noteOffset;
    constexpr std::size_t last = samplesPerFrame - 1;
    if (!vco1Modulates && !vco2Modulates)
    {
        // No FM that moves within the frame: each oscillator runs at one frequency.
        const float fmToVco2 = fmDirection == 0 ? fmDepth * lastVco1Out : 0.0f;
        const float fmToVco1 = fmDirection == 1 ? fmDepth * lastVco2Out : 0.0f;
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
            const float fmToVco2 = fmDirection == 0 ? fmDepth * lastVco1Out : 0.0f;
            const float fmToVco1 = fmDirection == 1 ? fmDepth * lastVco2Out : 0.0f;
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
    voice.noiseSample = voice.noise.processFrame<samplesPerFrame>();
    std::fill(out, out + samplesPerFrame, 0.0f);

    // Both envelopes are idle: their levels stay 0.
    float levels[samplesPerFrame];
    voice.vcfEnvelope.processFrame(levels);
    voice.vcaEnvelope.processFrame(levels);
    ++stretch.frames;
    ++skipped;
}

template void SilentVoice::endBefore<ApproximateMath>(int, int);
template void SilentVoice::endBefore<LibraryMath>(int, int);
template void SilentVoice::end<ApproximateMath>();
template void SilentVoice::end<LibraryMath>();
template void SilentVoice::endWhereStaleOutputsAreRead<ApproximateMath>();
template void SilentVoice::endWhereStaleOutputsAreRead<LibraryMath>();
