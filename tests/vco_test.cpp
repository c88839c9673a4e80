#include "engine/Vco.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int triangle = 0;
constexpr int saw = 1;
constexpr int square = 2;
constexpr int sine = 3;

// The oscillator runs at four times the host rate.
const std::vector<double> engineRates = {4.0 * 44100.0, 4.0 * 48000.0};

Vco preparedVco(double rate, int waveform, float frequency)
{
    Vco vco;
    vco.prepare(rate);
    vco.waveform = waveform;
    vco.baseFrequency = frequency;
    return vco;
}

// One free-running sample: no FM, no sync.
float step(Vco& vco, float pitch = 0.0f, float fmHz = 0.0f)
{
    bool wrapped = false;
    float fraction = 0.0f;
    return vco.process(pitch, fmHz, false, false, 0.0f, wrapped, fraction);
}

std::vector<float> render(Vco& vco, std::size_t n, float pitch = 0.0f)
{
    std::vector<float> out(n);
    for (auto& s : out)
        s = step(vco, pitch);
    return out;
}

// In-place radix-2 FFT; the length must be a power of two.
void fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / (double)len;
        const std::complex<double> wLen(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto a = x[i + k];
                const auto b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                w *= wLen;
            }
        }
    }
}

// Power per bin of a Blackman-Harris windowed signal (92 dB side lobes, so leakage from the
// harmonics does not hide the aliases).
std::vector<double> powerSpectrum(const std::vector<float>& signal)
{
    const std::size_t n = signal.size();
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double p = 2.0 * M_PI * (double)i / (double)n;
        const double window =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2.0 * p) - 0.01168 * std::cos(3.0 * p);
        x[i] = window * (double)signal[i];
    }
    fft(x);
    std::vector<double> power(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i)
        power[i] = std::norm(x[i]);
    return power;
}

// What the folded energy is measured against: the fundamental alone, or every harmonic below
// 20 kHz (for a wave whose fundamental is not its strongest partial, such as a synced one).
enum class FoldedReference
{
    fundamental,
    harmonics
};

// Energy below 20 kHz that is neither DC nor a harmonic of f0 (that is, folded back from
// above half the rate), in dB relative to the reference.
double foldedEnergyDb(const std::vector<float>& signal, double f0, double rate,
                      FoldedReference reference = FoldedReference::fundamental)
{
    const auto power = powerSpectrum(signal);
    const double binHz = rate / (double)signal.size();
    const double halfWidth = 8.0; // bins around each harmonic: the window's main lobe and more
    double harmonics = 0.0, folded = 0.0;
    for (std::size_t bin = 0; (double)bin * binHz < 20000.0; ++bin)
    {
        const double hz = (double)bin * binHz;
        const double harmonic = std::round(hz / f0);
        const bool nearHarmonic = std::abs(hz - harmonic * f0) <= halfWidth * binHz;
        const bool counted = reference == FoldedReference::fundamental ? harmonic == 1.0 : harmonic >= 1.0;
        if (nearHarmonic && counted)
            harmonics += power[bin];
        else if (!nearHarmonic)
            folded += power[bin];
    }
    return 10.0 * std::log10(folded / harmonics);
}

class VcoAtEngineRate : public ::testing::TestWithParam<double>
{
protected:
    talvo::test::ScopedFlushDenormals flushDenormals;
    double rate() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(FourTimesHostRate, VcoAtEngineRate, ::testing::ValuesIn(engineRates),
                         [](const auto& rateInfo) { return std::to_string((int)rateInfo.param) + "Hz"; });

} // namespace

