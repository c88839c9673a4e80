#pragma once
// Fast replacements for the C library's tanh and tan on the voice's hot path (the ladder
// filter's feedback and stage gain, the saturator), and two small policies through which the
// units take either these or the library's functions, so that both can be rendered and
// compared.
//
// Both are odd rational functions x P(x^2) / Q(x^2) fitted for the smallest relative error
// (minimax) on their ranges. In single precision they stay within a few units in the last
// place of the exact values: tanh within 3e-7 absolute and relative, tan within 4e-7 relative
// (the tests hold the exact bounds). The input is clamped to the fitted range with two
// comparisons, which a NaN fails, so a NaN passes through (the filter's non-finite guards
// depend on it) and infinities land on the clamp points.
//
// tanh is written once for one value and for four side by side (fastTanhBlock, for the
// saturator, which takes a block of samples at a time): the same operations in the same order,
// so a value gives the same result either way.

#include "engine/FloatLanes.h"

#include <cmath>
#include <cstddef>

namespace fast_math_detail
{
// x held within +-limit; a NaN stays NaN. T is a float or a vector of them.
template <class T>
inline T clamped(T x, float limit) noexcept
{
    const T lo = T {} - limit, hi = T {} + limit;
    return x < lo ? lo : (x > hi ? hi : x);
}

constexpr float tanhLimit = 9.0f; // beyond it tanh differs from +-1 by less than 3.1e-8

template <class T>
constexpr T tanhRational(T x) noexcept
{
    constexpr float p0 = 1.0f, p1 = 0.13381023f, p2 = 3.4955850e-3f, p3 = 2.0609035e-5f, p4 = 1.3354603e-8f;
    constexpr float q1 = 0.46714338f, q2 = 0.025876970f, q3 = 3.2856299e-4f, q4 = 7.7765328e-7f;
    const T t = x * x;
    const T p = (((p4 * t + p3) * t + p2) * t + p1) * t + p0;
    const T q = (((q4 * t + q3) * t + q2) * t + q1) * t + 1.0f;
    return x * p / q;
}

constexpr float tanhAtLimit = tanhRational(tanhLimit);

// The rational behind fastTan and fastTanGain: tan(x) = xp / q for |x| up to 1.5, the input
// clamped to +-1.5 first.
struct TanRational
{
    float xp, q;

    explicit TanRational(float x) noexcept
    {
        constexpr float p0 = 1.0000000f, p1 = -0.11209887f, p2 = 1.1284014e-3f;
        constexpr float q1 = -0.44543164f, q2 = 0.016270943f;
        x = clamped(x, 1.5f);
        const float t = x * x;
        xp = x * ((p2 * t + p1) * t + p0);
        q = (q2 * t + q1) * t + 1.0f;
    }
};
} // namespace fast_math_detail

// tanh(x). Beyond +-9 the value at +-9, returned without evaluating the rational (a driven
// filter spends much of its time there, on its serial feedback path).
inline float fastTanh(float x) noexcept
{
    using namespace fast_math_detail;
    if (x >= tanhLimit)
        return tanhAtLimit;
    if (x <= -tanhLimit)
        return -tanhAtLimit;
    return tanhRational(x);
}

// fastTanh on each of `count` values in place, four at a time (clamped instead of branching:
// the rational gives the value at the limit there too).
inline void fastTanhBlock(float* x, std::size_t count) noexcept
{
    using namespace fast_math_detail;
    std::size_t k = 0;
    for (; k + float_lanes::width <= count; k += float_lanes::width)
        float_lanes::store(x + k, tanhRational(clamped(float_lanes::load(x + k), tanhLimit)));
    for (; k < count; ++k)
        x[k] = fastTanh(x[k]);
}

// tan(x) for |x| up to 1.5 (the ladder filter asks for at most 0.45 pi, about 1.4137);
// inputs beyond +-1.5 give the value at +-1.5 (about +-14.1).
inline float fastTan(float x) noexcept
{
    const fast_math_detail::TanRational r(x);
    return r.xp / r.q;
}

// tan(x) / (1 + tan(x)), the ladder filter's stage gain, for x from 0 to 1.5 (beyond: the
// value at 1.5): the same rational as fastTan, x P / (Q + x P), with a single division.
inline float fastTanGain(float x) noexcept
{
    const fast_math_detail::TanRational r(x);
    return r.xp / (r.q + r.xp);
}

// The functions the voice's units take: the fast approximations above...
struct ApproximateMath
{
    // tanh is exactly tanhSaturated from tanhSaturatesFrom on (and its negative below the
    // negative), which the ladder filter may rely on.
    static constexpr bool tanhSaturates = true;
    static constexpr float tanhSaturatesFrom = fast_math_detail::tanhLimit;
    static constexpr float tanhSaturated = fast_math_detail::tanhAtLimit;
    static float tanh(float x) noexcept { return fastTanh(x); }
    static float tanGain(float x) noexcept { return fastTanGain(x); }
    static void tanhBlock(float* x, std::size_t count) noexcept { fastTanhBlock(x, count); }
};

// ...or the C library's, to render the same voice with them for comparison.
struct LibraryMath
{
    static constexpr bool tanhSaturates = false; // approaches +-1 without reaching a constant
    static float tanh(float x) noexcept { return std::tanh(x); }
    static float tanGain(float x) noexcept
    {
        const float g = std::tan(x);
        return g / (1.0f + g);
    }
    static void tanhBlock(float* x, std::size_t count) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            x[k] = tanh(x[k]);
    }
};
