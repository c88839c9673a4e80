// The state a host keeps in its project: the chunk's framing and document, a round trip with
// both snapshots captured, documents that are odd but readable, chunks that cannot be read,
// and the host's calls from a thread that is not the message thread.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/MessageDispatch.h"
#include "tests/support/ParameterAccess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using talvo::TalvoAudioProcessor;
using talvo::test::real;
using talvo::test::setReal;

// Returns the chunk getStateInformation fills, as a host keeps it in its project.
juce::MemoryBlock save(TalvoAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

void restore(TalvoAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    // Hands the chunk back as a host does when it reopens a project.
    processor.setStateInformation(chunk.getData(), (int)chunk.getSize());
}

// Wraps a hand-built document in the framework's XML framing, so tests can feed documents the
// processor would never write itself.
juce::MemoryBlock chunkOf(const juce::XmlElement& document)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(document, chunk);
    return chunk;
}

std::unique_ptr<juce::XmlElement> documentOf(const juce::MemoryBlock& chunk)
{
    // Gives null when the framing or the text cannot be read, so callers check it before use.
    return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize());
}

// Appends a PARAM element with the id and the value as text, as a saved document holds it.
void addParam(juce::XmlElement& document, const char* id, const juce::String& value)
{
    auto* param = document.createNewChildElement("PARAM");
    param->setAttribute("id", id);
    param->setAttribute("value", value);
}

// A processor whose state differs from a fresh one in every part a chunk carries: the cutoff
// sits between its two snapshots, the amount is 0.4 and the preset has a name.
void makeDistinctive(TalvoAudioProcessor& processor)
{
    // Snapshot A: cutoff 200 Hz, gain -12 dB.
    setReal(processor, "vcf_cutoff", 200.0f);
    setReal(processor, "out_gain", -12.0f);
    processor.morphState.captureA();
    // Snapshot B: cutoff 2000 Hz, gain 6 dB, filter mode 1.
    setReal(processor, "vcf_cutoff", 2000.0f);
    setReal(processor, "out_gain", 6.0f);
    setReal(processor, "vcf_mode", 1.0f);
    processor.morphState.captureB();
    setReal(processor, "morph", 0.4f);
    // Runs the posted blend now. At amount 0.4 it puts out_gain at -12 + 0.4 × (6 − (−12)) = -4.8,
    // the value the framing test reads back from the document.
    processor.morphState.handleUpdateNowIfNeeded();
    setReal(processor, "vcf_cutoff", 700.0f); // moved by hand after the blend
    // Set on the tree itself, which is where the chunk's root attribute comes from.
    processor.apvts.state.setProperty("presetName", "Kick", nullptr);
}

template <typename Done>
void dispatchMessagesUntil(Done done)
{
    // Twenty seconds bounds the wait, so a thread that hangs fails the test instead of stalling
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other thread never finished";
        // Runs one waiting message on this thread, which acts as the message thread. When none is
        // waiting it sleeps a millisecond rather than spinning.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Drains whatever is still posted once the other thread is done, so nothing left over runs
    // during the checks.
    while (juce::dispatchNextMessageOnSystemQueue(true)) {}
}