TEST(VcoWaveforms, RenderTheirKnownValuesAtStepsCornersAndMidpoints)
{
    struct Case
    {
        const char* what;
        int waveform;
        float t, dt, expected;
    };
    const Case cases[] = {
        {"saw at phase 0: the midpoint of its step", saw, 0.0f, 0.01f, 0.0f},
        {"saw one increment before its step", saw, 0.99f, 0.01f, 0.98f},
        {"saw one increment after its step", saw, 0.01f, 0.01f, -0.98f},
        {"saw at a quarter cycle", saw, 0.25f, 0.01f, -0.5f},
        {"saw with a zero increment (raised to 1e-6)", saw, 0.0f, 0.0f, 0.0f},
        {"square at phase 0: the midpoint of its rising step", square, 0.0f, 0.01f, 0.0f},
        {"square in its first half", square, 0.25f, 0.01f, 1.0f},
        {"square at its falling step", square, 0.5f, 0.01f, 0.0f},
        {"square in its second half", square, 0.75f, 0.01f, -1.0f},
        {"square one step below half a cycle (t + 0.5 rounds to 1)", square, 0.49999997f, 0.001f, 0.0f},
        {"triangle at a quarter cycle", triangle, 0.25f, 0.01f, 0.0f},
        {"triangle at its rounded peak", triangle, 0.5f, 0.01f, 1.0f - 0.08f * 0.16666667f},
        {"triangle at its rounded trough", triangle, 0.0f, 0.01f, -1.0f + 0.08f * 0.16666667f},
        {"waveform 7 renders the triangle", 7, 0.5f, 0.01f, 1.0f - 0.08f * 0.16666667f},
        {"sine at a quarter cycle", sine, 0.25f, 0.01f, 1.0f},
        {"sine at half a cycle", sine, 0.5f, 0.01f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Vco::renderWave(c.waveform, c.t, c.dt), c.expected, 2.0e-6f) << c.what;
}

TEST(VcoWaveforms, CorrectionPolynomialsHaveTheirKnownValues)
{
    EXPECT_FLOAT_EQ(polyBlep(0.0f, 0.01f), -1.0f);
    EXPECT_NEAR(polyBlep(0.005f, 0.01f), -0.25f, 1.0e-5f);
    EXPECT_NEAR(polyBlep(0.995f, 0.01f), 0.25f, 1.0e-5f);
    EXPECT_EQ(polyBlep(0.5f, 0.01f), 0.0f);

    EXPECT_EQ(polyBlamp(0.0f), 0.16666667f);
    EXPECT_FLOAT_EQ(polyBlamp(-0.5f), 0.125f / 6.0f);
    EXPECT_FLOAT_EQ(polyBlamp(0.5f), 0.125f / 6.0f);
    EXPECT_NEAR(polyBlamp(-1.0f), 0.0f, 1.0e-7f);
    EXPECT_EQ(polyBlamp(1.0f), 0.0f);
    EXPECT_EQ(polyBlamp(-1.5f), 0.0f);
}

TEST_P(VcoAtEngineRate, PitchIsExponentialInSemitonesWithFmAddedInHertz)
{
    struct Case
    {
        float pitch, fmHz, expectedHz;
    };
    const Case cases[] = {{0.0f, 0.0f, 110.0f},     {12.0f, 0.0f, 220.0f},  {-48.0f, 0.0f, 6.875f},
                          {7.0f, 0.0f, 164.81378f}, {0.0f, 100.0f, 210.0f}, {12.0f, -20.0f, 200.0f}};
    for (const auto& c : cases)
    {
        Vco vco = preparedVco(rate(), sine, 110.0f);
        step(vco, c.pitch, c.fmHz);
        EXPECT_NEAR(vco.phase, c.expectedHz / rate(), 1.0e-6 * c.expectedHz / rate())
            << "pitch " << c.pitch << " fm " << c.fmHz;

        Vco listened = preparedVco(rate(), sine, 110.0f);
        std::vector<float> out(static_cast<std::size_t>(rate())); // one second
        for (auto& s : out)
            s = step(listened, c.pitch, c.fmHz);
        EXPECT_NEAR(talvo::test::pitchByZeroCrossings(out, rate()), c.expectedHz, 0.001 * c.expectedHz)
            << "pitch " << c.pitch << " fm " << c.fmHz;
    }
}

TEST_P(VcoAtEngineRate, FrequencyIsHeldWithinItsLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float baseHz, fmHz, expectedIncrement;
    };
    const Case cases[] = {
        {"FM driving the frequency negative gives the 1e-6 floor", 110.0f, -1.0e6f, 0.000001f},
        {"a frequency far below 0.192 Hz gives the 1e-6 floor", 0.001f, 0.0f, 0.000001f},
        {"a frequency above 0.45 x rate is held there", 1.0e7f, 0.0f, 0.45f},
        {"FM far above 0.45 x rate is held there", 110.0f, 1.0e9f, 0.45f},
        {"a NaN frequency falls to the floor", nan, 0.0f, 0.000001f},
        {"a NaN FM input falls to the floor", 110.0f, nan, 0.000001f},
    };
    for (const auto& c : cases)
    {
        Vco vco = preparedVco(rate(), saw, c.baseHz);
        vco.phase = 0.25f;
        step(vco, 0.0f, c.fmHz);
        EXPECT_NEAR(vco.phase - 0.25f, c.expectedIncrement, 1.0e-6f * c.expectedIncrement + 3.0e-8f) << c.what;

        // The oscillator keeps running normally once the input is sound again.
        const auto after = render(vco, 1000);
        EXPECT_TRUE(talvo::test::allFinite(after)) << c.what;
    }
}

