// Snapshots A and B and the blend between them, driven through the processor's own morph
// state on the message thread (the test's main thread). A change of "morph" leaves the blend
// pending; the processor's timer runs it on the message thread, and the tests run it at once
// with handleUpdateNowIfNeeded.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/MessageDispatch.h"
#include "tests/support/ParameterAccess.h"

#include <chrono>
#include <thread>

namespace
{

using talvo::TalvoAudioProcessor;
using talvo::test::real;
using talvo::test::setReal;



// Sets morph, then runs the pending blend at once; without the second call the blend waits for the
// processor's timer on the message thread.
void moveMorphAndDispatch(TalvoAudioProcessor& processor, float amount)
{
    setReal(processor, "morph", amount);
    processor.morphState.handleUpdateNowIfNeeded();
}

// Counts the changes of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Counts every value notification, so one blend that writes the parameter shows as exactly one
    // change.
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool) override {}
    int changes = 0;
};

TEST(MorphState, TargetsAreTheFloatParametersOtherThanMorphInLayoutOrder)
{
    TalvoAudioProcessor processor;
    const auto& morph = processor.morphState;

    std::vector<juce::String> expected;
    // The expected targets are built in the processor's parameter order and keep only
    // AudioParameterFloat entries other than morph, so no other kind of parameter is ever a
    // target.
    for (auto* parameter : processor.getParameters())
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*>(parameter))
            if (floatParameter->getParameterID() != "morph")
                expected.push_back(floatParameter->getParameterID());

    // The layout has 52 such parameters; adding or removing a float parameter changes this count.
    EXPECT_EQ(morph.getTargetIds().size(), 52u);
    EXPECT_EQ(morph.getTargetIds(), expected);

    struct Case { const char* id; bool target; };
    const Case cases[] = {
        { "vcf_cutoff", true }, { "out_gain", true }, { "mod4_amt", true }, { "seq_pan_spread", true },
        { "vcf_mode", false }, { "seq_run", false }, { "seq_length", false }, { "morph", false },
        { "no_such_parameter", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(morph.isTarget(c.id), c.target) << c.id;

    // A non-target's snapshot value reads as 0, and a fresh state has neither snapshot and an
    // amount of 0.
    EXPECT_EQ(morph.getB("vcf_mode"), 0.0f);
    EXPECT_FALSE(morph.hasA);
    EXPECT_FALSE(morph.hasB);
    EXPECT_EQ(morph.amount, 0.0f);
}

TEST(MorphState, TheBlendIsAStraightLineInEachParametersRealUnitsSnappedToItsInterval)
{
    struct Case { const char* what; const char* id; float a, b, t, expected, tolerance; };
    // Each case expects a + t(b − a) in real units, snapped to the interval: 200 + 0.5 × 1800 =
    // 1100 Hz for the log-skewed cutoff, and 0.33 + 0.3 × 0.01 = 0.333, which snaps to 0.33.
    const Case cases[] = {
        { "log-skewed cutoff halfway", "vcf_cutoff", 200.0f, 2000.0f, 0.5f, 1100.0f, 0.01f },
        { "cutoff at A", "vcf_cutoff", 200.0f, 2000.0f, 0.0f, 200.0f, 0.01f },
        { "cutoff at B", "vcf_cutoff", 200.0f, 2000.0f, 1.0f, 2000.0f, 0.01f },
        { "gain in dB a quarter of the way", "out_gain", -12.0f, 12.0f, 0.25f, -6.0f, 1e-4f },
        { "decay time in ms", "vca_eg_dec", 10.0f, 1010.0f, 0.3f, 310.0f, 0.01f },
        { "bipolar amount", "mod2_amt", -1.0f, 1.0f, 0.75f, 0.5f, 1e-4f },
        { "0.333 snaps to the 0.01 interval", "mix_noise", 0.33f, 0.34f, 0.3f, 0.33f, 1e-6f },
        { "200.333 Hz snaps to the 0.1 interval", "vcf_cutoff", 200.0f, 201.0f, 0.333f, 200.3f, 1e-3f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so one case's snapshots and morph position can't reach
        // the next.
        TalvoAudioProcessor processor;
        setReal(processor, c.id, c.a);
        // captureA reads the current values, so each value is set through the parameter before its
        // capture.
        processor.morphState.captureA();
        setReal(processor, c.id, c.b);
        processor.morphState.captureB();

        moveMorphAndDispatch(processor, c.t);
        EXPECT_NEAR(real(processor, c.id), c.expected, c.tolerance) << c.what;
        EXPECT_FLOAT_EQ(processor.morphState.amount, c.t) << c.what;
    }
}

TEST(MorphState, ChoiceSwitchAndIntegerParametersKeepTheirValuesAtAnyMorphPosition)
{
    TalvoAudioProcessor processor;
    setReal(processor, "vcf_mode", 0.0f);
    setReal(processor, "seq_run", 0.0f);
    setReal(processor, "seq_length", 2.0f);
    processor.morphState.captureA();
    setReal(processor, "vcf_mode", 1.0f);
    setReal(processor, "seq_run", 1.0f);
    setReal(processor, "seq_length", 7.0f);
    processor.morphState.captureB();
    // Moved after both captures: the blend must keep this 5 and restore neither A's 2 nor B's 7.
    setReal(processor, "seq_length", 5.0f);

    for (float t : { 0.0f, 0.5f, 1.0f, 0.2f })
    {
        moveMorphAndDispatch(processor, t);
        EXPECT_EQ(real(processor, "vcf_mode"), 1.0f) << t;
        EXPECT_EQ(real(processor, "seq_run"), 1.0f) << t;
        EXPECT_EQ(real(processor, "seq_length"), 5.0f) << t;
    }
}

TEST(MorphState, WithoutBothSnapshotsMovingMorphChangesOnlyTheAmount)
{
    struct Case { const char* what; bool captureA, captureB; };
    const Case cases[] = {
        { "only A", true, false },
        { "only B", false, true },
        { "neither", false, false },
        { "A and B, then B cleared", true, true },
    };

    for (const auto& c : cases)
    {
        TalvoAudioProcessor processor;
        setReal(processor, "vcf_cutoff", 200.0f);
        if (c.captureA)
            processor.morphState.captureA();
        setReal(processor, "vcf_cutoff", 2000.0f);
        if (c.captureB)
            processor.morphState.captureB();
        if (c.captureA && c.captureB)
            processor.morphState.clearB();
        // Set last, so a blend that ran without both snapshots would move the cutoff away from
        // 700.
        setReal(processor, "vcf_cutoff", 700.0f);

        moveMorphAndDispatch(processor, 0.7f);
        EXPECT_FLOAT_EQ(processor.morphState.amount, 0.7f) << c.what;
        EXPECT_NEAR(real(processor, "vcf_cutoff"), 700.0f, 1e-3f) << c.what;
    }
}

TEST(MorphState, SeveralChangesBeforeTheMessageThreadRunsGiveOneBlendWithTheLastValue)
{
    TalvoAudioProcessor processor;
    setReal(processor, "vcf_cutoff", 200.0f);
    processor.morphState.captureA();
    setReal(processor, "vcf_cutoff", 2000.0f);
    processor.morphState.captureB();

    ChangeCounter counter;
    auto* cutoff = processor.apvts.getParameter("vcf_cutoff");
    // Listens only on the cutoff, one of the targets, to count how often the blend writes it.
    cutoff->addListener(&counter);

    setReal(processor, "morph", 0.2f);
    setReal(processor, "morph", 0.9f);
    setReal(processor, "morph", 0.5f);
    EXPECT_EQ(counter.changes, 0); // nothing blends before the message thread runs
    processor.morphState.handleUpdateNowIfNeeded();

    // The three morph changes give one pending update, so the cutoff is written once with the last
    // amount: 200 + 0.5 × 1800 = 1100.
    EXPECT_EQ(counter.changes, 1);
    EXPECT_NEAR(real(processor, "vcf_cutoff"), 1100.0f, 0.01f);
    EXPECT_FLOAT_EQ(processor.morphState.amount, 0.5f);
    // Removed here because the counter, declared after the processor, is destroyed before it.
    cutoff->removeListener(&counter);
}

TEST(MorphState, AChangeOfMorphOnAnotherThreadBlendsLaterOnTheMessageThread)
{
    TalvoAudioProcessor processor;
    setReal(processor, "out_gain", -12.0f);
    processor.morphState.captureA();
    setReal(processor, "out_gain", 12.0f);
    processor.morphState.captureB();

    // As host automation does from the audio thread: the listener only marks the blend.
    std::thread automation([&] { setReal(processor, "morph", 0.25f); });
    // Joined before the checks so the change has finished; it has only marked the blend pending,
    // which leaves out_gain at B's 12 and amount at 0.
    automation.join();
    EXPECT_FLOAT_EQ(real(processor, "out_gain"), 12.0f);
    EXPECT_EQ(processor.morphState.amount, 0.0f);
    EXPECT_TRUE(processor.morphState.isUpdatePending());

    // Nobody asks for the blend: the processor's timer runs it once the message thread does.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Dispatches queued system messages until the timer has run the blend. It sleeps 1 ms when the
    // queue is empty and gives up after 10 seconds, so a timer that never fires fails the test
    // instead of hanging it.
    while (processor.morphState.isUpdatePending() && std::chrono::steady_clock::now() < giveUp)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_FALSE(processor.morphState.isUpdatePending());
    // −12 + 0.25 × 24 = −6 dB.
    EXPECT_NEAR(real(processor, "out_gain"), -6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(processor.morphState.amount, 0.25f);
}

TEST(MorphState, ClearingKeepsTheValuesAndCapturingAgainTakesEveryValueOfThatMoment)
{
    TalvoAudioProcessor processor;
    auto& morph = processor.morphState;
    setReal(processor, "vcf_cutoff", 300.0f);
    morph.captureA();
    // clearA drops only hasA; the stored values stay readable, and getA still gives 300.
    morph.clearA();
    EXPECT_FALSE(morph.hasA);
    EXPECT_NEAR(morph.getA("vcf_cutoff"), 300.0f, 1e-3f);

    // Every target moves before the second capture.
    for (const auto& id : morph.getTargetIds())
    {
        auto* parameter = processor.apvts.getParameter(id);
        // Normalised values below 0.5 go to 0.9 and the rest to 0.1, so every target changes
        // before the second capture.
        parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.9f : 0.1f);
    }
    morph.captureA();
    EXPECT_TRUE(morph.hasA);
    for (const auto& id : morph.getTargetIds())
        EXPECT_EQ(morph.getA(id), processor.apvts.getRawParameterValue(id)->load()) << id;
}

} // namespace
