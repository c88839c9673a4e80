#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Settings compare bit for bit: a float by its bits (so -0 and +0 differ and a NaN equals
// itself), the rest by value, the matrix slot by slot.
bool sameSetting(float a, float b)
{
    std::uint32_t aBits = 0, bBits = 0;
    std::memcpy(&aBits, &a, sizeof a);
    std::memcpy(&bBits, &b, sizeof b);
    return aBits == bBits;
}
bool sameSetting(int a, int b) { return a == b; }
bool sameSetting(bool a, bool b) { return a == b; }
bool sameSetting(const ModMatrix& a, const ModMatrix& b)
{
    bool same = true;
    for (int slot = 0; slot < ModMatrix::numSlots; ++slot)
        same &= (a.slotSource[slot] == b.slotSource[slot]) & (a.slotDestination[slot] == b.slotDestination[slot])
                & sameSetting(a.slotAmount[slot], b.slotAmount[slot]);
    return same;
}

// Every smoother's ramp lasts 15 ms at the rate at which it advances.
constexpr double smoothingSeconds = 0.015;
constexpr int oversamplingFactor = 4;

// The decimator's impulse response peaks 24 host samples late; the probe must hold all of it
// whatever the host's block size, or a small block would report a shorter delay.
constexpr int latencyProbeLength = 256;

float load(const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
}

bool isOn(float value) { return value > 0.5f; }

int truncated(float value) { return static_cast<int>(value); }

int waveFromIndex(int index) { return index >= 1 && index <= 3 ? index : 0; }

} // namespace

SynthEngine::SynthEngine() = default;

void SynthEngine::setParameterState(juce::AudioProcessorValueTreeState* state)
{
    parameterState = state;
    values = {};
    boundParameterIds.clearQuick();
    if (state == nullptr)
        return;

    auto find = [this, state](const juce::String& id) -> Value
    {
        boundParameterIds.add(id);
        return state->getRawParameterValue(id);
    };

    values.vco1Freq = find("vco1_freq");
    values.vco1EgAmt = find("vco1_eg_amt");
    values.vco1Wave = find("vco1_wave");
    values.vco1SeqEn = find("vco1_seq_en");
    values.subShape = find("sub_shape");
    values.vco2Freq = find("vco2_freq");
    values.vco2EgAmt = find("vco2_eg_amt");
    values.vco2Wave = find("vco2_wave");
    values.vco2SeqEn = find("vco2_seq_en");
    values.hardSync = find("vco_hard_sync");
    values.fmAmt = find("vco_fm_amt");
    values.fmDir = find("vco_fm_dir");
    values.mixVco1 = find("mix_vco1");
    values.mixVco2 = find("mix_vco2");
    values.mixNoise = find("mix_noise");
    values.mixSub = find("mix_sub");
    values.cutoff = find("vcf_cutoff");
    values.reso = find("vcf_reso");
    values.vcfMode = find("vcf_mode");
    values.vcfEgAmt = find("vcf_eg_amt");
    values.drive = find("vcf_drive");
    values.vcfEgAtk = find("vcf_eg_atk");
    values.vcfEgDec = find("vcf_eg_dec");
    values.vcaEgAtk = find("vca_eg_atk");
    values.vcaEgDec = find("vca_eg_dec");
    values.vcaVelDepth = find("vca_vel_depth");
    values.outGain = find("out_gain");
    values.outWidth = find("out_width");
    values.pitchScale = find("seq_pitch_scale");
    values.velScale = find("seq_vel_scale");
    values.panSpread = find("seq_pan_spread");
    for (int n = 1; n <= StepSequencer::maxSteps; ++n)
    {
        const auto i = static_cast<size_t>(n - 1);
        values.stepPitch[i] = find("seq_pitch_" + juce::String(n));
        values.stepVel[i] = find("seq_vel_" + juce::String(n));
        values.stepPan[i] = find("seq_pan_" + juce::String(n));
    }
    values.seqRun = find("seq_run");
    values.seqLength = find("seq_length");
    values.seqRate = find("seq_rate");
    values.seqSwing = find("seq_swing");
    values.seqDir = find("seq_dir");
    values.seqQuantize = find("seq_quantize");
    values.seqPitchRange = find("seq_pitch_range");
    for (int n = 1; n <= ModMatrix::numSlots; ++n)
    {
        const auto i = static_cast<size_t>(n - 1);
        const juce::String slot = "mod" + juce::String(n);
        values.modSrc[i] = find(slot + "_src");
        values.modDst[i] = find(slot + "_dst");
        values.modAmt[i] = find(slot + "_amt");
    }
}

