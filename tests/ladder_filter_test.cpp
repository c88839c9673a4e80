#include "engine/LadderFilter.h"
#include "engine/NoiseSource.h"
#include "engine/Vco.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int lowPass = 0;
constexpr int highPass = 1;

LadderFilter preparedFilter(double rate, float cutoff, float resonance, float drive, int mode = lowPass)
{
    LadderFilter filter;
    filter.prepare(rate);
    filter.cutoff = cutoff;
    filter.resonance = resonance;
    filter.drive = drive;
    filter.highPass = mode;
    return filter;
}

std::vector<float> run(LadderFilter& filter, const std::vector<float>& input, float modulation = 0.0f)
{
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        out[i] = filter.process(input[i], modulation);
    return out;
}

std::vector<float> tail(const std::vector<float>& x, std::size_t n)
{
    return std::vector<float>(x.end() - static_cast<std::ptrdiff_t>(n), x.end());
}

double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

class LadderAtEngineRate : public ::testing::TestWithParam<double>
{
protected:
    talvo::test::ScopedFlushDenormals flushDenormals;
    double rate() const { return GetParam(); }
    std::size_t samples(double seconds) const { return static_cast<std::size_t>(seconds * rate()); }
};

// The filter runs at four times the host rate.
INSTANTIATE_TEST_SUITE_P(FourTimesHostRate, LadderAtEngineRate, ::testing::Values(4.0 * 44100.0, 4.0 * 48000.0),
                         [](const auto& rateInfo) { return std::to_string((int)rateInfo.param) + "Hz"; });

} // namespace

TEST_P(LadderAtEngineRate, ImpulseResponseStartsWithTheStageGainOfTheModulatedAndClampedCutoff)
{
    // With no feedback and unity drive the first output of a unit impulse is G^4 in low-pass
    // and (1 - G)^4 in high-pass, G = g / (1 + g), g = tan(pi fc / rate).
    struct Case
    {
        const char* what;
        float cutoff, modulation;
        double expectedFc;
    };
    const Case cases[] = {
        {"1200 Hz unmodulated", 1200.0f, 0.0f, 1200.0},
        {"1200 Hz six octaves down", 1200.0f, -1.0f, 18.75},
        {"1200 Hz twelve octaves down: held at 10 Hz", 1200.0f, -2.0f, 10.0},
        {"20 kHz six octaves up: held at 0.45 x rate", 20000.0f, 1.0f, 0.45 * rate()},
        {"3 kHz one octave up", 3000.0f, 1.0f / 6.0f, 6000.0},
        {"a cutoff below 10 Hz is held at 10 Hz", 2.0f, 0.0f, 10.0},
    };
    for (const auto& c : cases)
    {
        const double g = std::tan(M_PI * c.expectedFc / rate());
        const double stage = g / (1.0 + g);
        for (const int mode : {lowPass, highPass})
        {
            LadderFilter filter = preparedFilter(rate(), c.cutoff, 0.0f, 0.0f, mode);
            const double expected = std::pow(mode == lowPass ? stage : 1.0 - stage, 4.0);
            // The high-pass sum cancels terms near 1: a few float steps of absolute error.
            const double tolerance = 2.0e-4 * expected + (mode == lowPass ? 0.0 : 1.0e-6);
            EXPECT_NEAR(filter.process(1.0f, c.modulation), expected, tolerance)
                << c.what << (mode == lowPass ? ", low-pass" : ", high-pass");
        }
    }

    if (rate() == 4.0 * 48000.0)
    {
        LadderFilter filter = preparedFilter(rate(), 1200.0f, 0.0f, 0.0f);
        const double stage = std::pow((double)filter.process(1.0f, 0.0f), 0.25);
        EXPECT_NEAR(stage / (1.0 - stage), 0.019637, 1.0e-5) << "g at 1200 Hz and 192 kHz";
    }
}

