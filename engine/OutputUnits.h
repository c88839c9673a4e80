#pragma once
// The three small units that finish the voice: the saturator on every oversampled sample,
// the DC blockers around the final hard clip, and the output stage that applies the output
// gain and places the mono voice in the stereo field.

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// One-pole, one-zero DC blocker: y[n] = pole * y[n-1] + x[n] - x[n-1]. The zero at DC removes
// any offset; the pole just inside the unit circle sets the corner frequency (10 Hz in the
// output chain), using the first-order approximation pole = 1 - 2*pi*fc/fs.
class DcBlocker
{
public:
    /// Stores the rate and corner, clears the memories and computes the pole.
    void prepare(double newSampleRate, float newCornerHz) noexcept;
    /// Clears the input and output memories; rate and corner stay.
    void reset() noexcept;
    /// Filters one sample.
    float process(float x) noexcept
    {
        const float y = pole * lastOutput + (x - lastInput);
        lastInput = x;
        lastOutput = y;
        return y;
    }

    double sampleRate = 48000.0; ///< Hz, the rate the pole was computed for.
    float cornerHz = 10.0f;      ///< Hz, the corner frequency.
    float pole = 1.0f - 10.0f * 6.2831855f / 48000.0f; ///< 0 ... 1, feedback coefficient, set by prepare.
    float lastInput = 0.0f;      ///< previous input sample.
    float lastOutput = 0.0f;     ///< previous output sample.
};

// Memoryless soft clipper: the hyperbolic tangent, which ends every oversampled voice sample
// so that the decimator never sees more than full scale. Math gives tanh: the fast
// approximation (ApproximateMath) or the C library's (LibraryMath, for comparison).
class Saturator
{
public:
    /// tanh(x): 0 stays 0, 1 gives about 0.76159, very large values give +-1. The result is
    /// held within +-1 (the approximation may round a hair above); a NaN passes through.
    template <class Math = ApproximateMath>
    static float process(float x) noexcept
    {
        return std::clamp(Math::tanh(x), -1.0f, 1.0f);
    }

    /// process on each of `count` samples in place (the approximation four at a time).
    template <class Math = ApproximateMath>
    static void processBlock(float* samples, std::size_t count) noexcept
    {
        Math::tanhBlock(samples, count);
        for (std::size_t k = 0; k < count; ++k)
            samples[k] = std::clamp(samples[k], -1.0f, 1.0f);
    }
};

// Output gain, stereo width and pan of the mono voice. The pan law is equal-power
// (left = cos, right = sin of an angle from 0 to pi/2), the width scales the pan towards the
// centre, and a new pan target either jumps (when the voice is nearly silent, so the image of
// a silent note is never smeared) or glides over 5 ms (so a sounding note never clicks).
class OutputStage
{
public:
    /// Level of the amplifier envelope below which a new pan jumps instead of gliding.
    static constexpr float jumpBelowLevel = 0.02f;
    /// Length of the pan glide in seconds.
    static constexpr double glideSeconds = 0.005;

    /// Stores the host rate and clears the pan and its glide; width, gain and modulation stay.
    void prepare(double newSampleRate) noexcept;
    /// Clears the pan and its glide, keeping the rate, width, gain and modulation.
    void reset() noexcept;

    /// Sets the linear gain from decibels (10^(dB/20)); recomputed only when the value changes.
    void setGainDb(float decibels) noexcept
    {
        if (decibels != gainDecibels)
        {
            gainDecibels = decibels;
            gain = std::pow(10.0f, decibels / 20.0f);
        }
    }

    /// Sets a new pan target (-1 ... 1): jumps when vcaLevel < 0.02, otherwise glides over 5 ms.
    void setPan(float target, float vcaLevel) noexcept;

    /// Advances the glide and writes the panned, gained sample to left and right.
    void processStereo(float x, float& left, float& right) noexcept
    {
        advanceGlide();
        const float p = std::clamp(pan + panModulation, -1.0f, 1.0f);
        const float placement = p * width;
        if (!(placement == cachedPlacement))
        {
            // cos and sin depend only on pan times width, which rarely changes between samples.
            cachedPlacement = placement;
            const float angle = (placement + 1.0f) * 0.25f * 3.1415927f;
            cachedCos = std::cos(angle);
            cachedSin = std::sin(angle);
        }
        left = cachedCos * x * gain;
        right = cachedSin * x * gain;
    }

    /// Advances the glide and returns x * gain; pan and width do not apply to a mono output.
    float processMono(float x) noexcept
    {
        advanceGlide();
        return x * gain;
    }

    double sampleRate = 48000.0; ///< Hz, the host rate.
    float width = 1.0f;          ///< 0 ... 1, stereo width, written by the engine every host sample.
    float gain = 1.0f;           ///< linear output gain; written only through setGainDb.
    float panModulation = 0.0f;  ///< -1 ... 1 (sums of slots may exceed it), added to the pan.
    float pan = 0.0f;            ///< -1 ... 1, the current pan.
    float panTarget = 0.0f;      ///< -1 ... 1, the pan the glide moves to.
    float panStep = 0.0f;        ///< pan change per host sample during a glide.
    int panStepsLeft = 0;        ///< host samples left in the glide; 0 when no glide runs.

private:
    void advanceGlide() noexcept
    {
        if (panStepsLeft > 0)
        {
            --panStepsLeft;
            pan += panStep;
            if (panStepsLeft == 0)
            {
                pan = panTarget; // land exactly on the target, whatever the rounding on the way
                panStep = 0.0f;
            }
        }
    }

    float gainDecibels = 0.0f; ///< dB, the value gain was computed from (gain 1 = 0 dB).
    float cachedPlacement = std::numeric_limits<float>::quiet_NaN(); ///< pan * width of the cached angle; NaN until first use.
    float cachedCos = 0.0f;    ///< cos of the cached angle, the left channel's factor.
    float cachedSin = 0.0f;    ///< sin of the cached angle, the right channel's factor.
};
