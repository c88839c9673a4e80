#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// The voice's four-pole ladder filter. Each pole is a trapezoidal (zero-delay) one-pole
// low-pass; the global feedback passes through tanh. The implicit feedback equation
//     y = A - G^4 tanh(k y),   A = the four stages' response to the input alone,
// is solved by Newton's method from the previous output, clamped first into A +- G^4 where
// the root must lie; the steps stop once one moves the guess by less than a millionth
// (relative), and never run more than maxNewtonSteps times. This settles at every cutoff,
// resonance, drive and input, also where a plain fixed-point iteration would not (k G^4 > 1
// at full resonance near the highest cutoffs). With the fast tanh, which is constant beyond
// its clamp point, a bracket lying wholly beyond it needs no step: the constant is the root's.
// Resonance follows a 1.2 power curve up to a feedback gain of 4.4171, enough to
// self-oscillate; an input drive of up to +24 dB pushes the signal into the saturation.
// Low-pass is the fourth stage; high-pass is the binomial mix of the input and the four
// stages. The stages, the feedback's solve and its tanh are taken in double precision (the
// input and the output in single): in single precision the trapezoidal stages' rounding holds
// two filters that met different pasts apart by about a time constant's worth of units in the
// last place, a plateau that a slowly moving input can keep 100 dB down at the high-pass output
// for hundreds of time constants; in double their distance shrinks at the rate of the filter's
// slowest mode, which the silent voice relies on (memorySamples). The serial feedback loop takes
// the latency of its operations, which double precision does not lengthen (no conversion lies
// on it).
// Non-finite states and outputs are replaced by 0, so the filter recovers from any blow-up by
// itself. Plain value type: no allocation, no virtual calls; process is inline, and
// the stage gain of a held cutoff, the feedback and the drive gains are recomputed only when
// their inputs change.
struct LadderFilter
{
    // Stores the running rate (four times the host rate in the engine) and clears the state.
    void prepare(double newSampleRate);

    // Clears the four stages and the feedback guess; settings stay.
    void reset();

    // Filters one sample. cutoffModulation is in units of six octaves: +1 raises the
    // cutoff by six octaves, -1 lowers it by six.
    template <class Math = ApproximateMath>
    float process(float input, float cutoffModulation);

    // process in two halves, for a caller that takes the cutoffs of several samples before
    // filtering them: stageGain gives the stages' gain G for a cutoff modulation (from the
    // cutoff of the call), processWithGain filters one sample with it (and the resonance and
    // drive of the call). process(x, m) is processWithGain(x, stageGain(m)).
    // Math gives exp2, tan and tanh: the fast approximations (ApproximateMath) or the C
    // library's (LibraryMath, for comparison); a filter keeps to one of them between resets.
    template <class Math = ApproximateMath>
    float stageGain(float cutoffModulation);
    template <class Math = ApproximateMath>
    float processWithGain(float input, float G);

    // stageGain for `count` samples in a row, each with its own cutoff in Hz (in place of the
    // member): the same gains as count calls, their exp2 and tan taken side by side.
    template <class Math, std::size_t count>
    void stageGains(const float (&cutoffModulations)[count], const float (&cutoffs)[count], float (&gains)[count]);

    // The part of the filter's input that repeats with one oscillator's cycle whatever the
    // phases of the sources that run free beside it: the smallest peak it reaches (in input
    // units, before the drive) and its fundamental in Hz. A peak of 0 ({}): no such part.
    struct SteadyInput
    {
        float peak;
        float frequency;
    };

    // How many samples a filter started from silence takes to forget that start: driven with
    // the same input as one that ran all along (within +-inputPeak before the drive), at a held
    // cutoff (heldCutoff in Hz, modulated by heldModulation as in stageGain), resonance and
    // drive, its stages then lie within a small fraction of their reach of the other's, so that
    // no difference is heard (see the .cpp). A steady input that drives the feedback into its
    // saturation shortens it. Infinity where the filter can ring on by itself (self-oscillation),
    // which never forgets.
    double memorySamples(float heldModulation, float heldCutoff, float heldResonance, float heldDrive = 0.0f,
                         float inputPeak = 1.0f, SteadyInput steady = {}) const;