TEST_P(LadderAtEngineRate, ResonanceAndDriveFollowTheirCurvesWithinTheirRanges)
{
    // A small constant input settles at drive gain / (1 + k) in low-pass, k the feedback
    // gain (tanh is linear this close to 0).
    struct Case
    {
        float resonance, drive;
        double expectedGain;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0},                   // no feedback, unity drive
        {-0.5f, 0.0f, 1.0},                  // resonance below 0 is 0
        {0.5f, 0.0f, 1.0 / (1.0 + 1.9228)},  // k = 0.5^1.2 x 4.4171
        {0.2f, 0.0f, 1.0 / (1.0 + 0.64061)}, // the default resonance
        {0.0f, 0.25f, 1.9953},               // +6 dB
        {0.0f, 1.0f, 15.849},                // +24 dB
        {0.5f, 0.5f, 3.9811 / (1.0 + 1.9228)},
    };
    const float input = 1.0e-4f;
    for (const auto& c : cases)
    {
        LadderFilter filter = preparedFilter(rate(), 2000.0f, c.resonance, c.drive);
        const auto out = run(filter, std::vector<float>(samples(0.05), input));
        EXPECT_NEAR(out.back() / input, c.expectedGain, 2.0e-3 * c.expectedGain)
            << "resonance " << c.resonance << ", drive " << c.drive;
    }

    // Above 1 the resonance is held at 1: the very same samples.
    LadderFilter full = preparedFilter(rate(), 800.0f, 1.0f, 0.3f);
    LadderFilter over = preparedFilter(rate(), 800.0f, 2.5f, 0.3f);
    const auto excitation = talvo::test::impulse(samples(0.02));
    EXPECT_EQ(run(full, excitation), run(over, excitation));
}

TEST_P(LadderAtEngineRate, WithoutResonanceItRollsOffFourPolesAroundTheCutoff)
{
    struct Case
    {
        int mode;
        double frequencyRatio, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        {lowPass, 0.1, -0.17, 0.1},  {lowPass, 1.0, -12.04, 0.1},  {lowPass, 2.0, -27.96, 0.3},
        {lowPass, 10.0, -80.0, 1.0}, {highPass, 10.0, -0.17, 0.1}, {highPass, 1.0, -12.04, 0.1},
        {highPass, 0.1, -80.0, 1.0},
    };
    const double cutoff = 1000.0;
    for (const auto& c : cases)
    {
        LadderFilter filter = preparedFilter(rate(), (float)cutoff, 0.0f, 0.0f, c.mode);
        const auto input = talvo::test::sine(cutoff * c.frequencyRatio, rate(), samples(0.5), 0.1f);
        const auto out = run(filter, input);
        const double gain = talvo::test::rms(tail(out, samples(0.2))) / talvo::test::rms(tail(input, samples(0.2)));
        EXPECT_NEAR(toDb(gain), c.expectedDb, c.toleranceDb)
            << (c.mode == lowPass ? "low-pass" : "high-pass") << " at " << c.frequencyRatio << " x cutoff";
    }
}

TEST_P(LadderAtEngineRate, HighPassLetsAConstantInputDecayToZeroWhileLowPassPassesIt)
{
    const std::vector<float> dc(samples(0.1), 0.5f);

    LadderFilter hp = preparedFilter(rate(), 1200.0f, 0.2f, 0.25f, highPass);
    const auto hpOut = run(hp, dc);
    EXPECT_GT(talvo::test::peak(hpOut), 0.3f) << "the step itself passes";
    EXPECT_LT(talvo::test::peak(tail(hpOut, samples(0.02))), 1.0e-4f);

    LadderFilter lp = preparedFilter(rate(), 1200.0f, 0.2f, 0.25f, lowPass);
    EXPECT_GT(run(lp, dc).back(), 0.3f);
}

