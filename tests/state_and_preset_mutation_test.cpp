// Saved states, preset files and controller-map texts as an attacker would hand them over:
// seeded mutations of real documents, and a table of pathological ones. Whatever arrives, the
// instrument does not crash and takes no value that is not a number, an input it refuses
// changes nothing, and the next saved state reads back whole.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/StateChunk.h"
#include "plugin/SavedState.h"
#include "plugin/Settings.h"
#include "ui/presets/PresetManager.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using talvo::TalvoAudioProcessor;

// Expected number of parameters. expectWhole compares the count of distinct known PARAM ids in a
// saved state against it, so adding or removing a parameter means changing this value.
constexpr int parameterCount = 75;

std::string toStd(const juce::String& text) { return text.toStdString(); }

using talvo::test::chunkAround;

// Returns the processor's state as the framework's binary chunk. The tests compare these blocks
// byte for byte to tell whether a refused input changed anything.
juce::MemoryBlock save(TalvoAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

// Hands the bytes over from a heap block of exactly their size, so a read past the end is
// caught; tells whether the state was taken.
bool restore(TalvoAudioProcessor& processor, const std::string& bytes)
{
    // The spare byte keeps the allocation non-empty when the input is empty. Only bytes.size() is
    // passed on, so that byte is never part of the input.
    std::unique_ptr<char[]> data(new char[bytes.size() + 1]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    const bool taken = talvo::restoreSavedState(processor.apvts, processor.morphState, data.get(), (int)bytes.size());
    // Flushes any pending asynchronous update of the morph state now, so the checks that follow
    // see the restored snapshots.
    processor.morphState.handleUpdateNowIfNeeded();
    return taken;
}

juce::File userPresetFolder()
{
    // The folder importPreset writes into. The tests empty it after an import that is taken and
    // check that it stays empty after one that is refused.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Brevindor/TALVO/Presets");
}

// What must hold after any input: every parameter and snapshot value is a number in range, and
// the next saved state, read by the framework's own reader, holds one PARAM element with a
// finite value for each of the 75 parameters.
void expectWhole(TalvoAudioProcessor& processor, const std::string& what)
{
    // getValue is the normalised value, so every parameter must lie between 0 and 1 whatever
    // document was read.
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        ASSERT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << what << ": " << parameter->getName(100);
    }
    for (const auto& id : processor.morphState.getTargetIds())
    {
        ASSERT_TRUE(std::isfinite(processor.apvts.getRawParameterValue(id)->load())) << what << ": " << id;
        ASSERT_TRUE(std::isfinite(processor.morphState.getA(id)) && std::isfinite(processor.morphState.getB(id)))
            << what << ": " << id;
    }
    ASSERT_TRUE(std::isfinite(processor.morphState.amount)) << what;

    // The round trip goes through the framework's getXmlFromBinary rather than the plugin's own
    // reader, so a state the plugin writes but the framework cannot parse fails here.
    const auto chunk = save(processor);
    const auto document = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize());
    ASSERT_NE(document, nullptr) << what;
    std::map<juce::String, int> params;
    for (auto* param : document->getChildIterator())
    {
        if (param->getTagName() != "PARAM") // letter case counts: "param" is another element
            continue;
        const auto id = param->getStringAttribute("id");
        // Elements whose ids name no parameter are skipped and do not count toward the 75.
        if (processor.apvts.getParameter(id) == nullptr)
            continue;
        // Counting per id catches duplicates. If one parameter were written twice, its count would
        // be 2 and fail below even though the map would still hold 75 ids.
        ++params[id];
        ASSERT_TRUE(std::isfinite(param->getDoubleAttribute("value"))) << what << ": " << id;
    }
    ASSERT_EQ((int)params.size(), parameterCount) << what;
    for (const auto& [id, count] : params)
        ASSERT_EQ(count, 1) << what << ": " << id;
}

