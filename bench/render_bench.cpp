// Rendering speed of the whole instrument, on one core:
//  - renderBusyPatch: the busy patch (bench/BusyPatch.h) at 174 bpm with the transport
//    running, stereo output;
//  - renderIdle: the default patch with no note and the transport stopped, what an idle
//    instance in a host's project costs;
//  - renderIdleResonant: the same with a resonance of 0.9, whose filter keeps its past longer
//    than the engine catches up with: an idle instance whose silent voice is rendered;
//  - renderIdleRinging: the same with the resonance at 1, whose filter can ring on by itself
//    and takes the C library's tanh.
// Each run renders 60 seconds of audio; the counters give the real-time factor (seconds of
// audio per second of computing on one core) and the cost of one host sample.
// bench/compare.sh builds this same program against an earlier commit and runs both.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "bench/BusyPatch.h"
#include "bench/Transport.h"
#include "plugin/PluginProcessor.h"

namespace
{

using talvo::bench::Transport;

enum class Patch
{
    busy,
    idle,
    idleResonant,
    idleRinging,
};

void render(benchmark::State& state, Patch patch)
{
    const double sampleRate = (double)state.range(0);
    const int blockSize = (int)state.range(1);
    const int totalSamples = (int)(60.0 * sampleRate);

    juce::ScopedJuceInitialiser_GUI framework;
    talvo::TalvoAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    Transport transport;
    if (patch == Patch::idleResonant || patch == Patch::idleRinging)
    {
        auto* resonance = processor.apvts.getParameter("vcf_reso");
        resonance->setValueNotifyingHost(resonance->convertTo0to1(patch == Patch::idleRinging ? 1.0f : 0.9f));
    }
    if (patch == Patch::busy)
    {
        talvo::bench::applyBusyPatch(processor);
        transport.bpm = talvo::bench::busyPatchBpm;
        transport.playing = true;
    }
    processor.setPlayHead(&transport);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int done = 0; done < totalSamples; done += blockSize)
        {
            processor.processBlock(buffer, midi);
            if (transport.playing)
                transport.ppq += blockSize * transport.bpm / (60.0 * sampleRate);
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

void renderBusyPatch(benchmark::State& state) { render(state, Patch::busy); }
void renderIdle(benchmark::State& state) { render(state, Patch::idle); }
void renderIdleResonant(benchmark::State& state) { render(state, Patch::idleResonant); }
void renderIdleRinging(benchmark::State& state) { render(state, Patch::idleRinging); }

} // namespace

BENCHMARK(renderBusyPatch)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 64 })
    ->Args({ 48000, 512 })
    ->Args({ 96000, 64 })
    ->Args({ 96000, 512 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(renderIdle)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 64 })
    ->Args({ 48000, 512 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(renderIdleResonant)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 64 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(renderIdleRinging)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 64 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