TEST_P(LadderAtEngineRate, NonFiniteInputGivesSilenceAndTheFilterCarriesOnAsIfReset)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float input, modulation;
    };
    const Case cases[] = {{"+infinity", inf, 0.0f},
                          {"-infinity", -inf, 0.0f},
                          {"NaN", nan, 0.0f},
                          {"NaN cutoff modulation", 0.5f, nan},
                          {"infinite cutoff modulation", 0.5f, inf}};
    const auto music = talvo::test::sine(220.0, rate(), samples(0.01), 0.8f);
    const auto after = talvo::test::sine(330.0, rate(), samples(0.01), 0.8f);
    for (const int mode : {lowPass, highPass})
    {
        for (const auto& c : cases)
        {
            LadderFilter filter = preparedFilter(rate(), 900.0f, 0.7f, 0.5f, mode);
            run(filter, music);
            if (std::isinf(c.modulation))
            {
                // An infinite modulation is only a very high or very low cutoff: the sample
                // stays finite and the state sound.
                EXPECT_TRUE(std::isfinite(filter.process(c.input, c.modulation))) << c.what;
                EXPECT_TRUE(std::isfinite(filter.process(c.input, -c.modulation))) << c.what;
                continue;
            }
            EXPECT_EQ(filter.process(c.input, c.modulation), 0.0f) << c.what;
            EXPECT_EQ(filter.s1, 0.0f) << c.what;
            EXPECT_EQ(filter.s2, 0.0f) << c.what;
            EXPECT_EQ(filter.s3, 0.0f) << c.what;
            EXPECT_EQ(filter.s4, 0.0f) << c.what;
            EXPECT_EQ(filter.lastOutput, 0.0f) << c.what;

            LadderFilter fresh = preparedFilter(rate(), 900.0f, 0.7f, 0.5f, mode);
            EXPECT_EQ(run(filter, after), run(fresh, after)) << c.what;
        }
    }
}

TEST_P(LadderAtEngineRate, FullResonanceSustainsAnOscillationNearTheCutoffWhile0Point9DiesAway)
{
    const float cutoff = 1000.0f;
    std::vector<float> excitation(samples(1.0), 0.0f);
    excitation[0] = 1.0e-3f;

    LadderFilter full = preparedFilter(rate(), cutoff, 1.0f, 0.0f);
    const auto ringing = tail(run(full, excitation), samples(0.2));
    EXPECT_GT(talvo::test::rms(ringing), 0.05);
    EXPECT_TRUE(talvo::test::allFinite(ringing));
    EXPECT_NEAR(talvo::test::pitchByZeroCrossings(ringing, rate()), cutoff, 0.1 * cutoff);

    LadderFilter strong = preparedFilter(rate(), cutoff, 0.9f, 0.0f);
    EXPECT_LT(talvo::test::peak(tail(run(strong, excitation), samples(0.2))), 1.0e-7f);
}

TEST_P(LadderAtEngineRate, ExtremeDriveResonanceAndCutoffStayFinite)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> loud(-10.0f, 10.0f);
    for (int trial = 0; trial < 60; ++trial)
    {
        const float cutoff = 10.0f * std::pow(10000.0f, unit(random));
        const float resonance = unit(random) * 1.5f - 0.25f;
        const float drive = trial % 2 == 0 ? 1.0f : unit(random);
        const int mode = trial % 3 == 0 ? highPass : lowPass;
        const float modulation = unit(random) * 4.0f - 2.0f;
        LadderFilter filter = preparedFilter(rate(), cutoff, resonance, drive, mode);
        float loudest = 0.0f;
        for (std::size_t i = 0; i < samples(0.02); ++i)
        {
            // Full-scale square bursts and noise, with the cutoff swept by the modulation.
            const float input = (i / 64) % 2 == 0 ? loud(random) : (i % 32 < 16 ? 10.0f : -10.0f);
            const float out = filter.process(input, modulation * unit(random));
            ASSERT_TRUE(std::isfinite(out)) << "trial " << trial << ", sample " << i;
            loudest = std::max(loudest, std::abs(out));
        }
        EXPECT_LT(loudest, 1.0e4f) << "trial " << trial;
    }
}

