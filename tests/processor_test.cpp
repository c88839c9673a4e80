// The processor as a host drives it: its fixed answers, the bus layouts it accepts, and a
// render with no input.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/Signal.h"

namespace
{

using Set = juce::AudioChannelSet;

// Every answer here is read on a fresh processor with no prepareToPlay, so none of them may depend
// on a sample rate or a block size.
TEST(Processor, GivesTheFixedAnswersAHostAsksFor)
{
    talvo::TalvoAudioProcessor processor;
    EXPECT_EQ(processor.getName(), juce::String("TALVO"));
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), juce::String());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());

    // Both calls are accepted on the single program, but the name read back must still be empty:
    // renaming has no effect.
    processor.setCurrentProgram(0);
    processor.changeProgramName(0, "ignored");
    EXPECT_EQ(processor.getProgramName(0), juce::String());
}

TEST(Processor, HasNoInputAndOneStereoOutputNamedOutput)
{
    talvo::TalvoAudioProcessor processor;
    EXPECT_EQ(processor.getBusCount(true), 0);
    // ASSERT rather than EXPECT: with no output bus, the getBus call below would have no bus to
    // read, so the test stops here.
    ASSERT_EQ(processor.getBusCount(false), 1);
    auto* bus = processor.getBus(false, 0);
    EXPECT_EQ(bus->getName(), juce::String("Output"));
    EXPECT_EQ(bus->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE(bus->isEnabledByDefault());
}

TEST(Processor, AcceptsOnlyAStereoOrMonoMainOutput)
{
    talvo::TalvoAudioProcessor processor;

    // Each case sets only output buses and leaves the input side empty, so the outputs alone
    // decide; the empty array checks that having no main output is refused, just as a disabled one
    // is.
    struct Case { const char* what; juce::Array<Set> outputs; bool accepted; };
    const Case cases[] = {
        { "stereo", { Set::stereo() }, true },
        { "mono", { Set::mono() }, true },
        { "quadraphonic", { Set::quadraphonic() }, false },
        { "disabled", { Set::disabled() }, false },
        { "no output bus", {}, false },
    };
    for (const auto& c : cases)
    {
        // A fresh layout for each case, so no bus carries over from the case before.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses = c.outputs;
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted) << c.what;
    }

    // The input side is not examined.
    juce::AudioProcessor::BusesLayout withInput;
    // A quadraphonic input beside a stereo output is still accepted, which is how the test shows
    // the input buses play no part in the decision.
    withInput.inputBuses = { Set::quadraphonic() };
    withInput.outputBuses = { Set::stereo() };
    EXPECT_TRUE(processor.isBusesLayoutSupported(withInput));
}

TEST(Processor, RendersExactSilenceWithoutNotesOrTransport)
{
    talvo::TalvoAudioProcessor processor;
    // No inputs and two outputs at 48 kHz with 512-sample blocks, matching the prepareToPlay call
    // that follows.
    processor.setPlayConfigDetails(0, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Twenty blocks of 512 samples at 48 kHz is about 0.21 seconds, so silence must hold over many
    // blocks and not only the first.
    for (int block = 0; block < 20; ++block)
    {
        // Each block is cleared and then given one sample of 0.5; a peak of exactly 0 afterwards
        // means processBlock wrote the whole buffer rather than adding to it.
        buffer.applyGain(0.0f);
        buffer.setSample(0, 0, 0.5f); // whatever the host left in the buffer is overwritten
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(talvo::test::peak(buffer.getReadPointer(channel), 512), 0.0f);
    }
}

TEST(Processor, ABlockWithoutChannelsRendersNothingAndTheNextBlockPlaysNormally)
{
    talvo::TalvoAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    juce::MidiBuffer noteOn;
    noteOn.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    // Two blocks with no channels, one of 256 samples and one of none, each get a note-on; the
    // processor must come through both without writing anything.
    juce::AudioBuffer<float> none(0, 256);
    processor.processBlock(none, noteOn);
    juce::AudioBuffer<float> empty(0, 0);
    processor.processBlock(empty, noteOn);

    // Stereo blocks afterwards: silent until a note, then the voice sounds and stays finite.
    juce::AudioBuffer<float> stereo(2, 256);
    juce::MidiBuffer nothing;
    // This first stereo block carries no MIDI and must stay silent, so the note-ons sent with the
    // channel-less blocks started no voice.
    processor.processBlock(stereo, nothing);
    EXPECT_EQ(talvo::test::peak(stereo.getReadPointer(0), 256), 0.0f);

    // The same note-on now has to sound above 0.01 on both channels within this one block, and
    // allFinite rejects any NaN or infinity.
    processor.processBlock(stereo, noteOn);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT(talvo::test::peak(stereo.getReadPointer(channel), 256), 0.01f);
        EXPECT_TRUE(talvo::test::allFinite(stereo.getReadPointer(channel), 256));
    }
}

TEST(Processor, AThirdChannelIsClearedWhileTheFirstTwoCarryTheVoice)
{
    talvo::TalvoAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    juce::MidiBuffer noteOn;
    noteOn.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    // All three channels start at 0.75. Channel 2 must come out exactly zero, so data the host
    // left past the stereo pair is cleared, while channels 0 and 1 carry the voice above 0.01.
    juce::AudioBuffer<float> buffer(3, 256);
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.75f, 256);

    processor.processBlock(buffer, noteOn);

    EXPECT_GT(talvo::test::peak(buffer.getReadPointer(0), 256), 0.01f);
    EXPECT_GT(talvo::test::peak(buffer.getReadPointer(1), 256), 0.01f);
    EXPECT_EQ(talvo::test::peak(buffer.getReadPointer(2), 256), 0.0f);
}

TEST(Processor, EditorsComeAndGoWithoutChangingTheInstrument)
{
    talvo::TalvoAudioProcessor processor;
    auto* cutoff = processor.apvts.getParameter("vcf_cutoff");
    cutoff->setValueNotifyingHost(0.25f);
    // The value is read back after the set, so the final check compares against whatever value the
    // parameter actually holds.
    const float before = cutoff->getValue();

    // Two rounds: an editor is made, its size is checked at 1200 by 750, and the processor is told
    // it is being deleted before the unique_ptr destroys it; the second round shows a new editor
    // can be made after the first is gone.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1200);
        EXPECT_EQ(editor->getHeight(), 750);
        processor.editorBeingDeleted(editor.get()); // what the wrapper does before deleting it
    }
    // Creating and deleting editors must leave the cutoff where it was.
    EXPECT_EQ(cutoff->getValue(), before);
}

} // namespace
