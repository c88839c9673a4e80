// The fast tanh and tan change the sound by less than anyone can hear: every factory preset
// and the benchmark's busy patch, rendered by the real processor for 30 seconds with the
// sequencer running and with notes across the keyboard, differ from the same engine with the
// C library's functions by less than -110 dBFS at every output sample. (A self-oscillating
// filter keeps its phase for as long as it rings, so a small error could grow over a long
// render: the last seconds matter as much as the first.)

#include <gtest/gtest.h>

#include "bench/BusyPatch.h"
#include "tests/support/Render.h"
#include "tests/support/Signal.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"

#include <cmath>
#include <string>

namespace
{

using namespace talvo::test;

constexpr double rate = 48000.0;
constexpr long length = 30 * 48000;
const float limit = std::pow(10.0f, -110.0f / 20.0f); // -110 dBFS

// Patch 0..19: the factory presets; 20: the busy patch.
constexpr int busyPatch = 20;

StereoRender renderPatch(int patch, bool libraryMath)
{
    talvo::TalvoAudioProcessor processor;
    ScopedFlushDenormals flush;
    FakePlayHead head;
    head.playing = true;
    if (patch == busyPatch)
    {
        talvo::bench::applyBusyPatch(processor);
        head.bpm = talvo::bench::busyPatchBpm;
    }
    else
    {
        talvo::presets::PresetManager manager(processor.apvts, processor.morphState);
        manager.loadPreset(patch);
    }

    processor.engine.useLibraryMath = libraryMath;
    processor.setPlayConfigDetails(0, 2, rate, 256);
    processor.prepareToPlay(rate, 256);

    // Notes low and high, soft and hard, besides whatever the sequencer plays.
    std::vector<TimedMessage> notes;
    const int pitches[] = { 36, 60, 84, 48, 72 };
    for (int i = 0; i < 5; ++i)
        notes.push_back({ 3000 + i * 18000L, juce::MidiMessage::noteOn(1, pitches[i], (juce::uint8)(40 + 20 * i)) });
    return render(processor, length, notes, fixedBlocks(256), &head);
}

class ApproximateMathRender : public ::testing::TestWithParam<int>
{
};

TEST_P(ApproximateMathRender, DiffersFromTheLibraryFunctionsByLessThanMinus110dBFS)
{
    const auto fast = renderPatch(GetParam(), false);
    const auto exact = renderPatch(GetParam(), true);

    // A silent render would compare nothing.
    ASSERT_GT(std::max(peak(exact.left), peak(exact.right)), 0.01f);
    ASSERT_TRUE(allFinite(fast.left) && allFinite(fast.right));

    float worst = 0.0f;
    long worstAt = 0;
    for (std::size_t i = 0; i < exact.left.size(); ++i)
    {
        const float difference = std::max(std::abs(fast.left[i] - exact.left[i]), std::abs(fast.right[i] - exact.right[i]));
        if (difference > worst)
        {
            worst = difference;
            worstAt = (long)i;
        }
    }
    RecordProperty("peak_difference_dBFS", std::to_string(20.0 * std::log10(std::max(worst, 1.0e-30f))));
    EXPECT_LT(worst, limit) << "peak difference " << 20.0 * std::log10(std::max(worst, 1.0e-30f)) << " dBFS at sample "
                            << worstAt;
}

INSTANTIATE_TEST_SUITE_P(EveryFactoryPresetAndTheBusyPatch, ApproximateMathRender, ::testing::Range(0, busyPatch + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == busyPatch ? std::string("BusyPatch")
                                                            : "Preset" + std::to_string(param.param);
                         });

} // namespace