TEST_P(LadderAtEngineRate, EverySampleSolvesTheFeedbackEquationUpToTheHighestCutoff)
{
    // Each sample's output y must satisfy the ladder's implicit equation
    //     y = A - G^4 tanh(k y),
    // A being the four trapezoidal stages' response to the driven input alone, from the
    // states the sample started with. The residual is taken in double precision with the
    // coefficients computed afresh, at full resonance and drive up to the clamped cutoff
    // (0.45 x rate), where a plain fixed-point iteration no longer settles. One filter plays
    // every case in turn, so its settings change under a running state.
    const double clampedCutoff = 0.45 * rate();
    const float resonances[] = {0.0f, 0.3f, 0.6f, 0.85f, 1.0f};
    const double cutoffs[] = {1000.0, 8000.0, 20000.0, 40000.0, 60000.0, 70000.0, 80000.0, clampedCutoff};
    const float drives[] = {0.25f, 1.0f};

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::size_t length = samples(0.01);

    LadderFilter filter = preparedFilter(rate(), 1000.0f, 0.0f, 0.0f);
    for (const float resonance : resonances)
        for (const double cutoff : cutoffs)
            for (const float drive : drives)
            {
                filter.cutoff = (float)cutoff;
                filter.resonance = resonance;
                filter.drive = drive;
                filter.highPass = cutoff == clampedCutoff ? highPass : lowPass;
                const double k = std::pow((double)resonance, 1.2) * 4.4171;
                const double u = std::pow(10.0, drive * 24.0 / 20.0);
                double worst = 0.0;
                for (std::size_t i = 0; i < length; ++i)
                {
                    // A loud two-tone input with noise and full-scale square bursts; in the second
                    // half the cutoff sweeps from twelve octaves up (held at the clamp) to six down.
                    float input = 0.6f * std::sin(0.031f * (float)i) + 0.4f * std::sin(0.0041f * (float)i) +
                                  0.2f * (unit(random) - 0.5f);
                    if (i % 2000 < 300)
                        input = (i / 25) % 2 == 0 ? 1.0f : -1.0f;
                    const float modulation =
                        i < length / 2 ? 0.0f : 2.0f - 3.0f * (float)(2 * i - length) / (float)length;

                    const double states[] = {filter.s1, filter.s2, filter.s3, filter.s4};
                    filter.process(input, modulation);

                    const double fc =
                        std::clamp(std::exp2(6.0 * modulation) * (double)filter.cutoff, 10.0, clampedCutoff);
                    const double g = std::tan(M_PI * fc / rate());
                    const double G = g / (1.0 + g);
                    double a = u * input;
                    for (const double s : states)
                        a = (a - s) * G + s;
                    const double y = filter.lastOutput;
                    worst = std::max(worst, std::abs(a - std::pow(G, 4.0) * std::tanh(k * y) - y));
                }
                EXPECT_LT(worst, 1.0e-4) << "resonance " << resonance << ", cutoff " << cutoff << " Hz, drive "
                                         << drive;
            }
}

TEST_P(LadderAtEngineRate, PrepareAtAnotherRateRetunesAndResetKeepsTheSettings)
{
    const auto input = talvo::test::sine(300.0, rate(), 2000, 0.5f);
    const double otherRate = rate() == 4.0 * 48000.0 ? 4.0 * 44100.0 : 4.0 * 48000.0;

    LadderFilter filter = preparedFilter(otherRate, 1500.0f, 0.6f, 0.4f, highPass);
    run(filter, input);
    filter.prepare(rate());
    LadderFilter fresh = preparedFilter(rate(), 1500.0f, 0.6f, 0.4f, highPass);
    EXPECT_EQ(run(filter, input), run(fresh, input));

    filter.reset();
    EXPECT_EQ(filter.s1, 0.0f);
    EXPECT_EQ(filter.s4, 0.0f);
    EXPECT_EQ(filter.lastOutput, 0.0f);
    EXPECT_EQ(filter.cutoff, 1500.0f);
    EXPECT_EQ(filter.resonance, 0.6f);
    EXPECT_EQ(filter.drive, 0.4f);
    EXPECT_EQ(filter.highPass, highPass);
    fresh.reset();
    EXPECT_EQ(run(filter, input), run(fresh, input));
}

namespace
{
// The fast functions without the shortcut for a bracket beyond tanh's clamp point: every
// sample goes through the Newton steps.
struct ApproximateMathAlwaysSolved : ApproximateMath
{
    static constexpr bool tanhSaturates = false;
};
} // namespace

