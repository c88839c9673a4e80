// The fast tanh and tan change the sound by less than anyone can hear: every factory preset
// whose filter cannot ring on by itself, and the benchmark's busy patch, rendered by the real
// processor for 30 seconds with the sequencer running and with notes across the keyboard,
// differ from the same engine with the C library's functions by less than -110 dBFS at every
// output sample.
//
// A filter that oscillates by itself keeps the phase of its ringing for as long as it rings:
// the phase is free, so any difference in the nonlinearity, however small, moves it a little
// further with every cycle, and no approximation stays within a fixed distance sample by sample
// over a long render. Such a filter is judged by what is heard: over 30 seconds its ringing
// keeps its frequency within 0.01 cent and its level within 0.05 dB of the library's, and the
// first second after a fresh start is within -110 dBFS sample by sample.

#include <gtest/gtest.h>

#include "bench/BusyPatch.h"
#include "tests/support/Render.h"
#include "tests/support/Signal.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"

#include <cmath>
#include <functional>
#include <string>

namespace
{

using namespace talvo::test;

constexpr double rate = 48000.0;
constexpr long length = 30 * 48000;
const float limit = std::pow(10.0f, -110.0f / 20.0f); // -110 dBFS

// Patch 0..19: the factory presets; 20: the busy patch.
constexpr int busyPatch = 20;
// The factory presets whose filter can ring on by itself: Self Osc Sine (its resonance at 1) and
// Ghost Snare (the step velocity raises its resonance beyond the point of oscillation).
constexpr int selfOscSine = 7, ghostSnare = 19;

StereoRender renderPatch(const std::function<void(talvo::TalvoAudioProcessor&, FakePlayHead&)>& patch,
                         bool libraryMath, long samples = length)
{
    talvo::TalvoAudioProcessor processor;
    ScopedFlushDenormals flush;
    FakePlayHead head;
    head.playing = true;
    patch(processor, head);

    processor.engine.useLibraryMath = libraryMath;
    processor.setPlayConfigDetails(0, 2, rate, 256);
    processor.prepareToPlay(rate, 256);

    // Notes low and high, soft and hard, besides whatever the sequencer plays.
    std::vector<TimedMessage> notes;
    const int pitches[] = { 36, 60, 84, 48, 72 };
    for (int i = 0; i < 5; ++i)
        notes.push_back({ 3000 + i * 18000L, juce::MidiMessage::noteOn(1, pitches[i], (juce::uint8)(40 + 20 * i)) });
    return render(processor, samples, notes, fixedBlocks(256), &head);
}

void loadPatch(int patch, talvo::TalvoAudioProcessor& processor, FakePlayHead& head)
{
    if (patch == busyPatch)
    {
        talvo::bench::applyBusyPatch(processor);
        head.bpm = talvo::bench::busyPatchBpm;
        return;
    }
    talvo::presets::PresetManager manager(processor.apvts, processor.morphState);
    manager.loadPreset(patch);
}

struct Distance
{
    float largest = 0.0f; // the largest difference of either channel
    long at = 0;          // where