void SynthEngine::prepare(double newSampleRate, int maximumBlockSize)
{
    static_assert(samplesPerFrame == oversamplingFactor);
    sampleRate = newSampleRate;
    maxBlockSize = maximumBlockSize;

    scheduledSteps.clear();
    subBlockMidi.ensureSize(4096);

    const int largestChunk = std::max(maximumBlockSize, latencyProbeLength);
    decimator.prepare(largestChunk);
    oversampledVoice.assign(static_cast<size_t>(oversamplingFactor * largestChunk), 0.0f);

    workBuffer.setSize(1, largestChunk);
    panModulationTrack.assign(static_cast<size_t>(std::max(maximumBlockSize, 0)), 0.0f);
    panChanges.prepare(maximumBlockSize);

    const double oversampledRate = sampleRate * oversamplingFactor;
    vco1.prepare(oversampledRate);
    vco2.prepare(oversampledRate);
    noise.prepare(oversampledRate);
    filter.prepare(oversampledRate);
    vcfEnvelope.prepare(oversampledRate);
    vcaEnvelope.prepare(oversampledRate);
    dcBlocker1.prepare(sampleRate, 10.0f);
    dcBlocker2.prepare(sampleRate, 10.0f);
    output.prepare(sampleRate);
    sequencer.prepare(sampleRate);

    // The decimator's delay, measured with an impulse through the real filters.
    {
        std::fill(oversampledVoice.begin(), oversampledVoice.end(), 0.0f);
        oversampledVoice[0] = 1.0f;
        float* const response = workBuffer.getWritePointer(0);
        decimator.process(oversampledVoice.data(), response, latencyProbeLength);

        latencySamples = 0.0;
        float largest = 0.0f;
        for (int i = 0; i < latencyProbeLength; ++i)
        {
            if (std::abs(response[i]) > largest)
            {
                largest = std::abs(response[i]);
                latencySamples = i;
            }
        }
        decimator.reset();
        oversampledVoice[0] = 0.0f;
    }

    silentVoice.prepare(sampleRate, maximumBlockSize);
    renderedVoiceSamples = 0;
    // Reset first, so that the pull below finds no silent stretch of the last run to catch up.
    reset();

    // The smoothers start where the parameters stand, with no ramp in progress: otherwise the
    // first block would ramp them from the engine's own starting values, and the first note
    // after a prepare (the first of every bounce and project load) would sound unlike the rest.
    pullParameters();
    const int oversampledSteps = static_cast<int>(std::floor(oversampledRate * smoothingSeconds));
    const int hostSteps = static_cast<int>(std::floor(sampleRate * smoothingSeconds));
    for (auto* s : { &vco1FreqSmoother, &fmAmountSmoother, &vco2FreqSmoother, &mixVco1Smoother, &mixVco2Smoother,
                     &mixNoiseSmoother, &mixSubSmoother, &cutoffSmoother, &resonanceSmoother, &filterEgAmtSmoother,
                     &driveSmoother, &velocityDepthSmoother })
        s->reset(oversampledSteps);
    for (auto* s : { &vco1EgAmtSmoother, &vco2EgAmtSmoother, &outputGainSmoother, &outputWidthSmoother })
        s->reset(hostSteps);
}

void SynthEngine::reset()
{
    vco1.reset();
    vco2.reset();
    noise.reset();
    filter.reset();
    vcfEnvelope.reset();
    vcaEnvelope.reset();
    dcBlocker1.reset();
    dcBlocker2.reset();
    output.reset();
    sequencer.reset();

    decimator.reset();

    lastVco1Out = lastVco2Out = noiseSample = triggerPulse = 0.0f;
    rateMultiplier = 1.0f;
    modOutputs.fill(0.0f);

    noteOffset = lastNoteOffset = 0.0f;
    triggerVelocity = 0.8f;
    lastMidiVelocity = midiVelocityMod = 1.0f;

    sampleClock = 0;
    lastScheduledStep = -1;
    lastScheduledChunk = {};
    stepLengthSamples = 0.0;
    holdOffUntil = -1;
    pendingFrame.out = nullptr;
    silentVoice.reset();
    lastFrameSilent = false;
    silentSettingsMayMove = true;
}