TEST(SavedState, ARoundTripWithBothSnapshotsRestoresEverythingAndNoBlendFollows)
{
    TalvoAudioProcessor source;
    makeDistinctive(source);
    const auto chunk = save(source);

    TalvoAudioProcessor restored;
    restore(restored, chunk);
    restored.morphState.handleUpdateNowIfNeeded(); // a blend posted by the restore would run here

    const auto& sourceParams = source.getParameters();
    const auto& restoredParams = restored.getParameters();
    ASSERT_EQ(restoredParams.size(), sourceParams.size());
    // Normalised values compared exactly: the chunk must carry each parameter with no rounding.
    for (int i = 0; i < sourceParams.size(); ++i)
        EXPECT_EQ(restoredParams[i]->getValue(), sourceParams[i]->getValue()) << sourceParams[i]->getName(100);
    // 700 is the hand-moved value. Had a blend followed the restore, the cutoff would be 200 + 0.4
    // × (2000 − 200) = 920 Hz.
    EXPECT_NEAR(real(restored, "vcf_cutoff"), 700.0f, 1e-3f);

    EXPECT_EQ(restored.apvts.state.getProperty("presetName").toString(), juce::String("Kick"));
    EXPECT_TRUE(restored.morphState.hasA);
    EXPECT_TRUE(restored.morphState.hasB);
    EXPECT_FLOAT_EQ(restored.morphState.amount, 0.4f);
    for (const auto& id : source.morphState.getTargetIds())
    {
        EXPECT_EQ(restored.morphState.getA(id), source.morphState.getA(id)) << id;
        EXPECT_EQ(restored.morphState.getB(id), source.morphState.getB(id)) << id;
    }
    // The snapshots come back into the morph state, not as a child of the live parameter tree.
    EXPECT_FALSE(restored.apvts.state.getChildWithName("MORPH_SNAPSHOTS").isValid());

    // Saved again, the restored instance writes the same chunk.
    EXPECT_EQ(save(restored), chunk);
}

TEST(SavedState, AChunkIsTheFrameworksXmlFramingAroundOneLineOfDocument)
{
    TalvoAudioProcessor processor;
    makeDistinctive(processor);
    const auto chunk = save(processor);
    const auto* bytes = static_cast<const std::uint8_t*>(chunk.getData());

    // Room for the eight header bytes, at least one byte of text and the closing zero byte.
    ASSERT_GT(chunk.getSize(), 9u);
    // The first four bytes must be the framing's magic number, the same value the unreadable-chunk
    // test writes as one little-endian integer.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // Bytes 4 to 7 hold the text's length as a little-endian integer. It leaves out the eight
    // header bytes and the trailing zero, hence size − 9.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (std::uint32_t)chunk.getSize() - 9);
    EXPECT_EQ(bytes[chunk.getSize() - 1], 0);
    // The text lies between the header and the trailing zero. The document must fit on one line
    // and contain no zero byte.
    const std::string text(reinterpret_cast<const char*>(bytes + 8), chunk.getSize() - 9);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);

    const auto document = documentOf(chunk);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), juce::String("PARAMETERS"));
    EXPECT_EQ(document->getStringAttribute("presetName"), juce::String("Kick"));
    // 75 PARAM elements, one per parameter, followed by the snapshot element as the last child.
    ASSERT_EQ(document->getNumChildElements(), 76);
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(document->getChildElement(i)->getTagName(), juce::String("PARAM")) << i;
    EXPECT_NEAR(document->getChildByAttribute("id", "out_gain")->getDoubleAttribute("value"), -4.8, 1e-5);
    // The saved mode is exactly 1, not a blended fraction.
    EXPECT_EQ(document->getChildByAttribute("id", "vcf_mode")->getDoubleAttribute("value"), 1.0);

    const auto* snapshots = document->getChildElement(75);
    ASSERT_EQ(snapshots->getTagName(), juce::String("MORPH_SNAPSHOTS"));
    // The attribute order is fixed: the two flags, the amount, then for each morph target its A
    // value followed by its B value.
    juce::StringArray expectedNames { "hasA", "hasB", "morph" };
    for (const auto& id : processor.morphState.getTargetIds())
    {
        expectedNames.add("a_" + id);
        expectedNames.add("b_" + id);
    }
    juce::StringArray names;
    for (int i = 0; i < snapshots->getNumAttributes(); ++i)
        names.add(snapshots->getAttributeName(i));
    EXPECT_EQ(names, expectedNames);
    // The flags are written as "1", and the snapshot values are real parameter values, so A's gain
    // reads -12 and B's reads 6.
    EXPECT_EQ(snapshots->getStringAttribute("hasA"), juce::String("1"));
    EXPECT_EQ(snapshots->getStringAttribute("hasB"), juce::String("1"));
    EXPECT_FLOAT_EQ((float)snapshots->getDoubleAttribute("morph"), 0.4f);
    EXPECT_FLOAT_EQ((float)snapshots->getDoubleAttribute("a_out_gain"), -12.0f);
    EXPECT_FLOAT_EQ((float)snapshots->getDoubleAttribute("b_out_gain"), 6.0f);
}

