// Cost of repainting the whole editor window with the framework's software renderer, at 1x
// and 2x: the window with its child components, and the editor's own drawing alone. Into an
// image of the kind the framework makes for the window; the first paint at a scale, which
// fills the editor's cache of its static drawing, is not timed. Compare builds side by side
// with bench/compare.sh (for example against the commit before the cache).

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

    juce::ScopedJuceInitialiser_GUI framework;
    talvo::TalvoAudioProcessor processor;
    talvo::ui::TalvoEditor editor(processor);

    juce::Image image(editor.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt(1200.0f * scale),
                      juce::roundToInt(750.0f * scale), true, juce::SoftwareImageType());
    const auto paintOnce = [&]
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (part == Part::wholeWindow)
            editor.paintEntireComponent(g, true);
        else
            editor.paint(g);
    };
    paintOnce();

    for (auto _ : state)
    {
        paintOnce();
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
}

void editorRepaintWholeWindow(benchmark::State& state)
{
    repaint(state, Part::wholeWindow);
}

void editorRepaintOwnDrawing(benchmark::State& state)
{
    repaint(state, Part::editorOnly);
}

} // namespace

BENCHMARK(editorRepaintWholeWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(editorRepaintOwnDrawing)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