void SynthEngine::process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead)
{
    const int numChannels = std::min(2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // Without a prepared decimator and block size there is nothing safe to render into.
    if (oversampledVoice.empty() || maxBlockSize <= 0)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.clear(channel, 0, numSamples);
        return;
    }

    double bpm = 120.0, ppqPosition = 0.0;
    bool isPlaying = false;
    hostLoop = {};
    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto hostBpm = position->getBpm())
                bpm = *hostBpm;
            if (const auto hostPpq = position->getPpqPosition())
                ppqPosition = *hostPpq;
            isPlaying = position->getIsPlaying();
            if (const auto loopPoints = position->getLoopPoints(); loopPoints && position->getIsLooping())
                hostLoop = HostLoop { true, loopPoints->ppqStart, loopPoints->ppqEnd };
        }
    }

    if (numSamples == 0)
        return;

    if (numSamples <= maxBlockSize)
    {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), numChannels, numSamples);
        renderBlock(view, midi, bpm, ppqPosition, isPlaying);
        return;
    }

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min(maxBlockSize, numSamples - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), numChannels, start, length);

        subBlockMidi.clear();
        subBlockMidi.addEvents(midi, start, length, -start);

        const double chunkPosition =
            isPlaying ? positionAfter(ppqPosition, start * bpm / (sampleRate * 60.0), hostLoop) : ppqPosition;
        renderBlock(view, subBlockMidi, bpm, chunkPosition, isPlaying);
    }
}

void SynthEngine::pullParameters()
{
    if (parameterState == nullptr)
        return;

    auto target = [](juce::SmoothedValue<float>& smoother, Value value)
    {
        if (value != nullptr)
            smoother.setTargetValue(value->load(std::memory_order_relaxed));
    };

    target(vco1FreqSmoother, values.vco1Freq);
    target(vco1EgAmtSmoother, values.vco1EgAmt);
    vco1.waveform = waveFromIndex(truncated(load(values.vco1Wave, static_cast<float>(vco1.waveform))));
    pitchParts.seq1 = isOn(load(values.vco1SeqEn, pitchParts.seq1 ? 1.0f : 0.0f));
    vco1.subShape = isOn(load(values.subShape, vco1.subShape != 0 ? 1.0f : 0.0f)) ? 1 : 0;
    target(vco2FreqSmoother, values.vco2Freq);
    target(vco2EgAmtSmoother, values.vco2EgAmt);
    vco2.waveform = waveFromIndex(truncated(load(values.vco2Wave, static_cast<float>(vco2.waveform))));
    pitchParts.seq2 = isOn(load(values.vco2SeqEn, pitchParts.seq2 ? 1.0f : 0.0f));
    target(fmAmountSmoother, values.fmAmt);
    target(mixVco1Smoother, values.mixVco1);
    target(mixVco2Smoother, values.mixVco2);
    target(mixNoiseSmoother, values.mixNoise);
    target(mixSubSmoother, values.mixSub);
    target(cutoffSmoother, values.cutoff);
    target(resonanceSmoother, values.reso);
    target(filterEgAmtSmoother, values.vcfEgAmt);
    target(driveSmoother, values.drive);
    if (values.vcfMode != nullptr)
        filter.highPass = truncated(values.vcfMode->load(std::memory_order_relaxed)) == 1 ? 1 : 0;
    if (values.vcfEgAtk != nullptr)
        vcfEnvelope.setAttack(values.vcfEgAtk->load(std::memory_order_relaxed) * 0.001f);
    vcfDecaySeconds = load(values.vcfEgDec, vcfDecaySeconds * 1000.0f) * 0.001f;
    if (values.vcaEgAtk != nullptr)
        vcaEnvelope.setAttack(values.vcaEgAtk->load(std::memory_order_relaxed) * 0.001f);
    vcaDecaySeconds = load(values.vcaEgDec, vcaDecaySeconds * 1000.0f) * 0.001f;
    target(velocityDepthSmoother, values.vcaVelDepth);
    target(outputGainSmoother, values.outGain);
    target(outputWidthSmoother, values.outWidth);

    const float pitchScale = load(values.pitchScale, 1.0f);
    const float velScale = load(values.velScale, 1.0f);
    const float panSpread = load(values.panSpread, 1.0f);
    for (size_t i = 0; i < static_cast<size_t>(StepSequencer::maxSteps); ++i)
    {
        if (values.stepPitch[i] != nullptr)
            sequencer.pitchLane[i] = std::clamp(values.stepPitch[i]->load(std::memory_order_relaxed) * pitchScale, -1.0f, 1.0f);
        if (values.stepVel[i] != nullptr)
            sequencer.velocityLane[i] = std::clamp(values.stepVel[i]->load(std::memory_order_relaxed) * velScale, 0.0f, 1.0f);
        if (values.stepPan[i] != nullptr)
            sequencer.panLane[i] = std::clamp(values.stepPan[i]->load(std::memory_order_relaxed) * panSpread, -1.0f, 1.0f);
    }

    if (values.seqRun != nullptr)
        sequencer.running = isOn(values.seqRun->load(std::memory_order_relaxed));
    if (values.seqLength != nullptr)
        sequencer.length = std::clamp(truncated(values.seqLength->load(std::memory_order_relaxed)), 1, 8);
    if (values.seqRate != nullptr)
        sequencer.rateIndex = std::clamp(truncated(values.seqRate->load(std::memory_order_relaxed)), 0, 5);
    if (values.seqSwing != nullptr)
        sequencer.swing = std::clamp(values.seqSwing->load(std::memory_order_relaxed), 0.0f, 0.75f);
    if (values.seqDir != nullptr)
        sequencer.direction = truncated(values.seqDir->load(std::memory_order_relaxed));
    if (values.seqQuantize != nullptr)
        sequencer.quantize = truncated(values.seqQuantize->load(std::memory_order_relaxed));
    if (values.seqPitchRange != nullptr)
        sequencer.pitchRange = truncated(values.seqPitchRange->load(std::memory_order_relaxed));

    for (size_t i = 0; i < static_cast<size_t>(ModMatrix::numSlots); ++i)
        modMatrix.setSlot(static_cast<int>(i), truncated(load(values.modSrc[i], 0.0f)),
                          truncated(load(values.modDst[i], 0.0f)), load(values.modAmt[i], 0.0f));
    if (useLibraryMath)
        silentVoice.endWhereStaleOutputsAreRead<LibraryMath>();
    else
        silentVoice.endWhereStaleOutputsAreRead<ApproximateMath>();
    silentSettingsMayMove = true;
}

