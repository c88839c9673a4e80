// Rendering speed of the whole instrument with a busy patch: the sequencer at 1/32 and
// 174 bpm in random order with swing, saw and square with hard sync and FM, the sub
// square, noise, high resonance and drive, all four modulation slots, stereo output.
// Each run renders 60 seconds of audio; the counters give the real-time factor (seconds of
// audio per second of computing on one core) and the cost of one host sample.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "plugin/PluginProcessor.h"

namespace
{

class Transport : public juce::AudioPlayHead
{
public:
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(174.0);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
};

void set(talvo::TalvoAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void busyPatch(talvo::TalvoAudioProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "seq_rate", 5 }, { "seq_dir", 3 }, { "seq_swing", 0.4f },
        { "vco1_wave", 1 }, { "vco2_wave", 2 }, { "vco_hard_sync", 1 }, { "vco_fm_amt", 0.4f },
        { "sub_shape", 1 }, { "mix_vco2", 0.6f }, { "mix_sub", 0.5f }, { "mix_noise", 0.3f },
        { "vcf_reso", 0.85f }, { "vcf_drive", 0.8f }, { "vco1_eg_amt", 0.2f },
        { "mod1_src", 1 }, { "mod1_dst", 2 }, { "mod1_amt", 0.5f },   // VCF EG -> VCO 2 Freq
        { "mod2_src", 5 }, { "mod2_dst", 6 }, { "mod2_amt", 0.2f },   // Noise -> VCF Cutoff
        { "mod3_src", 8 }, { "mod3_dst", 14 }, { "mod3_amt", -0.5f }, // Trigger -> Pan
        { "mod4_src", 7 }, { "mod4_dst", 10 }, { "mod4_amt", 0.3f },  // Seq Velocity -> VCF EG Decay
    };
    for (const auto& [id, value] : values)
        set(p, id, value);
    for (int step = 1; step <= 8; ++step)
    {
        set(p, ("seq_pitch_" + std::to_string(step)).c_str(), 0.1f * (float)(step % 5) - 0.2f);
        set(p, ("seq_pan_" + std::to_string(step)).c_str(), step % 2 == 0 ? 0.6f : -0.6f);
    }
}

void renderBusyPatch(benchmark::State& state)
{
    const double sampleRate = (double)state.range(0);
    const int blockSize = (int)state.range(1);
    const int totalSamples = (int)(60.0 * sampleRate);

    juce::ScopedJuceInitialiser_GUI framework;
    talvo::TalvoAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    busyPatch(processor);
    Transport transport;
    processor.setPlayHead(&transport);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int done = 0; done < totalSamples; done += blockSize)
        {
            processor.processBlock(buffer, midi);
            transport.ppq += blockSize * 174.0 / (60.0 * sampleRate);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    processor.setPlayHead(nullptr);

    const double seconds = 60.0 * (double)state.iterations();
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    // Elapsed seconds divided by (host samples / 1e9): nanoseconds per host sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter(sampleRate * seconds * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(renderBusyPatch)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 64 })
    ->Args({ 48000, 512 })
    ->Args({ 96000, 64 })
    ->Args({ 96000, 512 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
