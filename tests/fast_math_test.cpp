// The fast tanh, tan and exp2 of the voice's hot path, held to their error bounds over the
// whole float line against the C library's functions in double precision: every binade from
// the smallest denormal to far beyond the clamp points, the clamp points themselves, the
// infinities and NaN.

#include <gtest/gtest.h>

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

float fromBits(std::uint32_t bits)
{
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t toBits(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof x);
    return bits;
}

struct Approximation
{
    const char* name;
    float (*approximate)(float);
    double (*exact)(double);
    float limit;     // inputs beyond +-limit give the value at +-limit
    bool saturates;  // beyond the limit the value still approximates the function (tanh), or
                     // only stands for the value at the limit (tan, periodic)
};

const Approximation tanhApproximation { "tanh", fastTanh, [](double x) { return std::tanh(x); }, 9.0f, true };
// The ladder filter's tanh, the same rational evaluated in double precision in another order,
// rounded to single precision for the sweep.
const Approximation tanhInDoubleApproximation { "tanh in double",
                                                [](float x) { return static_cast<float>(fastTanh(static_cast<double>(x))); },
                                                [](double x) { return std::tanh(x); }, 9.0f, true };
const Approximation tanApproximation { "tan", fastTan, [](double x) { return std::tan(x); }, 1.5f, false };

constexpr double unbounded = std::numeric_limits<double>::infinity();

// A band of positive inputs and the error allowed in it; each is swept together with its
// mirror image, which must give exactly the negated value (both functions are odd).
struct Band
{
    const Approximation* function;
    float from, to;     // 0 <= from < to
    double absoluteError; // |approximation - exact|
    double relativeError; // |approximation - exact| / |exact|
};

// About two million evenly spaced bit patterns per band: all of the band's binades, from
// denormals up, are visited with the same density.
constexpr std::uint32_t sweepPoints = 1u << 21;

const Band bands[] = {
    // tanh: within 4e-7 everywhere, absolute and relative; denormals and tiny inputs come out
    // as themselves to within that.
    { &tanhApproximation, 0.0f, 1.0e-3f, 4.0e-7, 4.0e-7 },
    { &tanhApproximation, 1.0e-3f, 9.0f, 4.0e-7, 4.0e-7 },
    // beyond the clamp point the value at 9 is within 3.1e-8 (plus its own error) of +-1
    { &tanhApproximation, 9.0f, 3.0e38f, 4.0e-7, 4.0e-7 },
    { &tanhInDoubleApproximation, 0.0f, 1.0e-3f, 4.0e-7, 4.0e-7 },
    { &tanhInDoubleApproximation, 1.0e-3f, 9.0f, 4.0e-7, 4.0e-7 },
    { &tanhInDoubleApproximation, 9.0f, 3.0e38f, 4.0e-7, 4.0e-7 },
    // tan: within 6e-7 relative over the range the ladder filter asks for (up to 0.45 pi)...
    { &tanApproximation, 0.0f, 1.0e-3f, unbounded, 6.0e-7 },
    { &tanApproximation, 1.0e-3f, 1.4137168f, unbounded, 6.0e-7 },
    // ...and within 1.5e-6 up to the clamp point, where the pole at pi / 2 comes close.
    { &tanApproximation, 1.4137168f, 1.5f, unbounded, 1.5e-6 },
    { &tanApproximation, 1.5f, 3.0e38f, unbounded, 1.5e-6 }, // the value at 1.5
};

TEST(FastMath, StaysWithinItsErrorBoundOverEveryBandOfInputsAndIsOdd)
{
    for (const auto& band : bands)
    {
        const auto& f = *band.function;
        const std::uint32_t first = toBits(band.from), last = toBits(band.to);
        const std::uint32_t stride = std::max<std::uint32_t>(1u, (last - first) / sweepPoints);
        double worstAbsolute = 0.0, worstRelative = 0.0;
        float worstInput = 0.0f;
        for (std::uint32_t bits = first; bits <= last && bits >= first; bits += stride)
        {
            const float x = fromBits(bits);
            const float approximate = f.approximate(x);
            ASSERT_EQ(f.approximate(-x), -approximate) << f.name << " is not odd at " << x;
            if (x > f.limit)
            {
                ASSERT_EQ(approximate, f.approximate(f.limit)) << f.name << " beyond the clamp point at " << x;
            }

            const double exact = f.exact(static_cast<double>(x > f.limit && !f.saturates ? f.limit : x));
            const double error = std::abs(static_cast<double>(approximate) - exact);
            const double relative = exact != 0.0 ? error / std::abs(exact) : error;
            if (relative > worstRelative)
            {
                worstRelative = relative;
                worstInput = x;
            }
            worstAbsolute = std::max(worstAbsolute, error);
        }
        EXPECT_LE(worstAbsolute, band.absoluteError) << f.name << " on " << band.from << " .. " << band.to;
        EXPECT_LE(worstRelative, band.relativeError)
            << f.name << " on " << band.from << " .. " << band.to << ", worst at " << worstInput;
    }
}