TEST(SavedState, ASaveWritesExactlyOneSnapshotElementEvenWhenTheLiveTreeCarriesAStaleOne)
{
    TalvoAudioProcessor processor;
    makeDistinctive(processor);

    // What a tree loaded with the framework's plain replaceState would leave behind.
    juce::ValueTree stale("MORPH_SNAPSHOTS");
    // The stale element contradicts the live snapshots: it says A is not captured and holds a
    // cutoff of 999.
    stale.setProperty("hasA", false, nullptr);
    stale.setProperty("a_vcf_cutoff", 999.0, nullptr);
    processor.apvts.state.appendChild(stale, nullptr);

    const auto chunk = save(processor);
    const auto document = documentOf(chunk);
    ASSERT_NE(document, nullptr);
    int snapshotElements = 0;
    for (auto* child : document->getChildIterator())
        snapshotElements += child->hasTagName("MORPH_SNAPSHOTS") ? 1 : 0;
    // The save ignores the stale child and writes its own single element from the morph state.
    EXPECT_EQ(snapshotElements, 1);
    // The written element is the last child and says A was captured, as the morph state does.
    EXPECT_EQ(document->getChildElement(document->getNumChildElements() - 1)->getStringAttribute("hasA"), juce::String("1"));

    TalvoAudioProcessor restored;
    restore(restored, chunk);
    EXPECT_TRUE(restored.morphState.hasA);
    // 200 Hz comes from the real snapshot A, not 999 from the stale element.
    EXPECT_FLOAT_EQ(restored.morphState.getA("vcf_cutoff"), 200.0f);
}

TEST(SavedState, AStateWithoutSnapshotsRestoresTheParametersAndTakesThemAsBothSnapshots)
{
    TalvoAudioProcessor processor;
    makeDistinctive(processor);

    // Two PARAM elements and no snapshot element, restored into a processor that already has both
    // snapshots and a preset name.
    juce::XmlElement document("PARAMETERS");
    addParam(document, "vcf_cutoff", "440");
    addParam(document, "morph", "0.3");
    restore(processor, chunkOf(document));
    processor.morphState.handleUpdateNowIfNeeded();

    EXPECT_NEAR(real(processor, "vcf_cutoff"), 440.0f, 1e-3f);
    // With no snapshot element, neither flag survives the restore, although both snapshots were
    // captured before it.
    EXPECT_FALSE(processor.morphState.hasA);
    EXPECT_FALSE(processor.morphState.hasB);
    // The amount comes from the morph PARAM when no snapshot element gives one.
    EXPECT_NEAR(processor.morphState.amount, 0.3f, 1e-6f);
    // The document has no presetName, so the earlier "Kick" is removed rather than kept.
    EXPECT_FALSE(processor.apvts.state.hasProperty("presetName"));
    for (const auto& id : processor.morphState.getTargetIds())
    {
        // Both snapshots equal each target's value after the restore, so a blend between them
        // would change nothing.
        const float current = processor.apvts.getRawParameterValue(id)->load();
        EXPECT_EQ(processor.morphState.getA(id), current) << id;
        EXPECT_EQ(processor.morphState.getB(id), current) << id;
    }
}

