#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// One voice oscillator: triangle, saw, square or sine, band-limited with polynomial
// corrections (ramps at the triangle's corners, steps at the saw's and the square's edges).
// Pitch is exponential in semitones around a base frequency, with linear frequency
// modulation in hertz on top. The oscillator can be hard-synchronised to another one: the
// reset lands at the exact fractional position of the master's wrap, and its step and bend
// are band-limited over the samples on either side like the waveform's own edges. It also
// carries a sub oscillator one octave down, a sine or a band-limited square, driven by a
// flip-flop that toggles at every wrap of the phase.
// Plain value type: no allocation, no virtual calls; the per-sample functions are inline and
// recompute the pitch factor and the phase increment only when their inputs change.
struct Vco
{
    // Stores the running rate (four times the host rate in the engine) and restarts the cycle.
    void prepare(double newSampleRate);

    // Restarts the cycle at phase 0 with the flip-flop set; waveform, base frequency, sub
    // shape and rate stay.
    void reset();

    // Renders one sample at 2^(pitchSemitones / 12) x baseFrequency + fmHz. With syncEnabled
    // and masterWrapped the phase restarts masterFraction of a sample after the master's
    // wrap. wrapped / wrapFraction report this oscillator's own wrap in the sample and the
    // fraction of the sample elapsed since it (false and 0 when it did not wrap).
    float process(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                  bool& wrapped, float& wrapFraction);

    // As process, but leaves subOutput as it is: for an oscillator whose sub is never heard.
    float processWithoutSub(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped,
                            float masterFraction, bool& wrapped, float& wrapFraction);

    // As processWithoutSub, but without taking the waveform's value: the phase, the flip-flop,
    // a hard sync's correction for the next sample and the wrap report come out the same, for
    // a sample whose value nobody reads.
    void advance(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                 bool& wrapped, float& wrapFraction);

    // count calls of advance at one pitch and FM, each with its own master's wrap (read only
    // with syncEnabled).
    template <std::size_t count>
    void advanceFrame(float pitchSemitones, float fmHz, bool syncEnabled, const bool* masterWrapped,
                      const float* masterFraction, bool* wrapped, float* wrapFraction);

    // The band-limited value of waveform `shape` at phase t (0..1) for a phase increment dt.
    static float renderWave(int shape, float t, float dt);

    // Recomputes subOutput from the current phase and flip-flop; dt is the oscillator's
    // phase increment.
    void updateSub(float dt);

    double sampleRate = 48000.0;  // Hz, the running rate; set through prepare only
    int waveform = 0;             // 0 triangle, 1 saw, 2 square, 3 sine; other values: triangle
    float baseFrequency = 110.0f; // Hz, before pitch and FM
    float phase = 0.0f;           // 0 <= phase < 1 after every sample
    float syncResidual = 0.0f;    // second half of a hard-sync step, added to the next normal sample
    bool flipFlop = true;         // toggles at every wrap; set: the sub's first half-cycle
    float subOutput = 0.0f;       // the sub oscillator's last value, -1..1
    int subShape = 0;             // 0 sine, other values square

private:
    // A discontinuity of the waveform inside a sample: a step of height `step` and a change of
    // slope of `bend` per cycle (the triangle's corners), with their band-limiting
    // corrections for the sample before it and the sample after it, x the fraction of a
    // sample from the discontinuity to the later sample.
    struct Edge
    {
        float step, bend, inc;
        float before(float x) const { return step * 0.5f * x * x + bend * inc * x * x * x / 6.0f; }
        float after(float x) const
        {
            const float y = 1.0f - x;
            return -step * 0.5f * y * y + bend * inc * y * y * y / 6.0f;
        }
    };

    // The waveform without band-limiting, and its slope per cycle.
    static float naiveWave(int shape, float t);
    static float naiveSlope(int shape, float t);

    // The discontinuity at the end of a cycle, and that of a reset to phase 0 from phase t.
    static Edge wrapEdge(int shape, float inc) { return resetEdge(shape, 1.0f, inc); }
    static Edge resetEdge(int shape, float t, float inc)
    {
        return {naiveWave(shape, 0.0f) - naiveWave(shape, t), naiveSlope(shape, 0.0f) - naiveSlope(shape, t), inc};
    }

    float sampleRateF = 48000.0f;   // sampleRate in single precision
    float maxFrequency = 21600.0f;  // Hz, 0.45 x sampleRate
    float cachedPitch = 0.0f;       // semitones of cachedPitchFactor
    float cachedPitchFactor = 1.0f; // 2^(cachedPitch / 12)
    float cachedIncrement = 0.0f;   // the phase increment of cachedFrequency, 0.000001..0.49
    // Hz of cachedIncrement; NaN, equal to no frequency, until the first sample after prepare.
    float cachedFrequency = std::numeric_limits<float>::quiet_NaN();

