// Offline renders of the real processor, with its real parameter tree, checked for what a
// listener would notice: silence, onset, level, finiteness, timing of sequencer hits, and
// that the result does not depend on how the host cuts the audio into blocks.

#include <gtest/gtest.h>

#include "tests/support/Render.h"
#include "tests/support/Signal.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace talvo::test;

constexpr double rate = 48000.0;

class EngineRender : public ::testing::Test
{
protected:
    talvo::TalvoAudioProcessor processor;
    ScopedFlushDenormals flush;

    void prepare(int maximumBlock = 512, double sampleRate = rate)
    {
        processor.setPlayConfigDetails(0, 2, sampleRate, maximumBlock);
        processor.prepareToPlay(sampleRate, maximumBlock);
    }

    static juce::MidiMessage noteOn(int note, int velocity = 127)
    {
        return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
    }

    // Short envelopes so each hit has died away before the next step.
    void shortHits()
    {
        setReal(processor, "vca_eg_dec", 20.0f);
        setReal(processor, "vcf_eg_dec", 20.0f);
    }
};

TEST_F(EngineRender, IsExactlySilentWithoutNotesWhileTheTransportIsStopped)
{
    prepare();
    FakePlayHead head;
    const auto out = render(processor, 48000, {}, fixedBlocks(512), &head);
    EXPECT_EQ(peak(out.left), 0.0f);
    EXPECT_EQ(peak(out.right), 0.0f);
}

TEST_F(EngineRender, ANoteSoundsFromItsSampleOnAndDiesAway)
{
    prepare();
    const long x = 1000;
    const auto out = render(processor, 3 * 48000, { { x, noteOn(60) } }, fixedBlocks(512));

    ASSERT_TRUE(allFinite(out.left));
    ASSERT_TRUE(allFinite(out.right));
    for (long i = 0; i < x; ++i)
        ASSERT_EQ(out.left[(size_t)i], 0.0f) << i;

    const long onset = onsetIndex(out.left, 1.0e-4f);
    const long latency = (long)processor.getLatencySamples();
    const long attack = 48; // 1 ms
    EXPECT_GE(onset, x);
    EXPECT_LE(onset, x + latency + attack);

    const float loudest = peak(out.left);
    EXPECT_GT(loudest, 0.05f);
    EXPECT_LT(loudest, 1.5f);

    // The amplifier's 180 ms decay has long ended two seconds later.
    EXPECT_LT(rms(out.left.data() + 2 * 48000, 48000), 1.0e-4);
}

TEST_F(EngineRender, ANoteOnWithVelocityZeroSoundsNothing)
{
    prepare();
    const auto out = render(processor, 9600, { { 100, noteOn(60, 0) } }, fixedBlocks(512));
    EXPECT_EQ(peak(out.left), 0.0f);
}

TEST_F(EngineRender, AllNotesOffAndAllSoundOffFadeTheVoiceWithinMilliseconds)
{
    for (int controller : { 120, 123 })
    {
        SCOPED_TRACE(controller);
        prepare();
        setReal(processor, "vca_eg_dec", 2000.0f);
        const long stopAt = 4800;
        const auto out = render(processor, 14400,
                                { { 0, noteOn(60) }, { stopAt, juce::MidiMessage::controllerEvent(5, controller, 0) } },
                                fixedBlocks(256));

        const float before = peak(out.left.data() + 2400, 2400);
        ASSERT_GT(before, 0.05f);
        // 5 ms of fade plus the decimator's delay: what is left is the DC blockers' settling
        // after the cut, more than 20 dB down and 60 dB down 40 ms later.
        const long fadedAt = stopAt + 240 + (long)processor.getLatencySamples() + 48;
        EXPECT_LT(peak(out.left.data() + fadedAt, 480), before * 0.1f);
        const long silentAt = fadedAt + 1920;
        EXPECT_LT(peak(out.left.data() + silentAt, (size_t)(14400 - silentAt)), before * 1.0e-3f);
    }
}