// A driven, resonant filter whose feedback stays beyond the approximation's clamp point for
// long stretches takes its tanh there without a Newton step; it must give what the steps give.
TEST_P(LadderAtEngineRate, AFeedbackBeyondTheClampPointGivesWhatTheNewtonStepsGive)
{
    struct Case
    {
        float cutoff, resonance, drive, amplitude;
    };
    const Case cases[] = {
        { 300.0f, 0.85f, 0.8f, 1.5f }, { 1200.0f, 1.0f, 1.0f, 2.0f }, { 5000.0f, 0.6f, 0.9f, 1.0f },
        { 20000.0f, 0.95f, 1.0f, 2.0f }, { 80.0f, 0.4f, 0.5f, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("cutoff " + std::to_string(c.cutoff) + ", resonance " + std::to_string(c.resonance));
        LadderFilter fast = preparedFilter(rate(), c.cutoff, c.resonance, c.drive);
        LadderFilter solved = fast;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        double peak = 0.0, worst = 0.0;
        // Samples whose output puts the feedback beyond the clamp point (feedback gain: the
        // 1.2 power curve of the resonance up to 4.4171).
        const float k = std::pow(c.resonance, 1.2f) * 4.4171f;
        long saturated = 0;
        for (std::size_t i = 0; i < samples(0.25); ++i)
        {
            // A saw with some noise, swept in cutoff by a slow envelope.
            const float x = c.amplitude * (2.0f * std::fmod((float)i * 110.0f / (float)rate(), 1.0f) - 1.0f) + noise(random);
            const float modulation = 0.3f * std::exp(-(float)i / (float)samples(0.05));
            const float a = fast.process<ApproximateMath>(x, modulation);
            const float b = solved.process<ApproximateMathAlwaysSolved>(x, modulation);
            peak = std::max(peak, (double)std::abs(b));
            worst = std::max(worst, (double)std::abs(a - b));
            saturated += std::abs(k * b) >= 9.0f;
        }
        EXPECT_LE(worst, 1.0e-6 * std::max(peak, 1.0)) << "peak " << peak;
        if (c.drive >= 0.8f)
        {
            EXPECT_GT(saturated, (long)samples(0.025)) << "the case never drives the feedback that far";
        }
    }
}

// The engine takes the stage gains of four samples at once. They must be the gains of four
// single calls, in the same order: a moving modulation, one that holds (from its second sample
// the held cutoff takes the library's tan), a cutoff that moves under a held modulation, the
// clamp points and a NaN.
TEST_P(LadderAtEngineRate, StageGainsOfAFrameAreThoseOfSingleCalls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float modulations[] = { 0.0f,  0.1f, 0.2f,  0.3f,  0.3f,  0.3f,  0.3f, 0.3f,  -0.25f, -3.0f, 3.0f,  nan,
                                  0.05f, 0.05f, 0.06f, 0.05f, 0.0f,  0.0f,  0.0f, 0.0f, 0.7f,   0.7f,  -0.7f, 0.0f };
    const float cutoffs[] = { 1200.0f, 1200.0f, 1200.0f, 1200.0f, 1200.0f, 1300.0f, 1300.0f, 1300.0f,
                              500.0f,  500.0f,  500.0f,  500.0f,  80.0f,   80.0f,   80.0f,   80.0f,
                              2.0f,    2.0f,    3.0e4f,  3.0e4f,  8000.0f, 8000.0f, 8000.0f, 8000.0f };
    constexpr std::size_t frame = 4;
    static_assert(std::size(modulations) % frame == 0 && std::size(modulations) == std::size(cutoffs));

    LadderFilter single = preparedFilter(rate(), 1200.0f, 0.5f, 0.5f);
    LadderFilter framed = single;
    for (std::size_t start = 0; start < std::size(modulations); start += frame)
    {
        float m[frame], fc[frame], gains[frame];
        std::copy(modulations + start, modulations + start + frame, m);
        std::copy(cutoffs + start, cutoffs + start + frame, fc);
        framed.stageGains<ApproximateMath>(m, fc, gains);
        for (std::size_t k = 0; k < frame; ++k)
        {
            single.cutoff = fc[k];
            const float expected = single.stageGain<ApproximateMath>(m[k]);
            EXPECT_EQ(std::memcmp(&gains[k], &expected, sizeof expected), 0)
                << "sample " << start + k << ": " << gains[k] << " against " << expected;
        }
    }
}

// The distance from the running filter that a restarted one may keep once it has forgotten its
// start: its memory lets the distance, which starts within twice the stages' reach (the driven
// input's peak, plus 1 for the feedback), shrink by e^14; then the output's rounding to single
// precision, a unit in the last place of the reach.
float withinReach(float drive, float inputPeak)
{
    const float reach = std::pow(10.0f, drive * 24.0f / 20.0f) * inputPeak + 1.0f;
    return 2.0f * reach * std::exp(-14.0f) + reach * 1.2e-7f;
}

// Restarts a copy of a filter running on input from silence every `step` samples and returns
// the largest difference of its output from the running filter's `window` samples later and
// over the 1000 samples after, at the low-pass and at the high-pass output.
float largestDistanceAfter(const LadderFilter& prepared, const std::vector<float>& input, std::size_t window,
                           std::size_t step)
{
    float largest = 0.0f;
    for (const int mode : { lowPass, highPass })
    {
        LadderFilter running = prepared;
        running.highPass = mode;
        for (std::size_t i = 0; i + window + 1000 < input.size(); ++i)
        {
            if (i >= 977 && (i - 977) % step == 0)
            {
                LadderFilter from = running, restarted = running;
                restarted.reset();
                for (std::size_t j = i; j < i + window + 1000; ++j)
                {
                    const float a = from.process(input[j], 0.0f), b = restarted.process(input[j], 0.0f);
                    if (j >= i + window)
                        largest = std::max(largest, std::abs(a - b));
                }
            }
            running.process(input[i], 0.0f);
        }
    }
    return largest;
}

// A filter started from silence in the middle of a signal, fed the same signal as one that ran
// all along, comes within a hair of it once its memory has passed, at the low-pass and at the
// high-pass output: also without resonance, where the four stages' equal poles make a slow
// transient, and where the input moves so slowly that single-precision stages would keep the
// two apart by their rounding for hundreds of time constants. One that can oscillate by itself
// never forgets, and the memory grows as the cutoff falls and the resonance rises.
TEST_P(LadderAtEngineRate, AFilterStartedFromSilenceMeetsTheRunningOneWithinItsMemory)
{
    struct Setting
    {
        float cutoff, resonance, drive;
        bool slowInput;
    };
    const Setting settings[] = { { 1200.0f, 0.2f, 0.25f, false }, { 1800.0f, 0.35f, 0.25f, false },
                                 { 4200.0f, 0.5f, 0.25f, false }, { 6000.0f, 0.3f, 0.25f, false },
                                 { 4500.0f, 0.55f, 0.35f, false }, { 800.0f, 0.0f, 0.0f, false },
                                 { 2500.0f, 0.14f, 0.25f, true } };
    const std::size_t length = samples(0.25);
    // The voice's own sources: a triangle and a saw a fifth apart, and a little noise.
    std::vector<float> voice(length);
    {
        Vco triangle, saw;
        triangle.prepare(rate());
        saw.prepare(rate());
        saw.waveform = 1;
        saw.baseFrequency = 165.0f;
        NoiseSource noise;
        noise.prepare(rate());
        for (auto& x : voice)
        {
            bool wrapped = false;
            float fraction = 0.0f;
            const float a = triangle.process(0.0f, 0.0f, false, false, 0.0f, wrapped, fraction);
            const float b = saw.process(0.0f, 0.0f, false, false, 0.0f, wrapped, fraction);
            x = 0.7f * a + 0.3f * b + 0.05f * noise.process();
        }
    }
    // A sine of 8 Hz: the stages follow it closely and the output stays near the rounding.
    const std::vector<float> slow = talvo::test::sine(8.0, rate(), length, 0.7f);

    for (const auto& setting : settings)
    {
        const auto& input = setting.slowInput ? slow : voice;
        const LadderFilter running = preparedFilter(rate(), setting.cutoff, setting.resonance, setting.drive);
        const double memory =
            running.memorySamples(0.0f, setting.cutoff, setting.resonance, setting.drive, talvo::test::peak(input));
        ASSERT_LT(memory, 0.2 * rate()) << setting.cutoff;
        const float distance = largestDistanceAfter(running, input, static_cast<std::size_t>(std::ceil(memory)), 1511);
        EXPECT_LT(distance, withinReach(setting.drive, talvo::test::peak(input)))
            << "cutoff " << setting.cutoff << ", resonance " << setting.resonance;
        RecordProperty("distance_dB_at_" + std::to_string((int)setting.cutoff) + "Hz",
                       std::to_string(20.0 * std::log10(std::max(distance, 1.0e-30f))));
    }

    const LadderFilter filter = preparedFilter(rate(), 1200.0f, 0.2f, 0.25f);
    EXPECT_EQ(filter.memorySamples(0.0f, 660.0f, 1.0f), std::numeric_limits<double>::infinity());
    EXPECT_EQ(filter.memorySamples(0.0f, 8000.0f, 0.93f), std::numeric_limits<double>::infinity());
    EXPECT_GT(filter.memorySamples(0.0f, 300.0f, 0.2f), filter.memorySamples(0.0f, 1200.0f, 0.2f));
    EXPECT_GT(filter.memorySamples(0.0f, 1200.0f, 0.6f), filter.memorySamples(0.0f, 1200.0f, 0.2f));
    // The modulation counts in units of six octaves, as in the filter's own cutoff.
    const double octaveDown = filter.memorySamples(0.0f, 600.0f, 0.2f);
    EXPECT_NEAR(filter.memorySamples(-1.0f / 6.0f, 1200.0f, 0.2f), octaveDown, 1.0e-5 * octaveDown);
}

// An oscillator that drives the feedback into its saturation most of the time makes the filter
// forget its start faster than its resonance alone would let it: the memory counted for such a
// steady input is shorter, and the restarted filter still comes as close to the running one. A
// quiet oscillator, one above half the cutoff, or one that another source may cancel, earns
// nothing.
TEST_P(LadderAtEngineRate, AFilterDrivenIntoItsSaturationByOneOscillatorForgetsWithinItsShorterMemory)
{
    struct Setting
    {
        float cutoff, resonance, drive;
        int waveform;
        float frequency, level, subLevel; // VCO and its sub oscillator (a sine an octave down)
        bool shortened; // the oscillator's two cycles are shorter than the filter's own memory
    };
    const Setting settings[] = {
        { 700.0f, 0.85f, 0.45f, 1, 110.0f, 1.0f, 0.3f, true },   // a resonant saw bass
        { 900.0f, 0.25f, 0.65f, 0, 55.0f, 1.0f, 0.25f, false },  // a low triangle, strongly driven
        { 2400.0f, 0.75f, 0.3f, 0, 330.0f, 0.9f, 0.2f, true },   // a resonant triangle
        { 1400.0f, 0.4f, 0.35f, 0, 150.0f, 1.0f, 0.3f, false },  // a triangle, moderately driven
    };
    for (const auto& setting : settings)
    {
        std::vector<float> input(samples(0.5));
        Vco vco;
        vco.prepare(rate());
        vco.waveform = setting.waveform;
        vco.baseFrequency = setting.frequency;
        for (auto& x : input)
        {
            bool wrapped = false;
            float fraction = 0.0f;
            const float o = vco.process(0.0f, 0.0f, false, false, 0.0f, wrapped, fraction);
            x = setting.subLevel * vco.subOutput + o * setting.level;
        }

        const LadderFilter running = preparedFilter(rate(), setting.cutoff, setting.resonance, setting.drive);
        const LadderFilter::SteadyInput steady { std::max(setting.level, setting.subLevel), setting.frequency };
        const float inputPeak = talvo::test::peak(input);
        const double linear =
            running.memorySamples(0.0f, setting.cutoff, setting.resonance, setting.drive, inputPeak);
        const double memory =
            running.memorySamples(0.0f, setting.cutoff, setting.resonance, setting.drive, inputPeak, steady);
        const float distance = largestDistanceAfter(running, input, static_cast<std::size_t>(std::ceil(memory)), 397);
        if (setting.shortened)
            EXPECT_LT(memory, 0.9 * linear) << setting.cutoff;
        else
            EXPECT_EQ(memory, linear) << setting.cutoff;
        EXPECT_LT(distance, withinReach(setting.drive, inputPeak)) << "cutoff " << setting.cutoff;

        const LadderFilter::SteadyInput quiet { 0.05f, setting.frequency }, high { 1.0f, 0.6f * setting.cutoff },
            none { 0.0f, setting.frequency };
        for (const auto other : { quiet, high, none })
            EXPECT_EQ(running.memorySamples(0.0f, setting.cutoff, setting.resonance, setting.drive, inputPeak, other),
                      linear);
    }
}