    // The phase increment of a pitch and FM, through the caches above.
    float increment(float pitchSemitones, float fmHz);

    // Advances the phase by inc, wrapping it (and toggling the flip-flop) past 1.
    void step(float inc, bool& wrapped, float& wrapFraction);

    template <bool withSub, bool withValue = true>
    float render(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                 bool& wrapped, float& wrapFraction);
};

// Band-limited step correction (polynomial BLEP) for a unit step at phase 0 seen from
// phase t with increment dt: -(1 - t/dt)^2 just after the step, (1 + (t-1)/dt)^2 just
// before it, else 0.
inline float polyBlep(float t, float dt)
{
    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

// Band-limited ramp correction (polynomial BLAMP, the integral of the BLEP) at x samples
// from a corner, -1 <= x < 1: (1 + x)^3 / 6 before it, (1 - x)^3 / 6 after it, else 0.
inline float polyBlamp(float x)
{
    static constexpr float oneSixth = 0.16666667f;
    if (x >= -1.0f && x < 0.0f)
        return x * x * x / 6.0f + x * x / 2.0f + x / 2.0f + oneSixth;
    if (x >= 0.0f && x < 1.0f)
        return x * x / 2.0f - x * x * x / 6.0f - x / 2.0f + oneSixth;
    return 0.0f;
}

inline float Vco::renderWave(int shape, float t, float dt)
{
    static constexpr float twoPi = 6.2831855f;
    static constexpr float minIncrement = 0.000001f;

    if (shape == 3)
        return std::sin(twoPi * t);

    dt = std::max(minIncrement, dt);

    if (shape == 2)
    {
        const float naive = t < 0.5f ? 1.0f : -1.0f;
        // The falling edge sits half a cycle later. Shifting by a conditional add or subtract
        // instead of wrapping with floor keeps t2 near 1 when t + 0.5 rounds up to 1.0.
        const float t2 = t < 0.5f ? t + 0.5f : t - 0.5f;
        return polyBlep(t, dt) + naive - polyBlep(t2, dt);
    }

    if (shape == 1)
    {
        float correction = 0.0f;
        if (t < dt)
        {
            const float x = 1.0f - t / dt;
            correction = x * x;
        }
        else if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt + 1.0f;
            correction = -(x * x);
        }
        return 2.0f * t - 1.0f + correction;
    }

    const float naive = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
    float correction = 0.0f;
    if (t < dt)
        correction = 8.0f * dt * polyBlamp(t / dt);
    else if (t > 1.0f - dt)
        correction = 8.0f * dt * polyBlamp((t - 1.0f) / dt);
    if (std::abs(t - 0.5f) < dt)
        correction -= 8.0f * dt * polyBlamp((t - 0.5f) / dt);
    return correction + naive;
}

inline float Vco::naiveWave(int shape, float t)
{
    static constexpr float twoPi = 6.2831855f;
    switch (shape)
    {
    case 3:
        return std::sin(twoPi * t);
    case 2:
        return t < 0.5f ? 1.0f : -1.0f;
    case 1:
        return 2.0f * t - 1.0f;
    default:
        return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
    }
}

inline float Vco::naiveSlope(int shape, float t)
{
    static constexpr float twoPi = 6.2831855f;
    switch (shape)
    {
    case 3:
        return twoPi * std::cos(twoPi * t);
    case 2:
        return 0.0f;
    case 1:
        return 2.0f;
    default:
        return t < 0.5f ? 4.0f : -4.0f;
    }
}

inline void Vco::updateSub(float dt)
{
    static constexpr float twoPi = 6.2831855f;

    float a = ((flipFlop ? 0.0f : 1.0f) + phase) * 0.5f;
    if (!(a > 0.0f && a < 1.0f)) // floor is 0 inside (0, 1), the usual case
        a -= std::floor(a);

    if (subShape == 0)
    {
        subOutput = std::sin(twoPi * a);
        return;
    }

    const float h = std::max(0.000001f, dt * 0.5f);
    const float b = a < 0.5f ? a + 0.5f : a - 0.5f; // same shift as the square's falling edge
    subOutput = polyBlep(a, h) + (a < 0.5f ? 1.0f : -1.0f) - polyBlep(b, h);
}

inline float Vco::process(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                          bool& wrapped, float& wrapFraction)
{
    return render<true>(pitchSemitones, fmHz, syncEnabled, masterWrapped, masterFraction, wrapped, wrapFraction);
}