void SynthEngine::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double bpm,
                              double ppqPosition, bool isPlaying)
{
    const int n = buffer.getNumSamples();

    silentVoice.beginBlock(n);
    blockStartRenderedSamples = renderedVoiceSamples;
    pullParameters();

    float* const voice = oversampledVoice.data();

    panChanges.clear();

    const double samplesPerBeat = bpm > 0.0 ? sampleRate * 60.0 / bpm : 0.0;
    scheduleSteps(StepTransport { bpm, ppqPosition, isPlaying, hostLoop }, sampleRate, n, sequencer, rateMultiplier,
                  lastScheduledStep, lastScheduledChunk, stepLengthSamples, scheduledSteps);

    auto event = midi.findNextSamplePosition(0);
    const auto eventsEnd = midi.cend();
    int nextStep = 0;
    int nextTrigger = nextMidiTrigger(event, eventsEnd, n);

    for (int g = 0; g < n; ++g)
    {
        const std::int64_t t = sampleClock + g;
        const double position = samplesPerBeat > 0.0 ? ppqPosition + g / samplesPerBeat : ppqPosition;

        for (; event != eventsEnd && (*event).samplePosition <= g; ++event)
            if ((*event).samplePosition == g)
                handleMidiEvent(*event, t, position);
        if (nextTrigger <= g)
            nextTrigger = nextMidiTrigger(event, eventsEnd, n);

        for (; nextStep < scheduledSteps.size() && scheduledSteps[nextStep].sampleOffset <= g; ++nextStep)
        {
            const auto& step = scheduledSteps[nextStep];
            if (step.sampleOffset == g && t >= holdOffUntil)
            {
                sequencer.advanceTo(step.stepCount);
                trigger(false, t);
            }
        }
        frameInBlock = g;
        nextEventInBlock = nextStep < scheduledSteps.size()
                               ? std::min(nextTrigger, scheduledSteps[nextStep].sampleOffset)
                               : nextTrigger;

        modSources.vcfEnvelope = vcfEnvelope.level;
        modSources.vcaEnvelope = vcaEnvelope.level;
        modSources.vco1 = lastVco1Out;
        modSources.vco2 = lastVco2Out;
        modSources.noise = noiseSample;
        modSources.seqPitch = sequencer.currentPitch / 24.0f;
        modSources.seqVelocity = sequencer.currentVelocity;
        modSources.trigger = triggerPulse;
        modSources.midiVelocity = midiVelocityMod;
        modSources.seqPan = sequencer.currentPan;
        modMatrix.compute(modSources, modOutputs);
        triggerPulse = 0.0f;

        vcfEnvelope.setDecay(vcfDecayFactor(modulation(ModMatrix::destinationVcfEgDecay)) * vcfDecaySeconds);
        vcaEnvelope.setDecay(vcaDecayFactor(modulation(ModMatrix::destinationVcaEgDecay)) * vcaDecaySeconds);
        panModulationTrack[static_cast<size_t>(g)] = modulation(ModMatrix::destinationPan);

        const float envelope = vcfEnvelope.level;
        pitchParts.envelope1 = vco1EgAmtSmoother.getNextValue() * envelope * 48.0f;
        pitchParts.envelope2 = vco2EgAmtSmoother.getNextValue() * envelope * 48.0f;
        pitchParts.step = sequencer.currentPitch;
        const VoicePitches pitches = voicePitches(pitchParts, modOutputs);

        renderVoiceFrame<oversamplingFactor>(pitches.pitch1, pitches.pitch2, voice + oversamplingFactor * g);
    }

    finishPendingFrame();
    saturate(voice, static_cast<std::size_t>(oversamplingFactor * n));
    sampleClock += n;

    decimator.process(voice, workBuffer.getWritePointer(0), n);
    renderOutputChain(buffer, n);
}