TEST(SavedState, OddDocumentsRestoreWhatTheyCanAndNoBlendFollows)
{
    using Edit = void (*)(juce::XmlElement& document, juce::XmlElement& snapshots);
    struct Case
    {
        const char* what;
        // The edit alters the base document or its snapshot element. The fields after it are what
        // the restore must yield.
        Edit edit;
        float amount;
        bool hasA, hasB;
        float cutoffA, cutoffB;
    };

    // The document restores the cutoff to 500 Hz; in it, snapshot A holds 200 Hz and B 2000 Hz.
    const Case cases[] = {
        { "as written", [](auto&, auto&) {}, 0.5f, true, true, 200.0f, 2000.0f },
        { "root in lower case", [](auto& d, auto&) { d.setTagName("parameters"); }, 0.5f, true, true, 200.0f, 2000.0f },
        { "a second, stale snapshot element: the first counts",
          [](auto& d, auto&) {
              // Appended after the real snapshot element, so this stale one must be ignored.
              auto* stale = d.createNewChildElement("MORPH_SNAPSHOTS");
              stale->setAttribute("hasA", 0);
              stale->setAttribute("morph", 0.9);
              stale->setAttribute("a_vcf_cutoff", 999.0);
          },
          0.5f, true, true, 200.0f, 2000.0f },
        { "snapshot A lacks the cutoff", [](auto&, auto& s) { s.removeAttribute("a_vcf_cutoff"); }, 0.5f, true, true, 500.0f, 2000.0f },
        // Text that is not a finite number reads as 0, which the cutoff's range (20 Hz to
        // 20 kHz) turns into 20 Hz, as it does for a PARAM value.
        { "A's cutoff is nan", [](auto&, auto& s) { s.setAttribute("a_vcf_cutoff", "nan"); }, 0.5f, true, true, 20.0f, 2000.0f },
        { "B's cutoff is inf", [](auto&, auto& s) { s.setAttribute("b_vcf_cutoff", "inf"); }, 0.5f, true, true, 200.0f, 20.0f },
        { "B's cutoff is -inf", [](auto&, auto& s) { s.setAttribute("b_vcf_cutoff", "-inf"); }, 0.5f, true, true, 200.0f, 20.0f },
        { "B's cutoff overflows a float", [](auto&, auto& s) { s.setAttribute("b_vcf_cutoff", "1e300"); }, 0.5f, true, true, 200.0f, 20.0f },
        { "A's cutoff is not a number", [](auto&, auto& s) { s.setAttribute("a_vcf_cutoff", "loud"); }, 0.5f, true, true, 20.0f, 2000.0f },
        { "A's cutoff below its range", [](auto&, auto& s) { s.setAttribute("a_vcf_cutoff", "-5"); }, 0.5f, true, true, 20.0f, 2000.0f },
        { "B's cutoff above its range", [](auto&, auto& s) { s.setAttribute("b_vcf_cutoff", "1e6"); }, 0.5f, true, true, 200.0f, 20000.0f },
        { "morph is nan", [](auto&, auto& s) { s.setAttribute("morph", "nan"); }, 0.0f, true, true, 200.0f, 2000.0f },
        { "morph is inf", [](auto&, auto& s) { s.setAttribute("morph", "inf"); }, 0.0f, true, true, 200.0f, 2000.0f },
        { "morph above 1", [](auto&, auto& s) { s.setAttribute("morph", 1.7); }, 1.0f, true, true, 200.0f, 2000.0f },
        { "morph below 0", [](auto&, auto& s) { s.setAttribute("morph", -0.2); }, 0.0f, true, true, 200.0f, 2000.0f },
        { "morph missing", [](auto&, auto& s) { s.removeAttribute("morph"); }, 0.0f, true, true, 200.0f, 2000.0f },
        { "flags missing", [](auto&, auto& s) {
              // Without the flags, neither snapshot counts as captured, yet their values are still
              // read.
              s.removeAttribute("hasA");
              s.removeAttribute("hasB");
          }, 0.5f, false, false, 200.0f, 2000.0f },
        { "only B captured", [](auto&, auto& s) { s.setAttribute("hasA", 0); }, 0.5f, false, true, 200.0f, 2000.0f },
    };

    for (const auto& c : cases)
    {
        // The base document: a preset name, cutoff 500 Hz, morph 0.5, and a snapshot element with
        // both flags set, amount 0.5, A at 200 Hz and B at 2000 Hz.
        juce::XmlElement document("PARAMETERS");
        document.setAttribute("presetName", "Doc");
        addParam(document, "vcf_cutoff", "500");
        addParam(document, "morph", "0.5"); // the snapshot element's amount overrides it
        auto* snapshots = document.createNewChildElement("MORPH_SNAPSHOTS");
        snapshots->setAttribute("hasA", 1);
        snapshots->setAttribute("hasB", 1);
        snapshots->setAttribute("morph", 0.5);
        snapshots->setAttribute("a_vcf_cutoff", 200.0);
        snapshots->setAttribute("b_vcf_cutoff", 2000.0);
        // The case's edit runs last, so it can remove or override any part of the base.
        c.edit(document, *snapshots);

        TalvoAudioProcessor processor;
        // The document names out_gain nowhere, so after the restore the parameter and A's out_gain
        // both stay at 3 dB.
        setReal(processor, "out_gain", 3.0f); // the document says nothing about it
        restore(processor, chunkOf(document));
        processor.morphState.handleUpdateNowIfNeeded();

        const auto& morph = processor.morphState;
        // The amount is clamped into 0 to 1 and falls to 0 when missing or not finite: 1.7 gives
        // 1, and -0.2 gives 0.
        EXPECT_FLOAT_EQ(morph.amount, c.amount) << c.what;
        // The morph parameter follows the restored amount, overriding the 0.5 the PARAM element
        // gave.
        EXPECT_NEAR(real(processor, "morph"), c.amount, 1e-6f) << c.what;
        EXPECT_EQ(morph.hasA, c.hasA) << c.what;
        EXPECT_EQ(morph.hasB, c.hasB) << c.what;
        EXPECT_FLOAT_EQ(morph.getA("vcf_cutoff"), c.cutoffA) << c.what;
        EXPECT_FLOAT_EQ(morph.getB("vcf_cutoff"), c.cutoffB) << c.what;
        // A target the snapshot element leaves out takes the parameter's value after the restore.
        // For the same reason, "snapshot A lacks the cutoff" gives 500.
        EXPECT_FLOAT_EQ(morph.getA("out_gain"), 3.0f) << c.what;

        // 500 Hz, not a blended cutoff. With A at 200, B at 2000 and amount 0.5, a blend would
        // give 1100.
        EXPECT_NEAR(real(processor, "vcf_cutoff"), 500.0f, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(real(processor, "out_gain"), 3.0f) << c.what;
        EXPECT_EQ(processor.apvts.state.getType().toString(), juce::String("PARAMETERS")) << c.what;
        EXPECT_EQ(processor.apvts.state.getProperty("presetName").toString(), juce::String("Doc")) << c.what;
        // The live tree keeps its own type, takes the document's preset name, and never holds the
        // snapshot element.
        EXPECT_FALSE(processor.apvts.state.getChildWithName("MORPH_SNAPSHOTS").isValid()) << c.what;
    }
}

TEST(SavedState, ChunksThatCannotBeReadAreIgnoredAndChangeNothing)
{
    // The framing's magic number as one integer, which framed writes little-endian.
    constexpr std::uint32_t magic = 0x21324356;
    // Writes the magic number and a length field, each little-endian, then the text. The length
    // need not match the text, which lets cases misstate it.
    const auto framed = [](std::uint32_t magicNumber, std::uint32_t length, const std::string& text)
    {
        std::vector<char> bytes(8 + text.size());
        for (int i = 0; i < 4; ++i)
        {
            bytes[(size_t)i] = (char)((magicNumber >> (8 * i)) & 0xff);
            bytes[(size_t)i + 4] = (char)((length >> (8 * i)) & 0xff);
        }
        std::memcpy(bytes.data() + 8, text.data(), text.size());
        return bytes;
    };
    // A well-framed chunk around the text: its length, the text and the closing zero byte.
    const auto whole = [&](const std::string& text)
    {
        // The length field counts the text without its closing zero byte, as a saved chunk's
        // header does.
        return framed(magic, (std::uint32_t)text.size(), text + '\0');
    };
    const std::string document = "<PARAMETERS><PARAM id=\"vcf_cutoff\" value=\"440\"/>"
                                 "<MORPH_SNAPSHOTS hasA=\"0\" hasB=\"0\" morph=\"0.9\"/></PARAMETERS>";
    // The full document's length, given to cases whose text is shorter, so the header claims more
    // bytes than the chunk holds.
    const auto length = (std::uint32_t)document.size();

    struct Case { const char* what; std::vector<char> bytes; };
    const Case cases[] = {
        { "empty", {} },
        { "header only", framed(magic, length, "") },
        { "one byte past the header", framed(magic, length, "<") },
        { "wrong magic number", framed(0x21334356, length, document + '\0') },
        { "zero length", framed(magic, 0, document + '\0') },
        { "length of 2^31 or more", framed(magic, 0x80000000u, document + '\0') },
        { "text that is not XML", whole("hello, world") },
        { "document cut short", framed(magic, length, document.substr(0, 40)) },
        { "cut inside a two-byte character", framed(magic, length, "<PARAMETERS presetName=\"\xc3") },
        { "another root element", whole("<PRESET><PARAM id=\"vcf_cutoff\" value=\"440\"/></PRESET>") },
    };

    // One processor serves every case, so a chunk that did change something would also show in the
    // cases after it.
    TalvoAudioProcessor processor;
    makeDistinctive(processor);
    // The reference chunk: after each unreadable chunk the processor must still write exactly
    // this.
    const auto before = save(processor);

    for (const auto& c : cases)
    {
        // Exactly the chunk's size on the heap, so a read past its end is caught.
        std::unique_ptr<char[]> data(c.bytes.empty() ? nullptr : new char[c.bytes.size()]);
        // The empty case passes a null pointer with size zero.
        if (!c.bytes.empty())
            std::memcpy(data.get(), c.bytes.data(), c.bytes.size());

        processor.setStateInformation(data.get(), (int)c.bytes.size());
        // Runs anything the restore may have posted, so a late blend would be caught as well.
        processor.morphState.handleUpdateNowIfNeeded();
        EXPECT_EQ(save(processor), before) << c.what;
        // Both snapshots set up by makeDistinctive must still be captured.
        EXPECT_TRUE(processor.morphState.hasA && processor.morphState.hasB) << c.what;
    }
    // A null pointer with a nonzero size must be ignored as well.
    processor.setStateInformation(nullptr, 100);
    EXPECT_EQ(save(processor), before) << "no data";
}

// On Linux the VST3 wrapper may call the state functions and destroy the processor on a
// thread of the host's while the message thread runs blends.

// Notes whether each change of a parameter made off the message thread held the
// message-manager lock.
struct LockWitness : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        auto* messageManager = juce::MessageManager::getInstance();
        // Changes made on the message thread are not counted. Only changes from other threads must
        // hold the lock.
        if (messageManager->isThisTheMessageThread())
            return;
        ++offThreadChanges;
        if (!messageManager->currentThreadHasLockedMessageManager())
            ++unlockedChanges;
    }
    void parameterGestureChanged(int, bool) override {}
    // Atomic because the host's thread writes these counters while the test thread reads them.
    std::atomic<int> offThreadChanges { 0 }, unlockedChanges { 0 };
};