TEST_P(VcoAtEngineRate, ReportsItsWrapAndTheFractionOfTheSampleSinceIt)
{
    Vco vco = preparedVco(rate(), saw, static_cast<float>(0.01 * rate())); // increment 0.01
    vco.phase = 0.995f;
    bool wrapped = false;
    float fraction = -1.0f;
    vco.process(0.0f, 0.0f, false, false, 0.0f, wrapped, fraction);
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(fraction, 0.5f, 1.0e-4f);
    EXPECT_NEAR(vco.phase, 0.005f, 1.0e-6f);
    EXPECT_FALSE(vco.flipFlop);

    vco.process(0.0f, 0.0f, false, false, 0.0f, wrapped, fraction);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_FALSE(vco.flipFlop);
}

TEST_P(VcoAtEngineRate, HardSyncAtExactlyTwiceTheMastersFrequencyChangesNothing)
{
    // A slave at exactly twice the master's frequency is back at phase 0 whenever the master
    // wraps, so a reset that lands where the master wraps leaves its wave as it was. The
    // synced slave is compared with the same oscillator running free; over a few thousand
    // samples the two float phases drift apart by rounding alone, which the saw's and the
    // square's steps turn into differences of up to about 0.01.
    struct Case
    {
        int waveform;
        float tolerance;
    };
    const Case cases[] = {{sine, 1.0e-3f}, {triangle, 1.0e-3f}, {saw, 0.05f}, {square, 0.05f}};
    for (const float masterHz : {440.0f, 1234.5f})
        for (const auto& c : cases)
        {
            Vco master = preparedVco(rate(), saw, masterHz);
            Vco synced = preparedVco(rate(), c.waveform, 2.0f * masterHz);
            Vco freeRunning = preparedVco(rate(), c.waveform, 2.0f * masterHz);
            float largest = 0.0f;
            for (int i = 0; i < 4000; ++i)
            {
                bool masterWrapped = false, wrapped = false;
                float masterFraction = 0.0f, fraction = 0.0f;
                master.process(0.0f, 0.0f, false, false, 0.0f, masterWrapped, masterFraction);
                const float s = synced.process(0.0f, 0.0f, true, masterWrapped, masterFraction, wrapped, fraction);
                largest = std::max(largest, std::abs(s - step(freeRunning)));
            }
            EXPECT_LT(largest, c.tolerance) << "waveform " << c.waveform << ", master " << masterHz << " Hz";
        }
}