    double dbfs() const { return 20.0 * std::log10(std::max(largest, 1.0e-30f)); }
};

Distance distance(const StereoRender& a, const StereoRender& b, long samples)
{
    Distance d;
    for (long i = 0; i < samples; ++i)
    {
        const auto n = (std::size_t)i;
        const float difference = std::max(std::abs(a.left[n] - b.left[n]), std::abs(a.right[n] - b.right[n]));
        if (difference > d.largest)
        {
            d.largest = difference;
            d.at = i;
        }
    }
    return d;
}

class ApproximateMathRender : public ::testing::TestWithParam<int>
{
};

TEST_P(ApproximateMathRender, DiffersFromTheLibraryFunctionsByLessThanMinus110dBFS)
{
    const auto patch = [p = GetParam()](talvo::TalvoAudioProcessor& processor, FakePlayHead& head) {
        loadPatch(p, processor, head);
    };
    const auto fast = renderPatch(patch, false);
    const auto exact = renderPatch(patch, true);

    // A silent render would compare nothing.
    ASSERT_GT(std::max(peak(exact.left), peak(exact.right)), 0.01f);
    ASSERT_TRUE(allFinite(fast.left) && allFinite(fast.right));

    const auto d = distance(fast, exact, length);
    RecordProperty("peak_difference_dBFS", std::to_string(d.dbfs()));
    EXPECT_LT(d.largest, limit) << "peak difference " << d.dbfs() << " dBFS at sample " << d.at;
}

std::vector<int> patchesThatCannotRing()
{
    std::vector<int> patches;
    for (int p = 0; p <= busyPatch; ++p)
        if (p != selfOscSine && p != ghostSnare)
            patches.push_back(p);
    return patches;
}

INSTANTIATE_TEST_SUITE_P(EveryFactoryPresetWhoseFilterCannotRingAndTheBusyPatch, ApproximateMathRender,
                         ::testing::ValuesIn(patchesThatCannotRing()), [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == busyPatch ? std::string("BusyPatch")
                                                            : "Preset" + std::to_string(param.param);
                         });

// ---------------------------------------------------------------------------------------------
// Filters that ring on by themselves.

// How far b lags behind a around sample `at`, in samples (a fraction from the peak of their
// cross-correlation over a window, within +-maxLag), and b's level against a's in dB.
struct Alignment
{
    double lag = 0.0;
    double levelDb = 0.0;
};

Alignment align(const std::vector<float>& a, const std::vector<float>& b, long at, long window)
{
    constexpr int maxLag = 8;
    double correlation[2 * maxLag + 1] = {};
    for (int lag = -maxLag; lag <= maxLag; ++lag)
        for (long i = at; i < at + window; ++i)
            correlation[lag + maxLag] += (double)a[(std::size_t)i] * (double)b[(std::size_t)(i + lag)];
    int best = 1;
    for (int i = 1; i < 2 * maxLag; ++i)
        if (correlation[i] > correlation[best])
            best = i;
    // The parabola through the peak and its neighbours.
    const double left = correlation[best - 1], middle = correlation[best], right = correlation[best + 1];
    const double offset = 0.5 * (left - right) / (left - 2.0 * middle + right);
    Alignment result;
    result.lag = (best - maxLag) + offset;
    result.levelDb = 20.0 * std::log10(rms(b.data() + at, (std::size_t)window) / rms(a.data() + at, (std::size_t)window));
    return result;
}

struct RingingCase
{
    const char* name;
    std::function<void(talvo::TalvoAudioProcessor&, FakePlayHead&)> patch;
};

class RingingFilterRender : public ::testing::TestWithParam<RingingCase>
{
};

// A drift of the ringing's frequency by a fraction r delays it by r x t after a time t: 0.01 cent
// (a fraction of 5.8e-6) is 8.3 samples after 30 s at 48 kHz.
TEST_P(RingingFilterRender, KeepsTheLibraryFunctionsPitchAndLevelAndTheirFirstSecond)
{
    const auto& c = GetParam();
    const auto fast = renderPatch(c.patch, false);
    const auto exact = renderPatch(c.patch, true);
    ASSERT_GT(std::max(peak(exact.left), peak(exact.right)), 0.01f);
    ASSERT_TRUE(allFinite(fast.left) && allFinite(fast.right));

    const auto firstSecond = distance(fast, exact, (long)rate);
    EXPECT_LT(firstSecond.largest, limit) << "in the first second: " << firstSecond.dbfs() << " dBFS at sample "
                                          << firstSecond.at;

    // The lag of the fast rendering behind the library's, over windows of 0.25 s where the
    // library's is heard: a drift of the frequency by a fraction r makes it grow by r x t.
    constexpr long window = 12000;
    std::vector<double> times, lags;
    double largestLevel = 0.0;
    for (long at = 16; at + window + 16 < length; at += window)
    {
        if (rms(exact.left.data() + at, (std::size_t)window) < 1.0e-3)
            continue;
        const auto alignment = align(exact.left, fast.left, at, window);
        times.push_back((double)(at + window / 2) / rate);
        lags.push_back(alignment.lag);
        largestLevel = std::max(largestLevel, std::abs(alignment.levelDb));
        EXPECT_LT(std::abs(alignment.levelDb), 0.05) << "at " << times.back() << " s";
    }
    ASSERT_GT(times.size(), 20u) << "the ringing is heard too rarely to judge";

    // The drift: the slope of the lag over time (least squares), in samples per sample.
    const double n = (double)times.size();
    double meanTime = 0.0, meanLag = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        meanTime += times[i] / n;
        meanLag += lags[i] / n;
    }
    double covariance = 0.0, variance = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        covariance += (times[i] - meanTime) * (lags[i] - meanLag);
        variance += (times[i] - meanTime) * (times[i] - meanTime);
    }
    const double drift = std::abs(covariance / variance) / rate;
    const double driftCents = 1200.0 * std::log2(1.0 + drift);
    EXPECT_LT(driftCents, 0.01);
    RecordProperty("first_second_difference_dBFS", std::to_string(firstSecond.dbfs()));
    RecordProperty("drift_cents", std::to_string(driftCents));
    RecordProperty("largest_level_difference_dB", std::to_string(largestLevel));
}

// The default patch at full resonance, its amplifier held open by "VCA CV" (from the MIDI
// velocity, 1 before any note) and its cutoff held (no envelope amount): a ringing heard all the
// time, at a low, a middle and a high cutoff. (A cutoff that moves takes the fast tan, whose
// error shifts the phase of a ringing a little while it moves: the sweeps of the presets'
// envelopes stay within the bounds here.)
std::function<void(talvo::TalvoAudioProcessor&, FakePlayHead&)> heldRinging(float cutoff, float drive)
{
    return [cutoff, drive](talvo::TalvoAudioProcessor& processor, FakePlayHead&) {
        setReal(processor, "vcf_reso", 1.0f);
        setReal(processor, "vcf_cutoff", cutoff);
        setReal(processor, "vcf_drive", drive);
        setReal(processor, "vcf_eg_amt", 0.0f);
        setReal(processor, "mod1_src", 9.0f); // MIDI Velocity
        setReal(processor, "mod1_dst", 8.0f); // VCA CV
        setReal(processor, "mod1_amt", 0.5f);
    };
}

INSTANTIATE_TEST_SUITE_P(
    PresetsAndHeldRinging, RingingFilterRender,
    ::testing::Values(
        RingingCase { "SelfOscSine",
                      [](talvo::TalvoAudioProcessor& p, FakePlayHead& h) { loadPatch(selfOscSine, p, h); } },
        RingingCase { "GhostSnare",
                      [](talvo::TalvoAudioProcessor& p, FakePlayHead& h) { loadPatch(ghostSnare, p, h); } },
        RingingCase { "HeldAt150Hz", heldRinging(150.0f, 0.0f) },
        RingingCase { "HeldAt1200HzDriven", heldRinging(1200.0f, 0.6f) },
        RingingCase { "HeldAt6000Hz", heldRinging(6000.0f, 0.25f) }),
    [](const ::testing::TestParamInfo<RingingCase>& param) { return std::string(param.param.name); });

} // namespace