void SynthEngine::renderOutputChain(juce::AudioBuffer<float>& buffer, int numSamples)
{
    const float* decimated = workBuffer.getReadPointer(0);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;

    int nextPanChange = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // Pan changes and pan modulation take effect at the host sample they belong to, so
        // the result does not depend on where the host's blocks begin.
        for (; nextPanChange < panChanges.size() && panChanges[nextPanChange].sampleOffset == i; ++nextPanChange)
            output.setPan(panChanges[nextPanChange].target, panChanges[nextPanChange].vcaLevel);
        output.panModulation = panModulationTrack[static_cast<size_t>(i)];

        // A non-finite sample would stay in the DC blockers' memory for good.
        const float in = decimated[i];
        float x = dcBlocker1.process(std::isfinite(in) ? in : 0.0f);
        x = std::clamp(x, -1.0f, 1.0f);
        const float y = dcBlocker2.process(x);
        output.setGainDb(outputGainSmoother.getNextValue());
        output.width = std::clamp(outputWidthSmoother.getNextValue(), 0.0f, 1.0f);
        if (right != nullptr)
            output.processStereo(y, left[i], right[i]);
        else
            left[i] = output.processMono(y);
    }
}

void SynthEngine::handleMidiEvent(const juce::MidiMessageMetadata& event, std::int64_t sampleTime, double position)
{
    // Decoded from the bytes, so no message object (and no allocation) is needed.
    if (event.numBytes < 3)
        return;
    const auto status = event.data[0] & 0xf0;
    if (status == 0x90 && event.data[2] > 0)
    {
        handleNoteOn(event.data[1], static_cast<float>(event.data[2]) * (1.0f / 127.0f), sampleTime, position);
    }
    else if (status == 0xb0 && (event.data[1] == 123 || event.data[1] == 120))
    {
        handleAllNotesOff();
    }
}

void SynthEngine::handleNoteOn(int noteNumber, float velocity, std::int64_t sampleTime, double position)
{
    lastNoteOffset = static_cast<float>(noteNumber - 60);
    lastMidiVelocity = velocity;
    midiVelocityMod = velocity;
    sequencer.advanceOnNote();
    trigger(true, sampleTime);
    if (position >= 0.0 && std::isfinite(stepLengthSamples))
        holdOffUntil = sampleTime + std::llround(stepLengthSamples);
}

int SynthEngine::nextMidiTrigger(juce::MidiBufferIterator from, juce::MidiBufferIterator to, int end)
{
    for (; from != to; ++from)
    {
        const auto event = *from;
        if (event.numBytes < 3)
            continue;
        const auto status = event.data[0] & 0xf0;
        if ((status == 0x90 && event.data[2] > 0)
            || (status == 0xb0 && (event.data[1] == 123 || event.data[1] == 120)))
            return std::min(event.samplePosition, end);
    }
    return end;
}

