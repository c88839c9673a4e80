// The voice's decimator against the framework's own oversampler with the same two FIR stages:
// bit for bit the same output for any signal cut into any blocks, silence and its skip
// included, and the same 24-sample delay.

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "engine/Decimator.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

constexpr int maxBlock = 512;

// The framework's four-times oversampler with half-band equiripple FIR stages at maximum
// quality, used for its down path only.
class FrameworkDecimator
{
public:
    FrameworkDecimator() : oversampler(1, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false)
    {
        oversampler.initProcessing(maxBlock);
    }

    void process(const float* input, float* output, int hostSamples)
    {
        juce::AudioBuffer<float> host(1, hostSamples);
        host.clear();
        juce::dsp::AudioBlock<float> block(host);
        auto up = oversampler.processSamplesUp(block);
        std::memcpy(up.getChannelPointer(0), input, sizeof(float) * static_cast<size_t>(4 * hostSamples));
        oversampler.processSamplesDown(block);
        std::memcpy(output, host.getReadPointer(0), sizeof(float) * static_cast<size_t>(hostSamples));
    }

private:
    juce::dsp::Oversampling<float> oversampler;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Decimator, GivesTheFrameworksOutputBitForBitWhateverTheBlocksAndTheSilences)
{
    Decimator decimator;
    decimator.prepare(maxBlock);
    FrameworkDecimator framework;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int blockSizes[] = { 1, 7, 64, 3, 512, 2, 100, 33, 256, 1, 511, 9 };

    // Stretches of loud noise, tiny values, exact silence (long enough to empty both stages),
    // negative zeros and single clicks after silence.
    enum Content { noise, tiny, silence, negativeZeros, clickAfterSilence };
    const Content contents[] = { noise, silence, silence, clickAfterSilence, silence, tiny, negativeZeros,
                                 silence, noise, silence, clickAfterSilence, noise };

    for (int round = 0; round < 3; ++round)
    {
        for (std::size_t b = 0; b < std::size(blockSizes); ++b)
        {
            const int n = blockSizes[(b + static_cast<std::size_t>(round)) % std::size(blockSizes)];
            std::vector<float> input(static_cast<size_t>(4 * n), 0.0f);
            switch (contents[b])
            {
            case noise:
                for (auto& x : input)
                    x = unit(random);
                break;
            case tiny:
                for (auto& x : input)
                    x = 1.0e-30f * unit(random);
                break;
            case negativeZeros:
                for (auto& x : input)
                    x = -0.0f;
                break;
            case clickAfterSilence:
                input.back() = 1.0f;
                break;
            case silence:
                break;
            }

            std::vector<float> ours(static_cast<size_t>(n)), theirs(static_cast<size_t>(n));
            decimator.process(input.data(), ours.data(), n);
            framework.process(input.data(), theirs.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(ours[(size_t)i], theirs[(size_t)i]))
                    << "round " << round << ", block " << b << ", sample " << i << ": " << ours[(size_t)i]
                    << " instead of " << theirs[(size_t)i];
        }
    }
}

TEST(Decimator, DelaysAnImpulseBy24HostSamplesPassesDCAndResetForgetsEverything)
{
    Decimator decimator;
    decimator.prepare(256);

    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<float> input(4 * 256, 0.0f), output(256, 1.0f);
        input[0] = 1.0f;
        decimator.process(input.data(), output.data(), 256);

        int peakAt = 0;
        for (int i = 1; i < 256; ++i)
            if (std::abs(output[(size_t)i]) > std::abs(output[(size_t)peakAt]))
                peakAt = i;
        EXPECT_EQ(peakAt, 24);

        // Then a constant: the output settles on the same level (a low-pass passes DC).
        std::fill(input.begin(), input.end(), 0.5f);
        decimator.process(input.data(), output.data(), 256);
        EXPECT_NEAR(output.back(), 0.5f, 1.0e-4f);
        decimator.reset();
    }
}

} // namespace
