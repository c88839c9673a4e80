#pragma once
// Fast replacements for the C library's tanh and tan on the voice's hot path (the ladder
// filter's feedback and stage gain, the saturator), and two small policies through which the
// units take either these or the library's functions, so that both can be rendered and
// compared.
//
// Both are odd rational functions x P(x^2) / Q(x^2) fitted for the smallest relative error
// (minimax) on their ranges. In single precision they stay within a few units in the last
// place of the exact values: tanh within 3e-7 absolute and relative, tan within 4e-7 relative
// (the tests hold the exact bounds). Neither branches on its input: the input is clamped to
// the fitted range with two comparisons, which a NaN fails, so a NaN passes through (the
// filter's non-finite guards depend on it) and infinities land on the clamp points.

#include <cmath>

// tanh(x). Beyond +-9, where tanh differs from +-1 by less than 3.1e-8, the value at +-9.
inline float fastTanh(float x) noexcept
{
    static constexpr float limit = 9.0f;
    static constexpr float p0 = 1.0f, p1 = 0.13381023f, p2 = 3.4955850e-3f, p3 = 2.0609035e-5f, p4 = 1.3354603e-8f;
    static constexpr float q1 = 0.46714338f, q2 = 0.025876970f, q3 = 3.2856299e-4f, q4 = 7.7765328e-7f;

    x = x < -limit ? -limit : (x > limit ? limit : x);
    const float t = x * x;
    const float p = (((p4 * t + p3) * t + p2) * t + p1) * t + p0;
    const float q = (((q4 * t + q3) * t + q2) * t + q1) * t + 1.0f;
    return x * p / q;
}

// The rational behind fastTan and fastTanGain: tan(x) = xp / q for |x| up to 1.5, the input
// clamped to +-1.5 first.
struct TanRational
{
    float xp, q;

    explicit TanRational(float x) noexcept
    {
        static constexpr float limit = 1.5f;
        static constexpr float p0 = 1.0000000f, p1 = -0.11209887f, p2 = 1.1284014e-3f;
        static constexpr float q1 = -0.44543164f, q2 = 0.016270943f;

        x = x < -limit ? -limit : (x > limit ? limit : x);
        const float t = x * x;
        xp = x * ((p2 * t + p1) * t + p0);
        q = (q2 * t + q1) * t + 1.0f;
    }
};

// tan(x) for |x| up to 1.5 (the ladder filter asks for at most 0.45 pi, about 1.4137);
// inputs beyond +-1.5 give the value at +-1.5 (about +-14.1).
inline float fastTan(float x) noexcept
{
    const TanRational r(x);
    return r.xp / r.q;
}

// tan(x) / (1 + tan(x)), the ladder filter's stage gain, for x from 0 to 1.5 (beyond: the
// value at 1.5): the same rational as fastTan, x P / (Q + x P), with a single division.
inline float fastTanGain(float x) noexcept
{
    const TanRational r(x);
    return r.xp / (r.q + r.xp);
}

// The functions the voice's units take: the fast approximations above...
struct ApproximateMath
{
    static float tanh(float x) noexcept { return fastTanh(x); }
    static float tanGain(float x) noexcept { return fastTanGain(x); }
};

// ...or the C library's, to render the same voice with them for comparison.
struct LibraryMath
{
    static float tanh(float x) noexcept { return std::tanh(x); }
    static float tanGain(float x) noexcept
    {
        const float g = std::tan(x);
        return g / (1.0f + g);
    }
};