void SynthEngine::handleAllNotesOff()
{
    // The skipped frames belong to the oscillators before their restart.
    if (useLibraryMath)
        silentVoice.end<LibraryMath>();
    else
        silentVoice.end<ApproximateMath>();
    vcfEnvelope.fastRelease(0.005f);
    vcaEnvelope.fastRelease(0.005f);
    vco1.reset();
    vco2.reset();
}

void SynthEngine::trigger(bool fromMidi, std::int64_t sampleTime)
{
    silentSettingsMayMove = true;
    rateMultiplier = std::clamp(std::exp2(modulation(ModMatrix::destinationSeqRate)), 0.05f, 20.0f);

    const float v = (fromMidi ? lastMidiVelocity : 1.0f) * sequencer.currentVelocity;
    if (!(v > 0.0f))
        return;

    noteOffset = fromMidi ? lastNoteOffset : 0.0f;
    triggerVelocity = v;
    vcfEnvelope.trigger();
    vcaEnvelope.trigger();
    panChanges.push(static_cast<int>(sampleTime - sampleClock), sequencer.currentPan, vcaEnvelope.level);
    triggerPulse = 1.0f;
}

bool SynthEngine::voiceRampInProgress() const
{
    return vco1FreqSmoother.isSmoothing() || vco2FreqSmoother.isSmoothing() || fmAmountSmoother.isSmoothing()
           || mixVco1Smoother.isSmoothing() || mixVco2Smoother.isSmoothing() || mixNoiseSmoother.isSmoothing()
           || mixSubSmoother.isSmoothing() || filterEgAmtSmoother.isSmoothing() || cutoffSmoother.isSmoothing()
           || resonanceSmoother.isSmoothing() || driveSmoother.isSmoothing() || velocityDepthSmoother.isSmoothing();
}

void SynthEngine::updateVoiceSettings()
{
    vco1.baseFrequency = vco1FreqSmoother.getNextValue();
    vco2.baseFrequency = vco2FreqSmoother.getNextValue();
    voiceTargets = { fmAmountSmoother.getNextValue(), mixVco1Smoother.getNextValue(), mixVco2Smoother.getNextValue(),
                     mixNoiseSmoother.getNextValue(),  mixSubSmoother.getNextValue(),  resonanceSmoother.getNextValue() };
    const ModulatedSettings modulated = modulatedSettings(voiceTargets, modOutputs);
    fmDepth = modulated.fmDepth;
    // Field by field: a copy of the whole struct is read with one wide load from the four
    // narrow stores that made it, which the processor cannot forward (a stall of a dozen cycles
    // on every frame).
    mixLevels.vco1 = modulated.levels.vco1;
    mixLevels.vco2 = modulated.levels.vco2;
    mixLevels.noise = modulated.levels.noise;
    mixLevels.sub = modulated.levels.sub;
    filter.resonance = modulated.resonance;
    cutoffModulation = modulated.cutoffModulation;

    filterEgAmount = filterEgAmtSmoother.getNextValue();
    filter.cutoff = cutoffSmoother.getNextValue();
    filter.drive = driveSmoother.getNextValue();

    const float depth = velocityDepthSmoother.getNextValue();
    velocityGain = depth * triggerVelocity + 1.0f - depth;
}

float SynthEngine::renderVoiceSample(float pitch1, float pitch2)
{
    float out = 0.0f;
    renderVoiceFrame<1>(pitch1, pitch2, &out);
    return out;
}

template <std::size_t count>
void SynthEngine::renderVoiceFrame(float pitch1, float pitch2, float* out)
{
    if (useLibraryMath)
        renderVoiceFrameWith<count, LibraryMath>(pitch1, pitch2, out);
    else
        renderVoiceFrameWith<count, ApproximateMath>(pitch1, pitch2, out);
}

