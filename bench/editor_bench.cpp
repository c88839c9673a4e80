// Cost of repainting the whole editor window with the framework's software renderer, at 1x
// and 2x: the window with its child components, and the editor's own drawing alone. Each
// runs with the static layer copied from its cache (as the editor paints) and drawn
// directly (as it painted before the cache), side by side in one run, since on a shared
// machine only the ratios are stable.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/PluginProcessor.h"
#include "ui/TalvoEditor.h"

namespace
{

enum class Part
{
    wholeWindow,
    editorOnly
};

void repaint(benchmark::State& state, Part part)
{
    const auto scale = static_cast<float>(state.range(0));
    const bool cached = state.range(1) != 0;

    juce::ScopedJuceInitialiser_GUI framework;
    talvo::TalvoAudioProcessor processor;
    talvo::ui::TalvoEditor editor(processor);
    editor.cacheStaticLayer = cached;

    juce::Image image(juce::Image::ARGB, juce::roundToInt(1200.0f * scale), juce::roundToInt(750.0f * scale), true,
                      juce::SoftwareImageType());
    const auto paintOnce = [&]
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (part == Part::wholeWindow)
            editor.paintEntireComponent(g, true);
        else
            editor.paint(g);
    };
    paintOnce(); // the cache is drawn on the first paint at a scale

    for (auto _ : state)
    {
        paintOnce();
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
    state.SetLabel(juce::String(scale, 0).toStdString() + "x, " + (cached ? "cached" : "direct"));
}

void repaintWholeWindow(benchmark::State& state)
{
    repaint(state, Part::wholeWindow);
}

void repaintEditorOnly(benchmark::State& state)
{
    repaint(state, Part::editorOnly);
}

} // namespace

BENCHMARK(repaintWholeWindow)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(repaintEditorOnly)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