TEST(FastMath, HandlesZerosInfinitiesNaNDenormalsAndTheClampPoints)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float denormal = std::numeric_limits<float>::denorm_min();
    constexpr float smallestNormal = std::numeric_limits<float>::min();

    struct Case
    {
        const Approximation* function;
        float input;
        float expected; // NaN: the result must be NaN
        float tolerance;
    };
    const float tanhAt9 = static_cast<float>(std::tanh(9.0));
    const float tanAt1p5 = static_cast<float>(std::tan(1.5));
    const Case cases[] = {
        { &tanhApproximation, 0.0f, 0.0f, 0.0f },
        { &tanhApproximation, denormal, denormal, 0.0f },
        { &tanhApproximation, 1000.0f * denormal, 1000.0f * denormal, 0.0f },
        { &tanhApproximation, smallestNormal, smallestNormal, 0.0f },
        { &tanhApproximation, 9.0f, tanhAt9, 4.0e-7f },
        { &tanhApproximation, std::nextafter(9.0f, 0.0f), tanhAt9, 4.0e-7f },
        { &tanhApproximation, std::nextafter(9.0f, inf), tanhAt9, 4.0e-7f },
        { &tanhApproximation, std::numeric_limits<float>::max(), 1.0f, 4.0e-7f },
        { &tanhApproximation, inf, 1.0f, 4.0e-7f },
        { &tanhApproximation, nan, nan, 0.0f },
        { &tanApproximation, 0.0f, 0.0f, 0.0f },
        { &tanApproximation, denormal, denormal, 0.0f },
        { &tanApproximation, smallestNormal, smallestNormal, 0.0f },
        { &tanApproximation, 1.5f, tanAt1p5, 1.5e-6f * tanAt1p5 },
        { &tanApproximation, std::nextafter(1.5f, inf), tanAt1p5, 1.5e-6f * tanAt1p5 },
        { &tanApproximation, 100.0f, tanAt1p5, 1.5e-6f * tanAt1p5 },
        { &tanApproximation, inf, tanAt1p5, 1.5e-6f * tanAt1p5 },
        { &tanApproximation, nan, nan, 0.0f },
    };
    for (const auto& c : cases)
    {
        for (const float sign : { 1.0f, -1.0f })
        {
            const float result = c.function->approximate(sign * c.input);
            if (std::isnan(c.expected))
            {
                EXPECT_TRUE(std::isnan(result)) << c.function->name << " of NaN gave " << result;
                continue;
            }
            EXPECT_NEAR(result, sign * c.expected, c.tolerance) << c.function->name << " of " << sign * c.input;
            EXPECT_EQ(std::signbit(result), sign < 0.0f) << c.function->name << " of " << sign * c.input;
        }
    }
}

