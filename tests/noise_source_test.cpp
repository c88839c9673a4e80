#include "engine/NoiseSource.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::vector<float> render(NoiseSource& noise, std::size_t n)
{
    std::vector<float> out(n);
    for (auto& s : out)
        s = noise.process();
    return out;
}

class NoiseAtEngineRate : public ::testing::TestWithParam<double>
{
protected:
    talvo::test::ScopedFlushDenormals flushDenormals;
    double rate() const { return GetParam(); }
};

// The noise runs at four times the host rate.
INSTANTIATE_TEST_SUITE_P(FourTimesHostRate, NoiseAtEngineRate, ::testing::Values(4.0 * 44100.0, 4.0 * 48000.0),
                         [](const auto& rateInfo) { return std::to_string((int)rateInfo.param) + "Hz"; });

} // namespace

TEST_P(NoiseAtEngineRate, StartsFromTheFixedSeedAfterPrepareAndAfterEveryReset)
{
    NoiseSource noise;
    noise.prepare(rate());
    for (int round = 0; round < 3; ++round)
    {
        const std::uint32_t expectedWords[] = {3701687786u, 458299110u, 2500872618u};
        float first = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float s = noise.process();
            if (i == 0)
                first = s;
            EXPECT_EQ(noise.w, expectedWords[i]) << "round " << round << ", word " << i;
        }
        // Both memories are 0, so the first output is the first white value.
        EXPECT_FLOAT_EQ(first, 3701687786.0f / 2147483648.0f - 1.0f) << "round " << round;
        EXPECT_NEAR(first, 0.72373f, 1.0e-5f) << "round " << round;

        render(noise, 5000);
        noise.reset();
    }
}

TEST_P(NoiseAtEngineRate, RepeatsTheSameSequenceAfterResetAndAcrossInstances)
{
    NoiseSource a, b;
    a.prepare(rate());
    b.prepare(rate());
    const auto first = render(a, 20000);
    EXPECT_EQ(first, render(b, 20000));
    a.reset();
    EXPECT_EQ(first, render(a, 20000));
}

TEST_P(NoiseAtEngineRate, BlocksDcWithA10HzCornerOfRealTime)
{
    NoiseSource noise;
    noise.prepare(rate());
    EXPECT_FLOAT_EQ(noise.pole, 1.0f - 62.831856f / static_cast<float>(rate()));
    if (rate() == 4.0 * 48000.0)
    {
        EXPECT_NEAR(noise.pole, 0.99967275f, 1.0e-7f);
    }

    // An offset left in the blocker (output memory at 1) dies away with the corner's 16 ms
    // time constant: nearly whole during the first millisecond, gone after 100 ms.
    noise.output = 1.0f;
    const auto out = render(noise, static_cast<std::size_t>(rate() / 10.0));
    const auto ms = static_cast<std::size_t>(rate() / 1000.0);
    const std::vector<float> firstMs(out.begin(), out.begin() + static_cast<long>(ms));
    const std::vector<float> last10Ms(out.end() - static_cast<long>(10 * ms), out.end());
    EXPECT_GT(talvo::test::mean(firstMs), 0.8);
    EXPECT_NEAR(talvo::test::mean(last10Ms), 0.0, 0.05);
}

TEST_P(NoiseAtEngineRate, SoundsLikeFullScaleWhiteNoiseWithoutDc)
{
    NoiseSource noise;
    noise.prepare(rate());
    const auto out = render(noise, static_cast<std::size_t>(2.0 * rate()));
    EXPECT_TRUE(talvo::test::allFinite(out));
    EXPECT_NEAR(talvo::test::mean(out), 0.0, 0.005);
    // Uniform noise over -1..1 has an RMS of 1/sqrt(3); the blocker takes almost nothing.
    EXPECT_NEAR(talvo::test::rms(out), 0.57735, 0.01);
    EXPECT_LT(talvo::test::peak(out), 1.2f);
}