    double sampleRate = 48000.0; // Hz, the running rate; set through prepare only
    float cutoff = 1200.0f;      // Hz before modulation; the result is held within 10 Hz .. 0.45 x rate
    float resonance = 0.2f;      // 0..1 (values outside are clamped)
    int highPass = 0;            // 0 low-pass, other values high-pass
    float drive = 0.25f;         // 0..1, input gain of 0..+24 dB
    double s1 = 0.0;             // integrator states of the four stages
    double s2 = 0.0;
    double s3 = 0.0;
    double s4 = 0.0;
    double lastOutput = 0.0; // the fourth stage's previous output, the feedback's first guess

    // Newton steps per sample at most. From anywhere in the bracket the solve settles within
    // ten steps at every setting; a guess from the previous sample mostly needs one or two.
    static constexpr int maxNewtonSteps = 12;

    // The feedback from which the filter oscillates by itself: its stages' loop gain reaches 1
    // where their phase turns by 180 degrees, as in the analog ladder that the trapezoidal
    // stages map exactly.
    static constexpr float selfOscillationFeedback = 4.0f;

private:
    static bool sameBits(float a, float b)
    {
        std::uint32_t aBits = 0, bBits = 0;
        std::memcpy(&aBits, &a, sizeof a);
        std::memcpy(&bBits, &b, sizeof b);
        return aBits == bBits;
    }
    static bool sameBits(double a, double b)
    {
        std::uint64_t aBits = 0, bBits = 0;
        std::memcpy(&aBits, &a, sizeof a);
        std::memcpy(&bBits, &b, sizeof b);
        return aBits == bBits;
    }

    static constexpr float notCached = std::numeric_limits<float>::quiet_NaN(); // equals no input

    // A tanh taken, by its input (bit pattern compared).
    struct CachedTanh
    {
        double input = 0.0;
        double value = 0.0; // tanh(input)
    };

    // tanh(feedbackInput), reusing the last one taken when the input repeats bit for bit (a
    // steady filter starts each sample from the guess its predecessor ended on). Each Math
    // keeps its own.
    template <class Math>
    double feedbackTanh(double feedbackInput)
    {
        CachedTanh& cached = std::is_same_v<Math, LibraryMath> ? libraryFeedbackTanh : approximateFeedbackTanh;
        if (!sameBits(feedbackInput, cached.input))
        {
            cached.input = feedbackInput;
            cached.value = Math::tanh(feedbackInput);
        }
        return cached.value;
    }

    float sampleRateF = 48000.0f;       // sampleRate in single precision
    float maxCutoff = 21600.0f;         // Hz, 0.45 x sampleRate
    float piOverRate = 3.1415927f / 48000.0f; // pi / sampleRate: fc x piOverRate is the tan's argument
    float cachedCutoff = notCached;     // Hz, the clamped cutoff of cachedGain
    float cachedGain = 0.0f;            // G = g / (1 + g), g = tan(pi fc / rate), 0..1
    bool cachedGainExact = false;       // cachedGain was taken with the C library's tan
    float gainModulation = notCached;   // the inputs of the last sample that stageGains took: with
    float gainCutoff = notCached;       // cachedGainExact, their gain is cachedGain
    float cachedResonance = notCached;  // resonance of cachedFeedback
    float cachedFeedback = 0.0f;        // k, 0..4.4171
    float cachedDrive = notCached;      // drive of cachedDriveGain
    float cachedDriveGain = 1.0f;       // 10^(drive x 24 / 20)
    CachedTanh approximateFeedbackTanh; // the feedback's last tanh, k x y, with each Math
    CachedTanh libraryFeedbackTanh;
    double predictedTanh = 0.0;         // the tanh the last sample ended on, near tanh(k x lastOutput)
};

template <class Math>
inline float LadderFilter::process(float input, float cutoffModulation)
{
    return processWithGain<Math>(input, stageGain<Math>(cutoffModulation));
}

template <class Math>
inline float LadderFilter::stageGain(float cutoffModulation)
{
    float gain[1];
    stageGains<Math>({ cutoffModulation }, { cutoff }, gain);
    return gain[0];
}