TEST_F(EngineRender, ExtremeSettingsStayFiniteAndBounded)
{
    prepare();
    setReal(processor, "vco1_wave", 2.0f);
    setReal(processor, "vco2_wave", 1.0f);
    setReal(processor, "mix_vco1", 1.0f);
    setReal(processor, "mix_vco2", 1.0f);
    setReal(processor, "mix_noise", 1.0f);
    setReal(processor, "mix_sub", 1.0f);
    setReal(processor, "vco_hard_sync", 1.0f);
    setReal(processor, "vco_fm_amt", 1.0f);
    setReal(processor, "vcf_reso", 1.0f);
    setReal(processor, "vcf_drive", 1.0f);
    setReal(processor, "vcf_cutoff", 20000.0f);
    setReal(processor, "out_gain", 12.0f);
    setReal(processor, "mod1_src", 4.0f); // VCO 2
    setReal(processor, "mod1_dst", 6.0f); // VCF Cutoff
    setReal(processor, "mod1_amt", 1.0f);
    setReal(processor, "mod2_src", 5.0f); // Noise
    setReal(processor, "mod2_dst", 8.0f); // VCA CV
    setReal(processor, "mod2_amt", 1.0f);

    std::vector<TimedMessage> notes;
    for (int k = 0; k < 12; ++k)
        notes.push_back({ k * 4000L, noteOn(k % 2 == 0 ? 127 : 0 + 20 + k * 8) });
    const auto out = render(processor, 48000, notes, fixedBlocks(333));
    ASSERT_TRUE(allFinite(out.left));
    ASSERT_TRUE(allFinite(out.right));
    // The output chain clips at full scale before the gain of at most +12 dB.
    EXPECT_LE(peak(out.left), 4.5f);
    EXPECT_LE(peak(out.right), 4.5f);
}

TEST_F(EngineRender, TheLatencyIsTheSameWhateverTheHostsLargestBlock)
{
    std::vector<int> latencies;
    for (int maximumBlock : { 1, 16, 64, 512 })
    {
        prepare(maximumBlock);
        latencies.push_back(processor.getLatencySamples());
    }
    EXPECT_EQ(latencies, std::vector<int>(4, 24));
}

TEST_F(EngineRender, AMonoOutputReceivesTheVoiceWithoutPan)
{
    processor.setPlayConfigDetails(0, 1, rate, 512);
    processor.prepareToPlay(rate, 512);
    setReal(processor, "seq_pan_1", -1.0f);
    const auto mono = render(processor, 9600, { { 0, noteOn(60) } }, fixedBlocks(512), nullptr, 1);
    EXPECT_GT(peak(mono.left), 0.05f);

    // The same voice in stereo, hard left after the equal-power law, is the mono signal.
    talvo::TalvoAudioProcessor stereoProcessor;
    stereoProcessor.setPlayConfigDetails(0, 2, rate, 512);
    stereoProcessor.prepareToPlay(rate, 512);
    setReal(stereoProcessor, "seq_pan_1", -1.0f);
    const auto stereo = render(stereoProcessor, 9600, { { 0, noteOn(60) } }, fixedBlocks(512));
    // The note advanced the sequencer to step 2, whose pan is centred.
    for (size_t i = 0; i < mono.left.size(); i += 97)
        EXPECT_NEAR(stereo.left[i], mono.left[i] * std::cos(juce::MathConstants<float>::pi / 4.0f), 1.0e-6f);
}

TEST_F(EngineRender, HundredsOfNotesInOneBlockLeaveThePanWhereTheLastStepSays)
{
    // 601 note-ons in one block of 4096, each moving the sequencer one step on: the last
    // lands on step 2, panned to +0.9, after 600 changes that alternate between -0.9 and +0.9.
    // After the last change has glided home, the equal-power law gives right / left =
    // tan((0.9 + 1) pi / 4).
    prepare(4096);
    for (int step = 1; step <= 8; ++step)
        setReal(processor, ("seq_pan_" + std::to_string(step)).c_str(), step % 2 == 0 ? 0.9f : -0.9f);
    std::vector<TimedMessage> notes;
    for (long n = 0; n < 601; ++n)
        notes.push_back({ 6 * n, noteOn(60) });
    const auto out = render(processor, 3 * 4096, notes, fixedBlocks(4096));

    const std::vector<float> left(out.left.begin() + 4096, out.left.end());
    const std::vector<float> right(out.right.begin() + 4096, out.right.end());
    ASSERT_GT(rms(left), 1.0e-4);
    EXPECT_NEAR(rms(right) / rms(left), std::tan(1.9 * M_PI / 4.0), 0.01 * std::tan(1.9 * M_PI / 4.0));
}

