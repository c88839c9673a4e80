// What restoring a saved state and saving the next one costs, for a real state and for the
// largest documents the instrument accepts (at its size, element and attribute bounds), and
// what refusing the documents beyond the bounds costs. A host calls both on its message thread,
// so every accepted document has to restore and save in well under 0.1 s.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "plugin/PluginProcessor.h"
#include "plugin/SafeXml.h"
#include "tests/support/StateChunk.h"

#include <string>

namespace
{

using talvo::test::chunkAround;

std::string realStateText()
{
    talvo::TalvoAudioProcessor processor;
    processor.morphState.captureA();
    processor.morphState.captureB();
    processor.apvts.state.setProperty("presetName", "Kick", nullptr);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return std::string(static_cast<const char*>(chunk.getData()) + 8, chunk.getSize() - 9);
}

// `count` attributes whose names no document had before, so the framework has to take each
// name into its pool of identifiers, as it would for a document never seen.
std::string freshAttributes(int count)
{
    static int generation = 0;
    const auto prefix = " g" + std::to_string(++generation) + "_";
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text;
}

enum Document
{
    realState,
    mostAttributes,
    mostElements,
    largest,
    refusedAttributes,
    refusedNesting,
};

// The real state with additions; the ones that are to be accepted stay within the bounds.
std::string document(Document kind, const std::string& real)
{
    const auto rootEnd = real.find('>', real.find("<PARAMETERS"));
    const auto closing = real.rfind("</PARAMETERS>");
    const auto withRootAttributes = [&](const std::string& attributes)
    { return real.substr(0, rootEnd) + attributes + real.substr(rootEnd); };
    const auto withChildren = [&](const std::string& children)
    { return real.substr(0, closing) + children + real.substr(closing); };

    switch (kind)
    {
        case realState: return real;
        case mostAttributes: // about 3,700 attributes, 512 on each added element
        {
            std::string children;
            for (int e = 0; e < 6; ++e)
                children += "<EXTRA" + freshAttributes(talvo::xml::maxAttributesPerElement) + "/>";
            auto text = withRootAttributes(freshAttributes(400));
            const auto at = text.rfind("</PARAMETERS>");
            return text.substr(0, at) + children + text.substr(at);
        }
        case mostElements:
        {
            std::string children;
            for (int e = 0; e < talvo::xml::maxElements - 80; ++e)
                children += "<E a=\"1\"/>";
            return withChildren(children);
        }
        case largest:
            return withRootAttributes(" pad=\"" + std::string((size_t)talvo::xml::maxDocumentBytes - real.size() - 16, 'x') + "\"");
        case refusedAttributes: // 49,000 attributes, 0.5 MB
            return withRootAttributes(freshAttributes(49000));
        case refusedNesting: // 30,000 levels, 0.2 MB
        {
            std::string nest;
            for (int i = 0; i < 30000; ++i)
                nest += "<a>";
            for (int i = 0; i < 30000; ++i)
                nest += "</a>";
            return withChildren(nest);
        }
    }
    return real;
}

const char* const names[] = { "real state (7 KB)", "3,700 new attributes", "1,024 elements", "256 KiB",
                              "refused: 49,000 attributes", "refused: 30,000 levels" };

void restoreThenSave(benchmark::State& state)
{
    const auto kind = (Document)state.range(0);
    talvo::TalvoAudioProcessor processor;
    const auto real = realStateText();
    {
        const auto text = document(kind, real);
        const bool accepted = talvo::xml::parseUtf8Document(text.data(), text.size()) != nullptr;
        if (accepted != (kind < refusedAttributes))
        {
            state.SkipWithError(accepted ? "the document was accepted" : "the document was refused");
            return;
        }
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto chunk = chunkAround(document(kind, real)); // new attribute names every time
        state.ResumeTiming();

        processor.setStateInformation(chunk.data(), (int)chunk.size());
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        benchmark::DoNotOptimize(saved.getData());
    }
    state.SetLabel(names[kind]);
}

} // namespace

BENCHMARK(restoreThenSave)->DenseRange(realState, refusedNesting)->Unit(benchmark::kMillisecond);
