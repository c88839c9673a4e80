#pragma once
// Fast replacements for the C library's tanh, tan and exp2 on the voice's hot path (the ladder
// filter's feedback and stage gain, the saturator), and two small policies through which the
// units take either these or the library's functions, so that both can be rendered and
// compared.
//
// tanh and tan are odd rational functions x P(x^2) / Q(x^2) fitted for the smallest relative
// error (minimax) on their ranges. In single precision they stay within a few units in the
// last place of the exact values: tanh within 3e-7 absolute and relative, tan within 4e-7
// relative (the tests hold the exact bounds). The input is clamped to the fitted range with
// two comparisons, which a NaN fails, so a NaN passes through (the filter's non-finite guards
// depend on it) and infinities land on the clamp points. exp2 splits off the nearest integer
// and takes a polynomial for the rest; it is clamped the same way, to +-126.
//
// Each is written once for one value and for four side by side (the Block functions, for
// units that take several samples at a time): the same operations in the same order, so a
// value gives the same result either way.

#include "engine/FloatLanes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The rational's coefficients: tanh(x) ~ x p(x^2) / q(x^2).
constexpr float tanhP0 = 1.0f, tanhP1 = 0.13381023f, tanhP2 = 3.4955850e-3f, tanhP3 = 2.0609035e-5f,
                tanhP4 = 1.3354603e-8f;
constexpr float tanhQ1 = 0.46714338f, tanhQ2 = 0.025876970f, tanhQ3 = 3.2856299e-4f, tanhQ4 = 7.7765328e-7f;

template <class T>
constexpr T tanhRational(T x) noexcept
{
    const T t = x * x;
    const T p = (((tanhP4 * t + tanhP3) * t + tanhP2) * t + tanhP1) * t + tanhP0;
    const T q = (((tanhQ4 * t + tanhQ3) * t + tanhQ2) * t + tanhQ1) * t + 1.0f;
    return x * p / q;
}

constexpr float tanhAtLimit = tanhRational(tanhLimit);