TEST_P(VcoAtEngineRate, HardSyncedWavesFoldLittleEnergyBelow20kHz)
{
    // A slave synced to a master repeats with the master's period: everything below 20 kHz
    // off the master's harmonics is folded back from above half the rate, here measured
    // against the harmonics below 20 kHz. A reset placed a sample early with its correction
    // on the wrong side folds about -30 to -45 dB.
    const float masterHz = 1234.5f, slaveHz = 3210.7f;
    const std::size_t n = 65536;
    for (const int waveform : {triangle, saw, square, sine})
    {
        Vco master = preparedVco(rate(), saw, masterHz);
        Vco slave = preparedVco(rate(), waveform, slaveHz);
        std::vector<float> out;
        for (std::size_t i = 0; i < n + 1000; ++i)
        {
            bool masterWrapped = false, wrapped = false;
            float masterFraction = 0.0f, fraction = 0.0f;
            master.process(0.0f, 0.0f, false, false, 0.0f, masterWrapped, masterFraction);
            const float s = slave.process(0.0f, 0.0f, true, masterWrapped, masterFraction, wrapped, fraction);
            if (i >= 1000) // past the first, unsettled cycles
                out.push_back(s);
        }
        EXPECT_LT(foldedEnergyDb(out, masterHz, rate(), FoldedReference::harmonics), -60.0) << "waveform " << waveform;
    }
}

TEST_P(VcoAtEngineRate, HardSyncNeedsBothTheSwitchAndTheMastersWrap)
{
    for (const bool enabled : {false, true})
    {
        const bool masterWrapped = !enabled;
        Vco synced = preparedVco(rate(), saw, 440.0f);
        Vco freeRunning = preparedVco(rate(), saw, 440.0f);
        for (int i = 0; i < 1000; ++i)
        {
            bool wrapped = false;
            float fraction = 0.0f;
            const float s = synced.process(0.0f, 0.0f, enabled, masterWrapped, 0.5f, wrapped, fraction);
            ASSERT_EQ(s, step(freeRunning)) << "sample " << i;
        }
    }
}

TEST_P(VcoAtEngineRate, BandLimitedSawSpreadsItsStepOverTwoSamples)
{
    // With an increment of exactly 1/64 the steps fall on samples: the largest jump is the
    // corrected step, 2 - 2 dt - 1. A naive saw jumps 2 - 2 dt; a correction of the wrong sign
    // makes it 3 - 2 dt.
    Vco aligned = preparedVco(rate(), saw, static_cast<float>(rate() / 64.0));
    EXPECT_NEAR(talvo::test::largestJump(render(aligned, 2000)), 1.0f - 2.0f / 64.0f, 1.0e-5f);

    // Whatever the alignment, the corrected step never exceeds 1.5 - 2 dt.
    for (const float hz : {55.0f, 440.0f, 1234.5f, 3000.0f})
    {
        Vco vco = preparedVco(rate(), saw, hz);
        const auto out = render(vco, static_cast<std::size_t>(rate() / 10.0));
        EXPECT_LT(talvo::test::largestJump(out), 1.5f) << hz << " Hz";
        EXPECT_LE(talvo::test::peak(out), 1.0f) << hz << " Hz";
    }
}

TEST_P(VcoAtEngineRate, BandLimitedSawFoldsFarLessEnergyBelow20kHzThanANaiveSaw)
{
    const float hz = 2937.0f;
    const std::size_t n = 65536;
    Vco vco = preparedVco(rate(), saw, hz);
    render(vco, 1000); // past the first, unsettled cycles
    const auto blep = render(vco, n);

    std::vector<float> naive(n);
    double t = 0.0;
    for (auto& s : naive)
    {
        s = static_cast<float>(2.0 * t - 1.0);
        t += hz / rate();
        t -= std::floor(t);
    }

    const double bandLimitedDb = foldedEnergyDb(blep, hz, rate());
    const double naiveDb = foldedEnergyDb(naive, hz, rate());
    EXPECT_LT(bandLimitedDb, -35.0);
    EXPECT_LT(bandLimitedDb, naiveDb - 12.0) << "naive " << naiveDb << " dB";
}

TEST_P(VcoAtEngineRate, SubSineRunsOneOctaveBelowTheOscillator)
{
    Vco vco = preparedVco(rate(), saw, 220.0f);
    std::vector<float> sub(static_cast<std::size_t>(rate()));
    for (auto& s : sub)
    {
        step(vco);
        s = vco.subOutput;
    }
    EXPECT_NEAR(talvo::test::pitchByZeroCrossings(sub, rate()), 110.0, 0.1);
    EXPECT_NEAR(talvo::test::peak(sub), 1.0f, 1.0e-3f);
}