template <std::size_t count, class Math>
void SynthEngine::renderVoiceFrameWith(float pitch1, float pitch2, float* out)
{
    // Smoothers at rest return their targets on every call, so without a ramp the settings of
    // the first sample hold for all of them.
    const bool ramping = voiceRampInProgress();
    if (!ramping)
        updateVoiceSettings();
    const bool sync = isOn(load(values.hardSync, 0.0f));
    const int fmDirection = truncated(load(values.fmDir, 0.0f));
    frameSync = sync;
    frameFmDirection = fmDirection;
    if constexpr (count == samplesPerFrame)
    {
        // (A voice whose amplifier envelope runs is heard: no need to ask further.)
        if (vcaEnvelope.stage != AdEnvelope::idle && !silentVoice.active())
            lastFrameSilent = false;
        else if (skipSilentFrame<Math>(ramping, pitch1, pitch2, out))
            return;
    }
    else
    {
        silentVoice.end<Math>();
    }
    renderedVoiceSamples += static_cast<std::int64_t>(count);

    // The steps of a voice sample, taken unit by unit over the frame. Each unit still runs its
    // samples in order and none reads a later state of another (the filter and the amplifier
    // are fed, never read back), so every result is that of sample-by-sample rendering. A
    // frame of four is filtered while the next frame's oscillators run (see PendingFrame); a
    // shorter one is filtered at once, after any frame still pending.
    constexpr bool pipelined = count == samplesPerFrame;
    if constexpr (!pipelined)
        finishPendingFrame<Math>();
    const bool filterPending = pipelined && pendingFrame.out != nullptr;

    VoiceFrame<count> ownFrame;
    VoiceFrame<count>* framePlace = &ownFrame;
    if constexpr (pipelined)
        framePlace = &pendingFrame.next();
    VoiceFrame<count>& frame = *framePlace;
    VoiceFrame<samplesPerFrame>& pending = pendingFrame.frame();
    float* const pendingOut = pendingFrame.out;
    float cutoffs[count], egAmounts[count], velocityGains[count], filtered[count];
    for (std::size_t k = 0; k < count; ++k)
    {
        if (ramping)
            updateVoiceSettings();
        // Without a ramp the settings are those of the first sample. They are copied from
        // there, not read again from the units: the pending frame's filter, run below, puts
        // its own resonance and drive in the filter.
        const std::size_t from = ramping ? k : 0;
        if (from == k)
        {
            cutoffs[k] = filter.cutoff;
            egAmounts[k] = filterEgAmount;
            frame.resonance[k] = filter.resonance;
            frame.drive[k] = filter.drive;
            velocityGains[k] = velocityGain;
        }
        else
        {
            cutoffs[k] = cutoffs[from];
            egAmounts[k] = egAmounts[from];
            frame.resonance[k] = frame.resonance[from];
            frame.drive[k] = frame.drive[from];
            velocityGains[k] = velocityGains[from];
        }
        frame.mix[k] = renderMix(pitch1, pitch2, sync, fmDirection);
        // The pending frame's sample goes out as it is filtered (gathered into an array first,
        // the four narrow stores would be read back by one wide load, which stalls).
        if constexpr (pipelined)
            if (filterPending)
                pendingOut[k] = filterSample<Math>(pending, k) * pending.gain[k];
    }

    float filterLevels[count], ampLevels[count];
    vcfEnvelope.processFrame(filterLevels);
    float cutoffModulations[count];
    for (std::size_t k = 0; k < count; ++k)
        cutoffModulations[k] = cutoffModulation + egAmounts[k] * filterLevels[k];
    filter.stageGains<Math>(cutoffModulations, cutoffs, frame.stageGain);
    vcaEnvelope.processFrame(ampLevels);
    const float vcaModulation = modulation(ModMatrix::destinationVcaCv);
    for (std::size_t k = 0; k < count; ++k)
        frame.gain[k] = velocityGains[k] * std::clamp(ampLevels[k] + vcaModulation, 0.0f, 2.0f);

    if constexpr (pipelined)
    {
        pendingFrame.slot ^= 1;
        pendingFrame.out = out;
    }
    else
    {
        for (std::size_t k = 0; k < count; ++k)
            filtered[k] = filterSample<Math>(frame, k);
        amplify(filtered, frame.gain, out);
        Saturator::processBlock<Math>(out, count);
    }
}

template <class Math, std::size_t count>
float SynthEngine::filterSample(const VoiceFrame<count>& frame, std::size_t k)
{
    filter.resonance = frame.resonance[k];
    filter.drive = frame.drive[k];
    return filter.processWithGain<Math>(frame.mix[k], frame.stageGain[k]);
}

template <std::size_t count>
void SynthEngine::amplify(const float (&filtered)[count], const float (&gain)[count], float* out)
{
    for (std::size_t k = 0; k < count; ++k)
        out[k] = filtered[k] * gain[k];
}