inline float Vco::processWithoutSub(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped,
                                    float masterFraction, bool& wrapped, float& wrapFraction)
{
    return render<false>(pitchSemitones, fmHz, syncEnabled, masterWrapped, masterFraction, wrapped, wrapFraction);
}

inline void Vco::advance(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                         bool& wrapped, float& wrapFraction)
{
    render<false, false>(pitchSemitones, fmHz, syncEnabled, masterWrapped, masterFraction, wrapped, wrapFraction);
}

inline float Vco::increment(float pitchSemitones, float fmHz)
{
    // The pitch changes once per host sample, so three of every four samples reuse the factor.
    if (pitchSemitones != cachedPitch)
    {
        cachedPitch = pitchSemitones;
        cachedPitchFactor = std::exp2(pitchSemitones / 12.0f);
    }

    // min before max: a NaN frequency falls to the lowest one instead of freezing the phase.
    float f = cachedPitchFactor * baseFrequency + fmHz;
    f = std::max(0.01f, std::min(f, maxFrequency));
    if (f != cachedFrequency)
    {
        cachedFrequency = f;
        cachedIncrement = std::max(0.000001f, std::min(f / sampleRateF, 0.49f));
    }
    return cachedIncrement;
}

inline void Vco::step(float inc, bool& wrapped, float& wrapFraction)
{
    phase += inc;
    if (phase >= 1.0f)
    {
        wrapped = true;
        wrapFraction = (phase - 1.0f) / inc;
        flipFlop = !flipFlop;
        phase -= 1.0f;
    }
}

template <std::size_t count>
inline void Vco::advanceFrame(float pitchSemitones, float fmHz, bool syncEnabled, const bool* masterWrapped,
                              const float* masterFraction, bool* wrapped, float* wrapFraction)
{
    const float inc = increment(pitchSemitones, fmHz);
    for (std::size_t k = 0; k < count; ++k)
    {
        if (syncEnabled && masterWrapped[k])
        {
            advance(pitchSemitones, fmHz, true, true, masterFraction[k], wrapped[k], wrapFraction[k]);
            continue;
        }
        wrapped[k] = false;
        wrapFraction[k] = 0.0f;
        syncResidual = 0.0f;
        step(inc, wrapped[k], wrapFraction[k]);
    }
}

template <bool withSub, bool withValue>
inline float Vco::render(float pitchSemitones, float fmHz, bool syncEnabled, bool masterWrapped, float masterFraction,
                         bool& wrapped, float& wrapFraction)
{
    const float inc = increment(pitchSemitones, fmHz);

    wrapped = false;
    wrapFraction = 0.0f;

    if (syncEnabled && masterWrapped)
    {
        // The master wraps between this sample and the next, masterFraction of a sample before
        // the next one. This sample still belongs to the old cycle; the reset is an edge like
        // the waveform's own (a step h: h x^2 / 2 on this sample, -h (1 - x)^2 / 2 on the
        // next, x = masterFraction), and the phase restarts where the next sample finds it.
        const float x = masterFraction;
        float v = withValue ? renderWave(waveform, phase, inc) + syncResidual : 0.0f;
        if constexpr (withSub)
            updateSub(inc);

        // Where the old cycle stands at the reset, and whether its own wrap comes before it.
        float atReset = phase + inc * (1.0f - x);
        const bool ownWrapFirst = atReset >= 1.0f;
        if (ownWrapFirst)
            atReset -= 1.0f;
        const bool ownWrapInSample = phase > 1.0f - inc;       // as renderWave decides it
        const float ownFraction = (phase - 1.0f) / inc + 1.0f; // from the own wrap to the next sample

        // renderWave has band-limited an own wrap within this sample as if it came; after the
        // reset it never does. At the next sample, renderWave takes the new phase for one just
        // past an own wrap at the reset: that correction is swapped for the reset's own, plus
        // the second half of an own wrap that did come first.
        const Edge own = wrapEdge(waveform, inc);
        const Edge reset = resetEdge(waveform, atReset, inc);
        if constexpr (withValue)
        {
            if (ownWrapInSample && !ownWrapFirst)
                v -= own.before(ownFraction);
            v += reset.before(x);
        }
        syncResidual = reset.after(x) - own.after(x) + (ownWrapFirst ? own.after(ownFraction) : 0.0f);

        phase = inc * x;
        return v;
    }

    const float residual = syncResidual;
    syncResidual = 0.0f;
    const float v = withValue ? renderWave(waveform, phase, inc) + residual : 0.0f;
    if constexpr (withSub)
        updateSub(inc);
    step(inc, wrapped, wrapFraction);
    return v;
}