// A processor whose state differs from a fresh one: snapshots captured, amount 0.4, a preset
// name, switches and choices away from their defaults.
void makeDistinctive(TalvoAudioProcessor& processor)
{
    // Sets a parameter in its own units. convertTo0to1 maps a value such as 200 Hz of cutoff to
    // the normalised value the setter takes.
    const auto set = [&](const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    set("vcf_cutoff", 200.0f);
    set("out_gain", -12.0f);
    // A holds cutoff 200 and gain -12. B, captured after the next three changes, holds cutoff 2000
    // with vcf_mode 1 and seq_run 0 at the same gain, so the two snapshots differ.
    processor.morphState.captureA();
    set("vcf_cutoff", 2000.0f);
    set("vcf_mode", 1.0f);
    set("seq_run", 0.0f);
    processor.morphState.captureB();
    set("morph", 0.4f);
    // Applies the update the morph change may have queued, so the base chunk saved from this
    // processor already contains it.
    processor.morphState.handleUpdateNowIfNeeded();
    // The preset name is a property of the state tree, so it is part of the saved chunk. A restore
    // that dropped it would no longer match the state saved before.
    processor.apvts.state.setProperty("presetName", "Kick", nullptr);
}

// Every mutation comes from one seeded generator. The same seed and the same order of calls
// reproduce a failing index exactly.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : random(seed) {}

    // Returns a uniform value in 0 to n-1, or 0 when n is 0 or 1. Callers pass size()+1 to choose
    // any position including the end, and an empty text never yields an invalid range.
    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random); }

    // One to three mutations of the kinds an attacker tries.
    std::string mutate(std::string text)
    {
        // Counts down from 1 + below(3), which gives one to three rounds, each working on the
        // previous round's result.
        for (int n = 1 + below(3); --n >= 0;)
            text = mutateOnce(std::move(text));
        return text;
    }

    // One to three mutations of a controller map text: bit flips, a cut, tokens and pieces
    // of tokens inserted, a token repeated.
    std::string mutateMap(std::string text)
    {
        // Separators, out-of-range and overflowing numbers, an id in the wrong letter case, a bad
        // controller, non-ASCII bytes and a tab.
        static const char* const pieces[] = { ";", ":", ";;", "-1", "128", "127", "99999999999999999999", " 12",
                                              "+5", "VCF_RESO", "nothing", "x:vcf_reso", ":", "74:vcf_cutoff",
                                              "\xc3\xa9", "0:morph", "\t" };
        for (int n = 1 + below(3); --n >= 0;)
        {
            switch (below(4))
            {
                case 0: text = flipBits(std::move(text)); break;
                // Cuts to a random length from 0 up to the full size. The full size leaves the
                // text unchanged.
                case 1: text.resize((size_t)below((int)text.size() + 1)); break;
                case 2: text.insert((size_t)below((int)text.size() + 1), pieces[below((int)std::size(pieces))]); break;
                default:
                {
                    // Finds the last ';' at or before a random position, or starts from 0 if there
                    // is none. The copy runs up to the next ';', so "1:a;7:b;9:c" with rfind
                    // landing at index 3 copies ";7:b".
                    const auto start = text.rfind(';', (size_t)below((int)text.size() + 1));
                    const auto from = start == std::string::npos ? 0 : start;
                    const auto end = text.find(';', from + 1);
                    text.insert((size_t)below((int)text.size() + 1), text.substr(from, end == std::string::npos ? std::string::npos : end - from));
                }
            }
        }
        return text;
    }

    // Flipped bits or a cut anywhere in a chunk, header included.
    std::string damageBytes(std::string bytes)
    {
        // Acts on the raw chunk, header included, unlike mutate, whose text chunkAround frames
        // again afterwards. Half the time it flips bits, otherwise it cuts.
        if (below(2) == 0)
            return flipBits(std::move(bytes));
        bytes.resize((size_t)below((int)bytes.size() + 1));
        return bytes;
    }