TEST(HostThreads, ARestoreOnAnotherThreadHoldsOffTheMessageThreadAndNoOldBlendOverwritesIt)
{
    TalvoAudioProcessor source;
    // The source state: A at 300 Hz, B at 3000 Hz, amount 0.4, and the cutoff moved by hand to 700
    // Hz after the blend.
    setReal(source, "vcf_cutoff", 300.0f);
    source.morphState.captureA();
    setReal(source, "vcf_cutoff", 3000.0f);
    source.morphState.captureB();
    setReal(source, "morph", 0.4f);
    source.morphState.handleUpdateNowIfNeeded();
    setReal(source, "vcf_cutoff", 700.0f);
    const auto chunk = save(source);

    TalvoAudioProcessor processor;
    // The target has snapshots of its own: A at 200 Hz and B at 2000 Hz.
    setReal(processor, "vcf_cutoff", 200.0f);
    processor.morphState.captureA();
    setReal(processor, "vcf_cutoff", 2000.0f);
    processor.morphState.captureB();
    // No handleUpdateNowIfNeeded follows, so the blend toward 2000 Hz stays posted while the
    // restore runs.
    setReal(processor, "morph", 1.0f); // a blend of the old snapshots is pending

    LockWitness witness;
    processor.apvts.getParameter("vcf_cutoff")->addListener(&witness);

    std::atomic<bool> finished { false };
    // The host's thread restores while this thread, acting as the message thread, keeps
    // dispatching messages.
    std::thread host([&] {
        restore(processor, chunk);
        finished = true;
    });
    dispatchMessagesUntil([&] { return finished.load(); });
    host.join();
    // Runs anything still posted, giving the old blend every chance to overwrite the restored
    // cutoff.
    processor.morphState.handleUpdateNowIfNeeded();
    processor.apvts.getParameter("vcf_cutoff")->removeListener(&witness);

    // The restore changed the cutoff from the host's thread at least once, and every such change
    // held the lock.
    EXPECT_GT(witness.offThreadChanges.load(), 0);
    EXPECT_EQ(witness.unlockedChanges.load(), 0);
    // 700 Hz comes from the chunk, not 2000 Hz from the old blend. The snapshots and amount are
    // the source's.
    EXPECT_NEAR(real(processor, "vcf_cutoff"), 700.0f, 1e-3f);
    EXPECT_FLOAT_EQ(processor.morphState.getA("vcf_cutoff"), 300.0f);
    EXPECT_FLOAT_EQ(processor.morphState.getB("vcf_cutoff"), 3000.0f);
    EXPECT_FLOAT_EQ(processor.morphState.amount, 0.4f);
}