TEST_P(VcoAtEngineRate, SubSquareIsHighInTheFirstCycleAfterAResetAndLowInTheSecond)
{
    Vco vco = preparedVco(rate(), saw, 1000.0f);
    vco.subShape = 1;
    const auto period = static_cast<int>(rate() / 1000.0);
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        vco.reset();
        for (int i = 0; i < 2 * period; ++i)
        {
            step(vco);
            // Away from the two edges, where the band-limiting rounds the step.
            if (i > 2 && i < period - 2)
            {
                ASSERT_EQ(vco.subOutput, 1.0f) << "sample " << i;
            }
            else if (i > period + 2 && i < 2 * period - 2)
            {
                ASSERT_EQ(vco.subOutput, -1.0f) << "sample " << i;
            }
        }
    }
}

TEST(VcoSquare, SquareAndSubSquareStayWithinOneAroundTheirFallingSteps)
{
    // Every phase within 2^-9 below half a cycle: near 0.5 the phase shifted by half a cycle
    // rounds up to 1.0, which must still read as "just before the step".
    for (float t = 0.5f - 1.0f / 256.0f; t < 0.5f; t = std::nextafter(t, 1.0f))
    {
        const float value = Vco::renderWave(square, t, 0.001f);
        ASSERT_LE(std::abs(value), 1.0f) << "t = " << t;
    }

    // The sub's falling step comes at the oscillator's wrap, while the flip-flop is set.
    Vco vco;
    vco.prepare(4.0 * 48000.0);
    vco.subShape = 1;
    for (float phase = 1.0f - 1.0f / 256.0f; phase < 1.0f; phase = std::nextafter(phase, 2.0f))
    {
        vco.phase = phase;
        vco.updateSub(0.001f);
        ASSERT_LE(std::abs(vco.subOutput), 1.0f) << "phase = " << phase;
    }
}

TEST(VcoSquare, NoSampleOfASquareOrSubSquareSpikesInASweepFrom5To5000Hz)
{
    // 2000 log-spaced frequencies, one second each at 4 x 48 kHz: the sweep that used to hit
    // the rounding of the shifted phase several times.
    talvo::test::ScopedFlushDenormals flushDenormals;
    const double rate = 4.0 * 48000.0;
    int spikes = 0;
    for (int k = 0; k < 2000; ++k)
    {
        const double hz = 5.0 * std::pow(1000.0, k / 1999.0);
        Vco vco = preparedVco(rate, square, static_cast<float>(hz));
        vco.subShape = 1;
        float loudest = 0.0f;
        for (int i = 0; i < static_cast<int>(rate); ++i)
            loudest = std::max({loudest, std::abs(step(vco)), std::abs(vco.subOutput)});
        if (loudest > 1.0f)
        {
            ++spikes;
            ADD_FAILURE() << hz << " Hz reaches " << loudest;
        }
    }
    EXPECT_EQ(spikes, 0);
}

TEST_P(VcoAtEngineRate, ResetRestartsTheCycleAndKeepsTheSettings)
{
    Vco vco = preparedVco(rate(), triangle, 330.0f);
    vco.subShape = 1;
    render(vco, 777);
    bool wrapped = false;
    float fraction = 0.0f;
    vco.process(0.0f, 0.0f, true, true, 0.3f, wrapped, fraction); // leaves a sync residual
    vco.reset();

    EXPECT_EQ(vco.phase, 0.0f);
    EXPECT_EQ(vco.syncResidual, 0.0f);
    EXPECT_EQ(vco.subOutput, 0.0f);
    EXPECT_TRUE(vco.flipFlop);
    EXPECT_EQ(vco.waveform, triangle);
    EXPECT_EQ(vco.baseFrequency, 330.0f);
    EXPECT_EQ(vco.subShape, 1);
    EXPECT_EQ(vco.sampleRate, rate());

    Vco fresh = preparedVco(rate(), triangle, 330.0f);
    fresh.subShape = 1;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(step(vco), step(fresh)) << "sample " << i;
        ASSERT_EQ(vco.subOutput, fresh.subOutput) << "sample " << i;
    }
}