private:
    // The only source of randomness. Every method advances it, so adding or reordering a call
    // changes every later mutation for the same seed.
    std::mt19937 random;

    std::string flipBits(std::string text)
    {
        if (text.empty())
            return text;
        // Makes 1 to 8 flips, each an XOR of one random bit in one random byte. The same bit may
        // be hit twice and cancel out.
        for (int n = 1 + below(8); --n >= 0;)
            text[(size_t)below((int)text.size())] ^= (char)(1 << below(8));
        return text;
    }

    // The position of a random '<' that starts an element, or the text's length.
    size_t elementStart(const std::string& text)
    {
        std::vector<size_t> starts;
        // Closing tags ('</') and processing instructions ('<?') are skipped. A '<' in the last
        // position is never chosen, because i+1 must still be inside the text.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?')
                starts.push_back(i);
        // With no element start, the text's length comes back, so insertions land at the end and
        // case 3 finds no '>' and returns the text unchanged.
        return starts.empty() ? text.size() : starts[(size_t)below((int)starts.size())];
    }

    std::string mutateOnce(std::string text)
    {
        static const char* const snippets[] = {
            "<", ">", "/>", "</PARAM>", "&", "&#0;", "&#x110000;", "&bogus", "\"", "'", "=", "<!--", "<![CDATA[x",
            "<?pi", "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]>", "\xc3", "\xff\xfe", "" /* a zero byte */,
            " id=\"out_gain\"", " value=\"nan\"", "<MORPH_SNAPSHOTS hasA=\"1\" hasB=\"1\" a_vcf_cutoff=\"nan\" morph=\"inf\"/>",
            "<PARAM id=\"seq_run\" value=\"0.5\"/>", "<PARAM id=\"nothing\" value=\"3\"/>", "text", "\xe3\x81\x82",
        };
        static const char* const numbers[] = { "nan", "-nan", "inf", "-inf", "1e300", "-1e300", "1e-45", "", "0x1p3",
                                                "  7", "9e9", "-0", "1.5", "0.71", "loud" };
        static const char* const ids[] = { "out_gain", "vcf_cutoff", "morph", "seq_run", "vco_hard_sync", "mod1_dst" };

        // Nine choices are drawn evenly, and both 7 and 8 fall to the default. Replacing a value
        // is therefore twice as likely as any other kind of mutation.
        switch (below(9))
        {
            case 0:
                return flipBits(std::move(text));
            case 1:
                text.resize((size_t)below((int)text.size() + 1));
                return text;
            case 2: // insertion
            {
                const auto& snippet = snippets[below((int)std::size(snippets))];
                // The first character is zero only for the empty literal. std::string(snippet)
                // would insert nothing there, so a one-character string holding '\0' is built
                // instead.
                const std::string inserted = snippet[0] == 0 ? std::string(1, '\0') : std::string(snippet);
                return text.insert((size_t)below((int)text.size() + 1), inserted);
            }
            case 3: // a duplicated element
            {
                const auto start = elementStart(text);
                const auto end = text.find('>', start);
                if (end == std::string::npos)
                    return text;
                const auto element = text.substr(start, end - start + 1);
                // A second, independent elementStart call chooses where the copy goes, so it can
                // land before any element, at another depth.
                return text.insert(elementStart(text), element);
            }
            case 4: // deep nesting
            {
                static const int depths[] = { 9, 64, 5000, 30000 };
                // At depth 30000 the nest is 90,000 characters of openings plus 120,000 of
                // closings, 210,000 in all, inserted before a random element.
                const int depth = depths[below((int)std::size(depths))];
                std::string nest;
                for (int i = 0; i < depth; ++i)
                    nest += "<a>";
                for (int i = 0; i < depth; ++i)
                    nest += "</a>";
                return text.insert(elementStart(text), nest);
            }
            case 5: // many attributes on the root or the snapshot element
            {
                static const int counts[] = { 100, 600, 5000, 49000 };
                const int count = counts[below((int)std::size(counts))];
                std::string attributes;
                for (int i = 0; i < count; ++i)
                    attributes += " u" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
                // Picks the root or the snapshot element at random. The insertion point is the
                // first space, '/' or '>' after the tag's '<', just past the tag name. If the tag
                // is missing, the attributes go to the front of the text.
                auto at = text.find(below(2) == 0 ? "<PARAMETERS" : "<MORPH_SNAPSHOTS");
                if (at == std::string::npos)
                    at = 0;
                else
                    at = text.find_first_of(" />", at + 1);
                // jmin turns an npos from find_first_of into the text's end.
                return text.insert(juce::jmin(at, text.size()), attributes);
            }
            case 6: // an element of another type with a parameter's id
            {
                if (below(2) == 0)
                {
                    // Searches from a random position. Replacing the six characters of "<PARAM"
                    // keeps the space and attributes, so that parameter's element becomes <NOTE or
                    // <X with the same id. If none is found, a new element is inserted instead.
                    const auto at = text.find("<PARAM ", (size_t)below((int)text.size() + 1));
                    if (at != std::string::npos)
                        return text.replace(at, 6, below(2) == 0 ? "<NOTE" : "<X");
                }
                const std::string element = "<X id=\"" + std::string(ids[below((int)std::size(ids))]) + "\""
                                            + (below(2) == 0 ? "" : " value=\"nan\"") + "/>";
                return text.insert(elementStart(text), element);
            }
            default: // a value that is hardly a number
            {
                // Searches from a random position so that different parameters' values are hit.
                // The offset 7 skips the seven characters of value=" to reach the value itself.
                const auto at = text.find("value=\"", (size_t)below((int)text.size() + 1));
                if (at == std::string::npos)
                    return text;
                const auto end = text.find('"', at + 7);
                if (end == std::string::npos)
                    return text;
                // Only the characters between the quotes are replaced, so the attribute stays well
                // formed and the reader has to judge the number itself.
                return text.replace(at + 7, end - at - 7, numbers[below((int)std::size(numbers))]);
            }
        }
    }
};

