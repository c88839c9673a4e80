#include "engine/Decimator.h"

#include "engine/FloatLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int group = 8; // outputs convolved side by side
constexpr std::size_t vectorsPerGroup = group / float_lanes::width;
static_assert(group % float_lanes::width == 0);

int roundedUpToGroups(int count) { return (count + group - 1) / group * group; }
} // namespace

void Decimator::Stage::design(float transitionWidth, float stopbandDecibels, int maxOutputs)
{
    const auto filter =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transitionWidth, stopbandDecibels);
    const float* coefficients = filter->getRawCoefficients();
    const int length = static_cast<int>(filter->getFilterOrder()) + 1; // 4n + 3
    const int n = (length - 3) / 4;
    jassert(length == 4 * n + 3);

    taps.clear();
    for (int k = 0; k <= 2 * n; k += 2)
        taps.push_back(coefficients[k]);
    centre = coefficients[2 * n + 1];
    span = 2 * n + 1;
    delay = n + 1;

    // Whole groups may read up to a group past the block; those lanes are thrown away.
    const int padded = roundedUpToGroups(std::max(maxOutputs, 1));
    evens.assign(static_cast<std::size_t>(span + padded), 0.0f);
    odds.assign(static_cast<std::size_t>(delay + padded), 0.0f);
    out.assign(static_cast<std::size_t>(padded), 0.0f);
}

void Decimator::Stage::reset()
{
    std::fill(evens.begin(), evens.end(), 0.0f);
    std::fill(odds.begin(), odds.end(), 0.0f);
}

bool Decimator::Stage::historyIsZero() const
{
    return allZero(evens.data(), static_cast<std::size_t>(span)) && allZero(odds.data(), static_cast<std::size_t>(delay));
}

void Decimator::Stage::process(const float* input, float* output, int outputs)
{
    float* const e = evens.data();
    float* const o = odds.data();
    for (int i = 0; i < outputs; ++i)
    {
        e[span + i] = input[2 * i];
        o[delay + i] = input[2 * i + 1];
    }

    // Output i is, in the framework's order, the sum over the outer taps m of
    // (even sample i - span + m + even sample i - m) x tap m, then the odd sample that left
    // the delay times the centre tap. In the arrays, even sample i - span + m is e[i + m] and
    // even sample i - m is e[i + span - m]; the delayed odd sample is o[i].
    const int numTaps = static_cast<int>(taps.size());
    const float* const t = taps.data();
    float* const y = out.data();
    using namespace float_lanes;
    const Lanes centreTap = broadcast(centre);
    for (int first = 0; first < outputs; first += group)
    {
        // The group's outputs, a vector of lanes at a time: a tap takes a few vector
        // operations rather than a shuffle per output.
        Lanes sum[vectorsPerGroup] = {};
        for (int m = 0; m < numTaps; ++m)
        {
            const float* older = e + first + m;
            const float* newer = e + first + span - m;
            const Lanes tap = broadcast(t[m]);
            for (std::size_t v = 0; v < vectorsPerGroup; ++v)
                sum[v] += (load(older + v * width) + load(newer + v * width)) * tap;
        }
        for (std::size_t v = 0; v < vectorsPerGroup; ++v)
            store(y + first + v * width, sum[v] + load(o + first + v * width) * centreTap);
    }
    std::copy(y, y + outputs, output);

    // The newest samples become the history of the next block.
    std::memmove(e, e + outputs, static_cast<std::size_t>(span) * sizeof(float));
    std::memmove(o, o + outputs, static_cast<std::size_t>(delay) * sizeof(float));
}

bool Decimator::allZero(const float* samples, std::size_t count)
{
    // +0 and -0 alike: every bit but the sign is clear.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t b = 0;
        std::memcpy(&b, samples + i, sizeof b);
        bits |= b;
    }
    return (bits & 0x7fffffffu) == 0;
}

void Decimator::prepare(int maxHostSamples)
{
    // The framework's maximum-quality FIR stages: the first, at four times the host rate,
    // with a transition width of 0.12 and 65 dB of stopband rejection; the second, at twice
    // the host rate, with 0.06 and 75 dB.
    const int hostSamples = std::max(maxHostSamples, 1);
    fourToTwo.design(0.12f, -65.0f, 2 * hostSamples);
    twoToOne.design(0.06f, -75.0f, hostSamples);
    middle.assign(static_cast<std::size_t>(2 * hostSamples), 0.0f);
}

void Decimator::reset()
{
    fourToTwo.reset();
    twoToOne.reset();
}

void Decimator::process(const float* input, float* output, int hostSamples)
{
    // Silence in and nothing left of earlier samples: the framework's filters would give
    // exactly +0 at every output, and their state would stay zero.
    if (allZero(input, static_cast<std::size_t>(4 * hostSamples)) && fourToTwo.historyIsZero()
        && twoToOne.historyIsZero())
    {
        std::fill(output, output + hostSamples, 0.0f);
        return;
    }
    fourToTwo.process(input, middle.data(), 2 * hostSamples);
    twoToOne.process(middle.data(), output, hostSamples);
}