void SynthEngine::saturate(float* samples, std::size_t count) const
{
    // Skipped frames hold zeros, which the saturator keeps: a block of them needs nothing.
    if (renderedVoiceSamples == blockStartRenderedSamples)
        return;
    if (useLibraryMath)
        Saturator::processBlock<LibraryMath>(samples, count);
    else
        Saturator::processBlock<ApproximateMath>(samples, count);
}

template <class Math>
void SynthEngine::finishPendingFrame()
{
    if (pendingFrame.out == nullptr)
        return;
    float filtered[samplesPerFrame];
    for (std::size_t k = 0; k < samplesPerFrame; ++k)
        filtered[k] = filterSample<Math>(pendingFrame.frame(), k);
    amplify(filtered, pendingFrame.frame().gain, pendingFrame.out);
    pendingFrame.out = nullptr;
}

void SynthEngine::finishPendingFrame()
{
    if (useLibraryMath)
        finishPendingFrame<LibraryMath>();
    else
        finishPendingFrame<ApproximateMath>();
}

float SynthEngine::renderMix(float pitch1, float pitch2, bool sync, int fmDirection)
{
    return mixSample(vco1, vco2, noise, lastVco1Out, lastVco2Out, noiseSample, fmDepth, mixLevels, noteOffset,
                     pitch1, pitch2, sync, fmDirection);
}

template <class Math>
bool SynthEngine::skipSilentFrame(bool ramping, float pitch1, float pitch2, float* out)
{
    // The amplifier's gain is velocity x clamp(envelope + "VCA CV", 0, 2): exactly 0 on all four
    // samples while the envelope is idle and the modulation not above 0. The filter envelope
    // must rest too, or the cutoff would move from sample to sample.
    const bool silent = skipSilentVoice && !ramping && vcaEnvelope.stage == AdEnvelope::idle
                        && vcfEnvelope.stage == AdEnvelope::idle
                        && !(modulation(ModMatrix::destinationVcaCv) > 0.0f);
    if (!silent)
    {
        silentVoice.end<Math>();
        lastFrameSilent = false;
        return false;
    }

    // Settings that may not be skipped stay so until parameters are pulled or a trigger comes
    // (the hard sync or the FM direction moving on their own in between can only make them
    // skippable, which the next pull notices): nothing to compare.
    if (lastFrameSilent && !silentSettingsMayMove && silentVoice.neverSkips())
        return false;

    // The previous frame was silent too (as every frame of a stretch is): only what can move
    // on every sample needs comparing with its settings, unless something else may have moved.
    const bool same = lastFrameSilent && holdsSilentSettings(silentSettingsMayMove);
    silentSettingsMayMove = false;
    if (!same)
    {
        silentVoice.end<Math>();
        takeSilentSettings();
        lastFrameSilent = true;
        return false;
    }

    if (!silentVoice.maySkip(frameInBlock, nextEventInBlock))
    {
        silentVoice.endBefore<Math>(frameInBlock, nextEventInBlock);
        return false;
    }
    // A stretch starts from the filter as the previous frame leaves it.
    if (!silentVoice.active())
        finishPendingFrame<Math>();
    silentVoice.skip(pitch1, pitch2, fmDepth, out);
    return true;
}

void SynthEngine::takeSilentSettings()
{
    SilentVoice::Settings& held = silentVoice.settings();
#define TALVO_TAKE_SETTING(type, name, where) held.name = where;
    TALVO_SILENT_SETTINGS_PER_SAMPLE(TALVO_TAKE_SETTING)
    TALVO_SILENT_SETTINGS_HELD(TALVO_TAKE_SETTING)
#undef TALVO_TAKE_SETTING
    silentVoice.settingsTaken();
}

bool SynthEngine::holdsSilentSettings(bool all) const
{
    // Every one of them, without an early exit: they mostly all match.
    const SilentVoice::Settings& held = silentVoice.settings();
    bool same = true;
#define TALVO_COMPARE_SETTING(type, name, where) same &= sameSetting(held.name, where);
    TALVO_SILENT_SETTINGS_PER_SAMPLE(TALVO_COMPARE_SETTING)
    if (all)
    {
        TALVO_SILENT_SETTINGS_HELD(TALVO_COMPARE_SETTING)
    }
#undef TALVO_COMPARE_SETTING
    return same;
}