// Three phases run on one processor: 1000 state chunks, 200 preset files and 2000 controller map
// texts, each checked by expectWhole or a round trip.
TEST(HostileInput, MutatedStatesPresetsAndControllerMapsNeverCrashPoisonOrHalfApply)
{
    TalvoAudioProcessor processor;
    // The state differs from the defaults, so a restore that silently fell back to them would
    // change the saved chunk and fail the equality checks.
    makeDistinctive(processor);
    const auto baseChunk = save(processor);
    const std::string base(static_cast<const char*>(baseChunk.getData()), baseChunk.getSize());
    // Drops the chunk's 8 header bytes and its final byte, leaving the XML text that mutate works
    // on.
    const std::string baseText = base.substr(8, base.size() - 9);

    // A fixed seed makes the whole sequence of mutations, and so any failing index, the same on
    // every run.
    Mutator mutator(20261212u);

    // States.
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // Every round starts from the base state, so mutations never build on each other and
        // 'before' is always the same known state.
        ASSERT_TRUE(restore(processor, base));
        const auto before = save(processor);
        // One chunk in five has its raw bytes damaged. The rest are properly framed chunks around
        // mutated XML text.
        const auto bytes = mutator.below(5) == 0 ? mutator.damageBytes(base) : chunkAround(mutator.mutate(baseText));
        const auto what = "state " + std::to_string(i);

        // A refused state must leave the saved state byte-identical. A state that is taken only
        // has to leave a whole state, which the next line checks.
        if (restore(processor, bytes))
            ++taken;
        else
            ASSERT_EQ(save(processor), before) << what;
        expectWhole(processor, what);
        // ASSERT inside expectWhole only returns from that helper. HasFatalFailure stops the test
        // here so later rounds do not run on a broken state.
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(taken, 100); // the mutations leave many states readable, so restores are tried too

    // Preset files, imported and so loaded.
    ASSERT_TRUE(restore(processor, base));
    // The manager works on the processor's own parameter and morph state, so an import changes
    // what save returns.
    talvo::presets::PresetManager presets(processor.apvts, processor.morphState);
    // Source files live outside the user preset folder, so that folder's contents show only what
    // an import wrote there.
    const auto outside = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    const auto exported = outside.getChildFile("Base.xml");
    ASSERT_TRUE(presets.exportPreset(exported));
    const auto presetText = toStd(exported.loadFileAsString());

    int imported = 0;
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE(restore(processor, base));
        const auto before = save(processor);
        const auto source = outside.getChildFile("Mutant.xml");
        const auto text = mutator.mutate(presetText);
        ASSERT_TRUE(source.replaceWithData(text.data(), text.size()));
        const auto what = "preset " + std::to_string(i);

        if (presets.importPreset(source))
        {
            ++imported;
            // Emptying the folder after a taken import keeps the emptiness check after the next
            // refused import meaningful.
            userPresetFolder().deleteRecursively();
        }
        else
        {
            ASSERT_EQ(save(processor), before) << what;
            ASSERT_TRUE(userPresetFolder().findChildFiles(juce::File::findFiles, false).isEmpty()) << what;
        }
        expectWhole(processor, what);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(imported, 20);

    // The settings file's controller map text.
    const std::string mapText = "1:vcf_cutoff;74:vcf_reso;7:out_gain;64:seq_run;120:morph";
    for (int i = 0; i < 2000; ++i)
    {
        const auto bytes = mutator.mutateMap(mapText);
        // Each byte becomes one code point from 0 to 255; the cast to unsigned char first stops
        // bytes above 127 from sign-extending. Zero bytes are dropped because they would end the
        // string.
        std::u32string characters; // byte for byte, whatever the bytes are
        for (const char c : bytes)
            if (c != 0)
                characters += (char32_t)(unsigned char)c;
        // Built from a UTF-32 pointer, so the bytes are never checked as UTF-8; byte 0xC3, for
        // example, becomes code point U+00C3.
        const juce::String text(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(characters.c_str())));

        auto& map = processor.ccMap;
        map.fromString(text);
        const auto what = "map " + std::to_string(i) + ": " + toStd(text);
        // Counts the parameters bound to some controller. A parameter bound to two controllers
        // would make mappingCount exceed this count.
        int bound = 0;
        for (auto* parameter : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
            bound += map.ccForParameter(id) >= 0 ? 1 : 0;
        }
        ASSERT_EQ(map.mappingCount(), bound) << what << " (a parameter in two slots)";
        // Writing, reading back and writing again must give identical text, so toString's output
        // must be a fixed point of fromString.
        const auto written = map.toString();
        map.fromString(written);
        ASSERT_EQ(map.toString(), written) << what;
    }
}