TEST(FastMath, TheStageGainIsWithinItsBound)
{
    // The ladder filter's stage gain G = g / (1 + g), g = tan(pi fc / rate), for every cutoff
    // it takes (fc from 10 Hz at the lowest rate to 0.45 x rate): within 3e-7 relative of the
    // exact gain, and 0 at 0, the value at 1.5 beyond it, NaN for NaN.
    double worst = 0.0;
    float worstInput = 0.0f;
    for (std::uint32_t bits = toBits(1.0e-5f); bits <= toBits(1.4137168f); bits += 97)
    {
        const float x = fromBits(bits);
        const double exactTan = std::tan(static_cast<double>(x));
        const double exact = exactTan / (1.0 + exactTan);
        const double relative = std::abs(fastTanGain(x) - exact) / exact;
        if (relative > worst)
        {
            worst = relative;
            worstInput = x;
        }
    }
    EXPECT_LE(worst, 3.0e-7) << "worst at " << worstInput;

    EXPECT_EQ(fastTanGain(0.0f), 0.0f);
    EXPECT_EQ(fastTanGain(std::numeric_limits<float>::infinity()), fastTanGain(1.5f));
    EXPECT_NEAR(fastTanGain(1.5f), std::tan(1.5) / (1.0 + std::tan(1.5)), 3.0e-7);
    EXPECT_TRUE(std::isnan(fastTanGain(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace

// exp2 over the whole float line, both signs: within 1e-7 of the exact power, relative (about
// one unit in the last place), the value at +-126 beyond +-126, exact powers of two at the
// integers and exactly 1 at zero and at the denormals, NaN for NaN.
TEST(FastMath, Exp2StaysWithinItsBoundOverTheWholeFloatLine)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    double worst = 0.0;
    float worstInput = 0.0f;
    for (std::uint32_t bits = 0; bits < toBits(inf); bits += 257)
    {
        for (const float sign : { 1.0f, -1.0f })
        {
            const float x = sign * fromBits(bits);
            const float approximate = fastExp2(x);
            const float held = std::clamp(x, -126.0f, 126.0f);
            if (held != x)
            {
                ASSERT_EQ(approximate, fastExp2(held)) << "beyond the clamp point at " << x;
            }
            const double exact = std::exp2(static_cast<double>(held));
            const double relative = std::abs(approximate - exact) / exact;
            if (relative > worst)
            {
                worst = relative;
                worstInput = x;
            }
        }
    }
    EXPECT_LE(worst, 1.0e-7) << "worst at " << worstInput;

    for (int n = -126; n <= 126; ++n)
        ASSERT_EQ(fastExp2(static_cast<float>(n)), std::ldexp(1.0f, n)) << "2^" << n;
    for (const float x : { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min() })
        EXPECT_EQ(fastExp2(x), 1.0f) << "2^" << x;
    EXPECT_EQ(fastExp2(inf), std::ldexp(1.0f, 126));
    EXPECT_EQ(fastExp2(-inf), std::ldexp(1.0f, -126));
    EXPECT_EQ(fastExp2(std::nextafter(126.0f, inf)), std::ldexp(1.0f, 126));
    EXPECT_TRUE(std::isnan(fastExp2(std::numeric_limits<float>::quiet_NaN())));
}

// The units take tanh, exp2 and the stage gain several values at a time, four side by side;
// each lane must give exactly what the single-value function gives (fastTanh returns the value
// at the limit without evaluating the rational). Swept over the whole float line, both signs,
// with the special values and the clamp points in between.
TEST(FastMath, EveryBlockGivesTheSingleValuesBitForBit)
{
    struct Function
    {
        const char* name;
        void (*block)(float*, std::size_t);
        float (*single)(float);
    };
    const Function functions[] = {
        { "tanh", fastTanhBlock, fastTanh },
        { "exp2", fastExp2Block, fastExp2 },
        { "stage gain", fastTanGainBlock, fastTanGain },
    };

    std::vector<float> inputs = { 0.0f, -0.0f, 9.0f, -9.0f, std::nextafter(9.0f, 0.0f), std::nextafter(9.0f, 10.0f),
                                  126.0f, -126.0f, std::nextafter(126.0f, 127.0f), 1.5f, std::nextafter(1.5f, 2.0f),
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::quiet_NaN(), 1.0f };
    for (std::uint32_t i = 0; i < sweepPoints; ++i)
    {
        const float x = fromBits(static_cast<std::uint32_t>((std::uint64_t)i * toBits(3.0e38f) / sweepPoints));
        inputs.push_back(x);
        inputs.push_back(-x);
    }
    while (inputs.size() % 7 != 0)
        inputs.push_back(0.5f);

    // Blocks of seven: one group of four lanes and three single values.
    for (const auto& f : functions)
    {
        for (std::size_t start = 0; start < inputs.size(); start += 7)
        {
            float block[7];
            std::copy(inputs.begin() + (long)start, inputs.begin() + (long)start + 7, block);
            f.block(block, 7);
            for (std::size_t k = 0; k < 7; ++k)
            {
                const float x = inputs[start + k];
                if (std::isnan(x))
                    ASSERT_TRUE(std::isnan(block[k])) << f.name;
                else
                    ASSERT_EQ(toBits(block[k]), toBits(f.single(x))) << f.name << " of " << x << " in lane " << k;
            }
        }
    }
}