// The sequencer's hits, found as onsets after silence.
std::vector<long> hits(const std::vector<float>& x, float threshold = 1.0e-3f, long quietGap = 1000)
{
    std::vector<long> found;
    long quiet = quietGap;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (std::abs(x[i]) > threshold)
        {
            if (quiet >= quietGap)
                found.push_back((long)i);
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return found;
}

TEST_F(EngineRender, SequencerStepsSoundAtTheirSamplesUnderAPlayingTransport)
{
    struct Case { float swing; int rateIndex; long stepLength; long oddDelay; };
    // 120 bpm at 48 kHz: a quarter note is 24000 samples.
    const Case cases[] = { { 0.0f, 3, 6000, 0 }, { 0.5f, 3, 6000, 1500 }, { 0.0f, 1, 12000, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "swing " << c.swing << " rate " << c.rateIndex);
        talvo::TalvoAudioProcessor p;
        p.setPlayConfigDetails(0, 2, rate, 512);
        p.prepareToPlay(rate, 512);
        setReal(p, "vca_eg_dec", 20.0f);
        setReal(p, "vcf_eg_dec", 20.0f);
        setReal(p, "seq_swing", c.swing);
        setReal(p, "seq_rate", (float)c.rateIndex);

        FakePlayHead head;
        head.playing = true;
        const auto out = render(p, 8 * c.stepLength, {}, fixedBlocks(480), &head);
        const auto found = hits(out.left);
        ASSERT_EQ(found.size(), 8u);
        const long latency = p.getLatencySamples();
        for (size_t k = 0; k < found.size(); ++k)
        {
            const long start = (long)k * c.stepLength + (k % 2 == 1 ? c.oddDelay : 0);
            EXPECT_GE(found[k], start) << k;
            EXPECT_LE(found[k], start + latency + 48) << k; // within the 1 ms attack
        }
    }
}

TEST_F(EngineRender, AMidiNoteHoldsTheSequencerOffForOneStep)
{
    prepare();
    shortHits();
    FakePlayHead head;
    head.playing = true;
    // Steps at 0, 6000, 12000, 18000; the note at 3000 suppresses the step at 6000.
    const auto out = render(processor, 24000, { { 3000, noteOn(60) } }, fixedBlocks(512), &head);
    const auto found = hits(out.left);
    const long latency = processor.getLatencySamples() + 48;
    ASSERT_EQ(found.size(), 4u);
    EXPECT_LE(found[0], latency);
    EXPECT_GE(found[1], 3000);
    EXPECT_LE(found[1], 3000 + latency);
    EXPECT_GE(found[2], 12000);
    EXPECT_LE(found[2], 12000 + latency);
    EXPECT_GE(found[3], 18000);
}

TEST_F(EngineRender, WithoutAPlayHeadNotesSoundAndTheSequencerStaysStill)
{
    prepare();
    shortHits();
    const auto out = render(processor, 24000, { { 100, noteOn(60) } }, fixedBlocks(512), nullptr);
    EXPECT_EQ(hits(out.left).size(), 1u);
}

TEST_F(EngineRender, OutputDoesNotDependOnHowTheHostCutsBlocks)
{
    auto renderWith = [](const std::function<int()>& blocks)
    {
        talvo::TalvoAudioProcessor p;
        p.setPlayConfigDetails(0, 2, rate, 256);
        p.prepareToPlay(rate, 256);
        setReal(p, "seq_swing", 0.3f);
        setReal(p, "seq_dir", 3.0f);
        setReal(p, "seq_rate", 5.0f);
        setReal(p, "seq_pitch_2", 0.5f);
        setReal(p, "seq_pan_3", -0.6f);
        setReal(p, "vco2_wave", 2.0f);
        setReal(p, "mix_vco2", 0.5f);
        setReal(p, "mix_noise", 0.2f);
        setReal(p, "vco_fm_amt", 0.3f);
        setReal(p, "mod1_src", 1.0f); // VCF EG -> VCO 2 Freq
        setReal(p, "mod1_dst", 2.0f);
        setReal(p, "mod1_amt", 0.5f);
        setReal(p, "mod2_src", 8.0f); // Trigger -> Pan
        setReal(p, "mod2_dst", 14.0f);
        setReal(p, "mod2_amt", -0.4f);

        FakePlayHead head;
        head.bpm = 137.0;
        head.playing = true;
        ScopedFlushDenormals flushHere;
        return render(p, 3 * 48000,
                      { { 700, noteOn(64) }, { 30001, noteOn(55, 90) }, { 30001, noteOn(70, 30) },
                        { 90000, juce::MidiMessage::controllerEvent(1, 123, 0) }, { 100000, noteOn(48) } },
                      blocks, &head);
    };

    const auto reference = renderWith(fixedBlocks(512));
    ASSERT_GT(peak(reference.left), 0.01f);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(1, 1500);
    const std::pair<const char*, std::function<int()>> variants[] = {
        { "64", fixedBlocks(64) },
        { "1000", fixedBlocks(1000) },
        // Far longer than the prepared maximum of 256: rendered in chunks of it.
        { "65536", fixedBlocks(65536) },
        // Blocks of one host sample: the voice is filtered before each block ends, so no
        // frame is filtered while the next one's oscillators run.
        { "1", fixedBlocks(1) },
        { "random", [&] { return size(random); } },
    };
    for (const auto& [name, blocks] : variants)
    {
        SCOPED_TRACE(name);
        const auto other = renderWith(blocks);
        const auto firstDifference = [](const std::vector<float>& a, const std::vector<float>& b)
        {
            const auto m = std::mismatch(a.begin(), a.end(), b.begin());
            return m.first == a.end() ? -1L : (long)(m.first - a.begin());
        };
        EXPECT_EQ(firstDifference(other.left, reference.left), -1L);
        EXPECT_EQ(firstDifference(other.right, reference.right), -1L);
    }
}

TEST_F(EngineRender, TheFirstNoteAfterAPrepareSoundsAsEveryLaterOne)
{
    // Settings away from the engine's own starting values (cutoff 1200 Hz, both oscillators at
    // 110 Hz, resonance 0.2 and so on), set before the host prepares, as a project load does.
    struct Setting
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        { "low cutoff, low pitch", { { "vcf_cutoff", 300.0f }, { "vco1_freq", 55.0f } } },
        { "high cutoff", { { "vcf_cutoff", 9000.0f }, { "vcf_eg_amt", 0.0f } } },
        { "high pitch, second oscillator", { { "vco1_freq", 880.0f }, { "vco2_freq", 1320.0f }, { "mix_vco2", 0.6f } } },
        { "resonance and drive", { { "vcf_reso", 0.85f }, { "vcf_drive", 0.9f } } },
        { "filter envelope", { { "vcf_eg_amt", -0.7f }, { "vcf_eg_atk", 30.0f }, { "vcf_eg_dec", 900.0f } } },
        { "pitch envelope", { { "vco1_eg_amt", 0.5f }, { "vco2_eg_amt", -0.4f }, { "mix_vco2", 0.5f } } },
        { "amplifier envelope", { { "vca_eg_atk", 8.0f }, { "vca_eg_dec", 60.0f }, { "vca_vel_depth", 0.2f } } },
        { "mixer, FM and output",
          { { "mix_vco1", 0.2f }, { "mix_sub", 0.8f }, { "mix_noise", 0.3f }, { "vco_fm_amt", 0.4f },
            { "out_gain", -9.0f }, { "out_width", 0.3f } } },
    };

    const long length = 12000; // 250 ms
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = std::make_unique<talvo::TalvoAudioProcessor>();
        for (const auto& setting : c.settings)
            setReal(*p, setting.id, setting.value);

        const std::vector<TimedMessage> note { { 0, noteOn(48, 110) } };
        p->setPlayConfigDetails(0, 2, rate, 512);
        p->prepareToPlay(rate, 512);
        const auto first = render(*p, length, note, fixedBlocks(512));
        ASSERT_TRUE(allFinite(first.left));
        ASSERT_GT(peak(first.left), 0.02f);

        // The same note once the processor has run and the host has reset it, and again after
        // the host prepares it anew (as it does when it restarts the audio).
        p->reset();
        const auto afterReset = render(*p, length, note, fixedBlocks(512));
        p->prepareToPlay(rate, 512);
        const auto afterPrepare = render(*p, length, note, fixedBlocks(512));

        const auto largestDifference = [](const StereoRender& a, const StereoRender& b)
        {
            float d = 0.0f;
            for (size_t i = 0; i < a.left.size(); ++i)
                d = std::max({ d, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i]) });
            return d;
        };
        EXPECT_EQ(largestDifference(first, afterReset), 0.0f) << "of a peak of " << peak(first.left);
        EXPECT_EQ(largestDifference(afterPrepare, afterReset), 0.0f);
    }
}

TEST_F(EngineRender, ANonFiniteValueFromTheHostDoesNotSilenceTheOutputForGood)
{
    prepare();
    // A value the parameter API would refuse, written where the engine reads it: the voice
    // turns NaN while it lasts.
    auto* depth = processor.apvts.getRawParameterValue("vca_vel_depth");
    depth->store(std::numeric_limits<float>::quiet_NaN());
    render(processor, 4800, { { 0, noteOn(60) } }, fixedBlocks(512));
    depth->store(1.0f);
    const auto after = render(processor, 48000, { { 24000, noteOn(60) } }, fixedBlocks(512));

    ASSERT_TRUE(allFinite(after.left.data() + 4800, after.left.size() - 4800));
    EXPECT_GT(peak(after.left.data() + 24000, 4800), 0.05f);
}

TEST_F(EngineRender, RendersSilenceWhenTheHostNeverPrepared)
{
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.setSample(0, 3, 0.7f);
    juce::MidiBuffer midi;
    midi.addEvent(noteOn(60), 0);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 0, 256), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, 256), 0.0f);

    processor.prepareToPlay(rate, 0); // a host that announces no block size
    buffer.setSample(1, 9, 0.7f);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 0, 256), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, 256), 0.0f);
}

} // namespace