template <class Math, std::size_t count>
inline void LadderFilter::stageGains(const float (&cutoffModulations)[count], const float (&cutoffs)[count],
                                     float (&gains)[count])
{
    // A cutoff that held on the last sample and holds on all of these keeps the gain it has.
    if (cachedGainExact)
    {
        bool held = true;
        for (std::size_t k = 0; k < count; ++k)
            held &= sameBits(cutoffModulations[k], gainModulation) & sameBits(cutoffs[k], gainCutoff);
        if (held)
        {
            for (auto& g : gains)
                g = cachedGain;
            return;
        }
    }
    gainModulation = cutoffModulations[count - 1];
    gainCutoff = cutoffs[count - 1];

    // The samples' cutoffs and the stage gains Math gives for them side by side; then each
    // sample in order takes its gain by the rule for a held cutoff below.
    float fc[count], argument[count], gain[count];
    for (std::size_t k = 0; k < count; ++k)
        fc[k] = cutoffModulations[k] * 6.0f;
    Math::exp2Block(fc, count);
    for (std::size_t k = 0; k < count; ++k)
    {
        fc[k] = std::clamp(fc[k] * cutoffs[k], 10.0f, maxCutoff);
        argument[k] = fc[k] * piOverRate;
        gain[k] = argument[k];
    }
    Math::tanGainBlock(gain, count);

    for (std::size_t k = 0; k < count; ++k)
    {
        if (fc[k] != cachedCutoff)
        {
            cachedCutoff = fc[k];
            cachedGain = gain[k];
            cachedGainExact = std::is_same_v<Math, LibraryMath>;
        }
        else if (!cachedGainExact)
        {
            // A cutoff that holds takes the C library's tan from its second sample on: a
            // self-oscillating filter turns an error of its stage gain into a drift of its
            // phase that grows for as long as the cutoff holds. A moving cutoff takes the
            // approximation.
            cachedGain = LibraryMath::tanGain(argument[k]);
            cachedGainExact = true;
        }
        gains[k] = cachedGain;
    }
}