// The bits of a float, and of four side by side.
inline std::uint32_t bitsOf(float x) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline float floatOf(std::uint32_t bits) noexcept
{
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
#if defined(__GNUC__)
using LaneBits = std::uint32_t __attribute__((vector_size(sizeof(float_lanes::Lanes))));
inline LaneBits bitsOf(float_lanes::Lanes x) noexcept
{
    LaneBits bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline float_lanes::Lanes floatOf(LaneBits bits) noexcept
{
    float_lanes::Lanes x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
#endif

constexpr float exp2Limit = 126.0f; // 2^+-126 is still a normal float

// 2^x = 2^n 2^r, n the integer nearest x and |r| <= 1/2: 2^r by its Taylor polynomial of
// degree 7 (whose truncation stays below 6e-9 relative), 2^n written into the exponent.
template <class T>
inline T exp2Split(T x) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    constexpr float c1 = static_cast<float>(ln2), c2 = static_cast<float>(ln2 * ln2 / 2.0),
                    c3 = static_cast<float>(ln2 * ln2 * ln2 / 6.0),
                    c4 = static_cast<float>(ln2 * ln2 * ln2 * ln2 / 24.0),
                    c5 = static_cast<float>(ln2 * ln2 * ln2 * ln2 * ln2 / 120.0),
                    c6 = static_cast<float>(ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 720.0),
                    c7 = static_cast<float>(ln2 * ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 5040.0);
    // Adding 1.5 x 2^23 rounds to an integer, which the sum then holds in its low mantissa
    // bits, offset by 2^22.
    constexpr float roundingShift = 12582912.0f;
    constexpr std::uint32_t shiftBits = 0x4B400000u;
    x = clamped(x, exp2Limit);
    const T shifted = x + roundingShift;
    const T r = x - (shifted - roundingShift);
    const T p = ((((((c7 * r + c6) * r + c5) * r + c4) * r + c3) * r + c2) * r + c1) * r + 1.0f;
    // 2^n has the exponent field n + 127 and an empty mantissa.
    return p * floatOf((bitsOf(shifted) - (shiftBits - 127u)) << 23);
}

// The rational behind fastTan and fastTanGain: tan(x) = xp / q for |x| up to 1.5, the input
// clamped to +-1.5 first. T is a float or a vector of them.
template <class T>
struct TanRational
{
    T xp, q;

    explicit TanRational(T x) noexcept
    {
        constexpr float p0 = 1.0000000f, p1 = -0.11209887f, p2 = 1.1284014e-3f;
        constexpr float q1 = -0.44543164f, q2 = 0.016270943f;
        x = clamped(x, 1.5f);
        const T t = x * x;
        xp = x * ((p2 * t + p1) * t + p0);
        q = (q2 * t + q1) * t + 1.0f;
    }

    T gain() const noexcept { return xp / (q + xp); } // tan / (1 + tan)
};

// f on each of `count` values in place, taking four at a time where it can (f is a template
// for a float and for four).
template <class F>
inline void inBlock(float* x, std::size_t count, F f) noexcept
{
    std::size_t k = 0;
    for (; k + float_lanes::width <= count; k += float_lanes::width)
        float_lanes::store(x + k, f(float_lanes::load(x + k)));
    for (; k < count; ++k)
        x[k] = f(x[k]);
}
} // namespace fast_math_detail

// tanh(x). Beyond +-9 the value at +-9, returned without evaluating the rational.
inline float fastTanh(float x) noexcept
{
    using namespace fast_math_detail;
    if (x >= tanhLimit)
        return tanhAtLimit;
    if (x <= -tanhLimit)
        return -tanhAtLimit;
    return tanhRational(x);
}

// fastTanh in double precision for the ladder filter's feedback, whose solve runs in double and
// waits for this value: the same rational, its polynomials in t = x^2 summed in pairs (Estrin's
// scheme) rather than one term after another, which shortens the chain of dependent operations
// from eight to five. Beyond +-9 the value at +-9.
inline double fastTanh(double x) noexcept
{
    using namespace fast_math_detail;
    constexpr double atLimit = tanhRational(static_cast<double>(tanhLimit));
    if (x >= tanhLimit)
        return atLimit;
    if (x <= -tanhLimit)
        return -atLimit;
    const double t = x * x, t2 = t * t, t4 = t2 * t2;
    const double p = ((tanhP0 + double{ tanhP1 } * t) + (tanhP2 + double{ tanhP3 } * t) * t2) + double{ tanhP4 } * t4;
    const double q = ((1.0 + double{ tanhQ1 } * t) + (tanhQ2 + double{ tanhQ3 } * t) * t2) + double{ tanhQ4 } * t4;
    return x * p / q;
}

// fastTanh on each of `count` values in place, four at a time (clamped instead of branching:
// the rational gives the value at the limit there too).
inline void fastTanhBlock(float* x, std::size_t count) noexcept
{
    using namespace fast_math_detail;
    inBlock(x, count, [](auto v) { return tanhRational(clamped(v, tanhLimit)); });
}

// 2^x within 1e-7 relative, about one unit in the last place (the tests hold the bound). The
// integers give exact powers of two and 0 gives exactly 1; beyond +-126 the value at +-126; a
// NaN gives a NaN.
inline float fastExp2(float x) noexcept { return fast_math_detail::exp2Split(x); }

// fastExp2 on each of `count` values in place, four at a time.
inline void fastExp2Block(float* x, std::size_t count) noexcept
{
    fast_math_detail::inBlock(x, count, [](auto v) { return fast_math_detail::exp2Split(v); });
}

// tan(x) for |x| up to 1.5 (the ladder filter asks for at most 0.45 pi, about 1.4137);
// inputs beyond +-1.5 give the value at +-1.5 (about +-14.1).
inline float fastTan(float x) noexcept
{
    const fast_math_detail::TanRational<float> r(x);
    return r.xp / r.q;
}

// tan(x) / (1 + tan(x)), the ladder filter's stage gain, for x from 0 to 1.5 (beyond: the
// value at 1.5): the same rational as fastTan, x P / (Q + x P), with a single division.
inline float fastTanGain(float x) noexcept { return fast_math_detail::TanRational<float>(x).gain(); }

// fastTanGain on each of `count` values in place, four at a time.
inline void fastTanGainBlock(float* x, std::size_t count) noexcept
{
    fast_math_detail::inBlock(x, count, [](auto v) { return fast_math_detail::TanRational<decltype(v)>(v).gain(); });
}

// The functions the voice's units take: the fast approximations above...
struct ApproximateMath
{
    // tanh is exactly tanhSaturated from tanhSaturatesFrom on (and its negative below the
    // negative), which the ladder filter may rely on.
    static constexpr bool tanhSaturates = true;
    static constexpr double tanhSaturatesFrom = fast_math_detail::tanhLimit;
    static constexpr double tanhSaturated = fast_math_detail::tanhRational(static_cast<double>(tanhSaturatesFrom));
    static float tanh(float x) noexcept { return fastTanh(x); }
    static double tanh(double x) noexcept { return fastTanh(x); }
    static float tanGain(float x) noexcept { return fastTanGain(x); }
    static void tanhBlock(float* x, std::size_t count) noexcept { fastTanhBlock(x, count); }
    static void tanGainBlock(float* x, std::size_t count) noexcept { fastTanGainBlock(x, count); }
    static void exp2Block(float* x, std::size_t count) noexcept { fastExp2Block(x, count); }
};

// ...or the C library's, to render the same voice with them for comparison.
struct LibraryMath
{
    static constexpr bool tanhSaturates = false; // approaches +-1 without reaching a constant
    static float tanh(float x) noexcept { return std::tanh(x); }
    static double tanh(double x) noexcept { return std::tanh(x); }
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
    static void tanGainBlock(float* x, std::size_t count) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            x[k] = tanGain(x[k]);
    }
    static void exp2Block(float* x, std::size_t count) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            x[k] = std::exp2(x[k]);
    }
};