// Holds the blend at the cutoff: tells the host's thread that a blend is running, waits
// until that thread has begun destroying the processor, then gives the destruction a moment
// to go ahead. It must instead wait for the blend to finish.
struct BlendHolder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        using namespace std::chrono;
        // Called inside the blend, on the message thread, for the cutoff change the blend makes.
        blendRunning = true;
        const auto deadline = steady_clock::now() + seconds(10);
        // Waits up to ten seconds for the host's thread to begin destroying the processor.
        while (!destroying && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));

        // Gives the destruction 200 ms. If it completes within that window, it did not wait for
        // this blend.
        const auto grace = steady_clock::now() + milliseconds(200);
        while (!destroyed && steady_clock::now() < grace)
            std::this_thread::sleep_for(milliseconds(1));
        // True means the processor was destroyed while the blend was still running.
        destroyedDuringBlend = destroyed.load();
    }
    void parameterGestureChanged(int, bool) override {}
    // Atomic because the host's thread and the message thread both read and write these flags.
    std::atomic<bool> blendRunning { false }, destroying { false }, destroyed { false };
    std::atomic<bool> destroyedDuringBlend { false };
};

TEST(HostThreads, DestroyingTheProcessorOnAnotherThreadWaitsForARunningBlend)
{
    // The framework's assertions (an update still posted, a timer still running, either
    // destroyed without the message thread held) fail this test as well.
    auto processor = std::make_unique<TalvoAudioProcessor>();
    // Snapshots of 200 Hz and 2000 Hz give the blend a cutoff to change, and the holder listens
    // for that change.
    setReal(*processor, "vcf_cutoff", 200.0f);
    processor->morphState.captureA();
    setReal(*processor, "vcf_cutoff", 2000.0f);
    processor->morphState.captureB();

    BlendHolder holder;
    processor->apvts.getParameter("vcf_cutoff")->addListener(&holder);

    std::thread host([&] {
        setReal(*processor, "morph", 0.6f); // host automation, then the host lets go mid-blend
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The host waits until the blend is running on the message thread before it destroys the
        // processor.
        while (!holder.blendRunning && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holder.destroying = true;
        // Destroys the processor on the host's thread while the holder keeps the blend running.
        processor.reset();
        holder.destroyed = true;
    });
    // This thread keeps dispatching, so the blend the morph change posted runs here, as it would
    // on the message thread.
    dispatchMessagesUntil([&] { return holder.destroyed.load(); });
    host.join();

    EXPECT_TRUE(holder.blendRunning);
    // The blend ran, and the destruction finished only after the blend returned.
    EXPECT_FALSE(holder.destroyedDuringBlend);
    // reset on the host's thread left the pointer null.
    EXPECT_EQ(processor, nullptr);
}

} // namespace