template <class Math>
inline float LadderFilter::processWithGain(float input, float G)
{
    static constexpr float maxFeedback = 4.4171f;

    if (resonance != cachedResonance)
    {
        cachedResonance = resonance;
        cachedFeedback = std::pow(std::clamp(resonance, 0.0f, 1.0f), 1.2f) * maxFeedback;
    }
    if (drive != cachedDrive)
    {
        cachedDrive = drive;
        cachedDriveGain = std::pow(10.0f, drive * 24.0f / 20.0f);
    }

    const double k = cachedFeedback;
    const double u = static_cast<double>(cachedDriveGain * input);

    // Each stage is y_i = G y_(i-1) + (1 - G) s_i, so stage i's output is G^i times the
    // feedback signal v = u - tanh(k y4) plus a sum w_i over the states, which does not depend
    // on v. Formed with the powers of G, the four sums and then the four outputs are taken side
    // by side instead of one stage after the other.
    const double g = G, h = 1.0 - g;
    const double g2 = g * g, g3 = g2 * g;
    const double c = g2 * g2; // G^4, the stages' gain for the feedback
    const double w1 = h * s1;
    const double w2 = h * (g * s1 + s2);
    const double w3 = h * ((g2 * s1 + g * s2) + s3);
    const double w4 = h * ((g3 * s1 + g2 * s2) + (g * s3 + s4));

    // The output is y4 = A - c tanh(k y4), A = c u + w4 being the stages' answer to the input
    // alone. tanh lies within -1..1, so the root lies within A +- c.
    const double A = c * u + w4;

    // Newton's method on r(y) = y + c tanh(k y) - A, whose slope d = 1 + c k (1 - tanh^2) is
    // at least 1: the root is unique and every step is finite for a finite guess. A guess is
    // settled once the next step would move it by less than a millionth (|r| / d against
    // 1e-6 |y|). The first guess is the previous output, held within the bracket. (Its tanh is
    // not taken ahead: a driven filter's bracket moves past it on nearly every sample.)
    const double lo = A - c, hi = A + c;
    double t = 0.0;
    bool solved = false;
    if constexpr (Math::tanhSaturates)
    {
        // Beyond its clamp point the approximation is a constant. Where k times the whole
        // bracket lies beyond it on one side, that constant is the tanh at every guess, so
        // also at the root: no step is needed (a driven filter spends much of its time there).
        if (k * lo >= Math::tanhSaturatesFrom)
        {
            t = Math::tanhSaturated;
            solved = true;
        }
        else if (k * hi <= -Math::tanhSaturatesFrom)
        {
            t = -Math::tanhSaturated;
            solved = true;
        }
    }
    if (!solved)
    {
        // The step's slope from the tanh the previous sample predicted for this guess (see
        // below), its reciprocal taken first: the division runs beside the tanh, off the path
        // that waits for it.
        const double predictedSlope = 1.0 + c * k * (1.0 - predictedTanh * predictedTanh);
        const double overPredictedSlope = 1.0 / predictedSlope;
        double y = lastOutput;
        if (!(y >= lo && y <= hi))
            y = std::clamp(y, lo, hi);
        t = feedbackTanh<Math>(k * y);
        double slope = k * (1.0 - t * t); // d tanh(k y) / dy
        double r = y + c * t - A;
        if (std::abs(r) > 1.0e-6 * std::abs(y) * (1.0 + c * slope))
        {
            // One step, with tanh at the new guess taken from its tangent at the old one, and the
            // step's slope from the tanh the previous sample predicted for this guess (known before
            // the exact one, so the division need not wait for it). The result y4 = A - c t is off
            // the exact root by at most c (0.385 (k step)^2 + k |y4 - new guess|): the tangent
            // misses tanh by at most 0.385 (k step)^2 (|tanh''| <= 0.7698), and the predicted
            // slope puts y4 |r (1 - d / predicted d)| from the new guess. When that meets the rule
            // above, the step stands. Otherwise the steps go on with exact values.
            const double step = r * overPredictedSlope;
            const double next = y - step;
            const double kStep = k * step;
            const double offset = std::abs(r * (predictedSlope - (1.0 + c * slope))) * overPredictedSlope;
            if (next >= lo && next <= hi && c * (0.385 * (kStep * kStep) + k * offset) <= 1.0e-6 * std::abs(next))
            {
                y = next;
                t = t - slope * step;
            }
            else
            {
                y = std::clamp(y - r / (1.0 + c * slope), lo, hi);
                for (int i = 1; i < maxNewtonSteps; ++i)
                {
                    t = feedbackTanh<Math>(k * y);
                    slope = k * (1.0 - t * t);
                    r = y + c * t - A;
                    const double d = 1.0 + c * slope;
                    if (!(std::abs(r) > 1.0e-6 * std::abs(y) * d))
                        break; // settled (or not finite: the checks below clean up)
                    y = std::clamp(y - r / d, lo, hi);
                }
            }
        }
    }
    predictedTanh = t;

    // The stages take the tanh of the last guess, so the states, the output and the high-pass
    // mix all belong to the same solution.
    const double v = u - t;
    const double y1 = g * v + w1;
    const double y2 = g2 * v + w2;
    const double y3 = g3 * v + w3;
    const double y4 = c * v + w4;
    const double n1 = 2.0 * y1 - s1, n2 = 2.0 * y2 - s2, n3 = 2.0 * y3 - s3, n4 = 2.0 * y4 - s4;

    // Non-finite values are caught by one test of their sum (a sum of finite values that
    // overflows takes the careful way too, which changes nothing).
    const auto finiteOrZero = [](double value) { return std::isfinite(value) ? value : 0.0; };
    if (std::isfinite(((n1 + n2) + (n3 + n4)) + y4))
    {
        s1 = n1;
        s2 = n2;
        s3 = n3;
        s4 = n4;
        lastOutput = y4;
    }
    else
    {
        s1 = finiteOrZero(n1);
        s2 = finiteOrZero(n2);
        s3 = finiteOrZero(n3);
        s4 = finiteOrZero(n4);
        lastOutput = finiteOrZero(y4);
    }

    const auto result = static_cast<float>(highPass == 0 ? y4 : (v - 4.0 * y1) + 6.0 * y2 - 4.0 * y3 + y4);
    return std::isfinite(result) ? result : 0.0f;
}