// The documents that stalled or crashed the instrument, and the elements that poisoned it,
// through a restore and through a preset import.
TEST(HostileInput, PathologicalDocumentsAreRefusedAndStrayElementsChangeNothing)
{
    // Builds count copies of piece. reserve avoids repeated reallocation for the 30,000-copy
    // cases.
    const auto repeated = [](const std::string& piece, int count)
    {
        std::string text;
        text.reserve(piece.size() * (size_t)count);
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // Builds distinct attributes ' u0="0" u1="1" …', used to swell the root or another element.
    const auto attributes = [](int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " u" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        return text;
    };
    // Two valid parameters. The cases that are taken expect cutoff 500 and mix_noise 0.5 from
    // here.
    const std::string params = "<PARAM id=\"vcf_cutoff\" value=\"500\"/><PARAM id=\"mix_noise\" value=\"0.5\"/>";

    struct Case
    {
        const char* what;
        std::string document;
        bool taken;
        // Used only for cases that are taken; refused cases leave them at 0.
        float cutoff, gain; // after a restore that takes the document
    };
    // In the NOTE row, gain must stay at its prior 3. In the X row, cutoff must stay at 1000 while
    // the PARAM element still sets mix_noise.
    const Case cases[] = {
        { "30,000 nested elements (0.2 MB)",
          "<PARAMETERS>" + params + repeated("<a>", 30000) + repeated("</a>", 30000) + "</PARAMETERS>", false, 0.0f, 0.0f },
        { "49,000 unknown attributes on the root (0.5 MB)", "<PARAMETERS" + attributes(49000) + ">" + params + "</PARAMETERS>", false, 0.0f, 0.0f },
        { "a snapshot element with 900,000 attributes (10 MB)",
          "<PARAMETERS>" + params + "<MORPH_SNAPSHOTS" + attributes(900000) + "/></PARAMETERS>", false, 0.0f, 0.0f },
        { "5,000 unknown attributes within the size limit", "<PARAMETERS" + attributes(5000) + ">" + params + "</PARAMETERS>", false, 0.0f, 0.0f },
        { "a recursive entity", "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><PARAMETERS>&e;" + params + "</PARAMETERS>", false, 0.0f, 0.0f },
        { "an element of another type with out_gain's id", "<PARAMETERS>" + params + "<NOTE id=\"out_gain\"/></PARAMETERS>", true,
          500.0f, 3.0f },
        { "such an element with a value that is no number",
          "<PARAMETERS><X id=\"vcf_cutoff\" value=\"nan\"/><X id=\"out_gain\" value=\"-24\"/><PARAM id=\"mix_noise\" value=\"0.5\"/></PARAMETERS>",
          true, 1000.0f, 3.0f },
        { "as many unknown attributes as are taken",
          "<PARAMETERS" + attributes(512) + ">" + params + "<X" + attributes(512) + "/><Y" + attributes(512) + "/></PARAMETERS>", true,
          500.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh processor for each case, so no case depends on what an earlier one left behind.
        TalvoAudioProcessor processor;
        const auto set = [&](const char* id, float value)
        {
            auto* parameter = processor.apvts.getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        };
        set("vcf_cutoff", 1000.0f);
        set("out_gain", 3.0f);
        // Cutoff 1000 and gain 3 are the values a taken document must leave in place wherever it
        // does not set them.
        const auto before = save(processor);

        ASSERT_EQ(restore(processor, chunkAround(c.document)), c.taken);
        if (c.taken)
        {
            EXPECT_NEAR(processor.apvts.getRawParameterValue("vcf_cutoff")->load(), c.cutoff, 1e-3f);
            EXPECT_EQ(processor.apvts.getRawParameterValue("out_gain")->load(), c.gain);
            EXPECT_EQ(processor.apvts.getRawParameterValue("mix_noise")->load(), 0.5f);
        }
        else
        {
            EXPECT_EQ(save(processor), before);
        }
        expectWhole(processor, c.what);

        // The same document as a preset file (without the snapshot element's meaning).
        ASSERT_TRUE(restore(processor, std::string(static_cast<const char*>(before.getData()), before.getSize())));
        talvo::presets::PresetManager presets(processor.apvts, processor.morphState);
        // The file holds the bare document, without the chunk's header.
        const auto source = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Hostile.xml");
        ASSERT_TRUE(source.replaceWithData(c.document.data(), c.document.size()));
        // The import must take or refuse each document exactly as the restore did.
        EXPECT_EQ(presets.importPreset(source), c.taken);
        if (c.taken)
        {
            EXPECT_NEAR(processor.apvts.getRawParameterValue("vcf_cutoff")->load(), c.cutoff, 1e-3f);
            EXPECT_EQ(processor.apvts.getRawParameterValue("out_gain")->load(), c.gain);
        }
        else
        {
            EXPECT_EQ(save(processor), before);
            EXPECT_TRUE(userPresetFolder().findChildFiles(juce::File::findFiles, false).isEmpty());
        }
        expectWhole(processor, c.what);
        // Clears the folder after every case, so a taken import does not fail the next case's
        // emptiness check.
        userPresetFolder().deleteRecursively();
    }
}

} // namespace
