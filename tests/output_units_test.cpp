/*
 * Checks the output path: a saturator that must follow tanh and stay within full scale, a one-pole
 * DC blocker whose pole comes from the sample rate and corner frequency, and an output stage that
 * applies decibel gain, an equal-power pan law scaled by width, and a pan glide of about 5 ms. The
 * tests write OutputStage fields such as width and panModulation directly between samples, and
 * read gain, pan, panTarget and panStepsLeft back. prepare gives the rate that sets the glide
 * length and centres the pan. setPan takes a target and a VCA level, and that level decides
 * between a glide and a jump.
 */
#include "engine/OutputUnits.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct StereoSample
{
    float left;
    float right;
};

// Runs one sample through the stereo path, which also advances any pan glide by one step.
StereoSample renderStereo(OutputStage& stage, float x)
{
    StereoSample s {};
    stage.processStereo(x, s.left, s.right);
    return s;
}

// Renders a constant input and returns the right channel, which rises with the pan.
std::vector<float> renderRight(OutputStage& stage, int samples, float x = 1.0f)
{
    // Each call renders one sample, so the vector holds the glide's course one step per entry.
    std::vector<float> right;
    for (int i = 0; i < samples; ++i)
        right.push_back(renderStereo(stage, x).right);
    return right;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Saturator and DC blocker

TEST(Saturator, FollowsTheHyperbolicTangentAndNeverExceedsFullScale)
{
    struct Case
    {
        float input;
        float expected;
    };
    // The finite rows are tanh values, for example tanh(1) = 0.76159. The huge and infinite rows
    // require exactly ±1 rather than NaN or an overflowed value.
    const Case cases[] = { { 0.0f, 0.0f },     { 1.0f, 0.76159f },  { -1.0f, -0.76159f },
                           { 1.0e30f, 1.0f },  { -1.0e30f, -1.0f }, { INFINITY, 1.0f },
                           { -INFINITY, -1.0f } };
    // Steps through every representable float from 6 to 12, where tanh rounds to 1, so no output
    // may exceed full scale.
    for (const auto& c : cases)
        EXPECT_NEAR(Saturator::process(c.input), c.expected, 1.0e-5f) << "input " << c.input;

    // Every input where tanh comes within rounding of 1.
    for (float x = 6.0f; x < 12.0f; x = std::nextafter(x, 12.0f))
        ASSERT_LE(std::abs(Saturator::process(x)), 1.0f) << "input " << x;
}

// A block of samples, saturated four at a time, gives exactly what one sample at a time gives.
TEST(Saturator, ABlockGivesTheSingleSamplesBitForBit)
{
    // Six samples give one block of four and a remainder of two, so both the block path and the
    // tail path are compared with the single-sample path.
    float frame[6] = { 0.3f, -2.0f, 9.5f, -1.0e30f, 8.999f, 0.0f };
    float expected[6];
    for (int k = 0; k < 6; ++k)
        expected[k] = Saturator::process(frame[k]);
    // Works in place and overwrites frame with the saturated values.
    Saturator::processBlock(frame, 6);
    // memcmp compares bit patterns, so even a result that differs only in the sign of zero fails.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(std::memcmp(&frame[k], &expected[k], sizeof(float)), 0) << "sample " << k;
}

TEST(DcBlocker, PoleAt48kHzLiesJustInsideTheUnitCircle)
{
    DcBlocker blocker;
    blocker.prepare(48000.0, 10.0f);
    // The pole is 1 - 2π·fc/fs: 2π·10 = 62.831855, and 1 - 62.831855/48000 = 0.998691.
    EXPECT_NEAR(blocker.pole, 1.0f - 62.831855f / 48000.0f, 1.0e-7f);
    EXPECT_NEAR(blocker.pole, 0.998691f, 1.0e-6f);
}

TEST(DcBlocker, ConstantInputDecaysFromFullLevelTowardsZero)
{
    DcBlocker blocker;
    blocker.prepare(48000.0, 10.0f);
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i)
        out.push_back(blocker.process(1.0f));

    // Both memories start at zero, so the first output equals the first input.
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1]) << "sample " << i;
    // One time constant is 1 / (2 pi 10 Hz) = 15.9 ms; after 100 ms about e^-6.3 is left.
    EXPECT_NEAR(out[4800], std::exp(-6.2831855), 2.0e-4);
    // After one second (48000 samples) the step response has fallen below 1e-6.
    EXPECT_LT(std::abs(out.back()), 1.0e-6f);
}

TEST(DcBlocker, RemovesAnOffsetButPassesAudioUnchangedInLevel)
{
    const double rate = 44100.0;
    DcBlocker blocker;
    blocker.prepare(rate, 10.0f);
    // One second of a 1 kHz sine at amplitude 0.5, with a constant 0.3 added below as the offset
    // to remove.
    const auto tone = talvo::test::sine(1000.0, rate, 44100, 0.5f);
    std::vector<float> out;
    for (float x : tone)
        out.push_back(blocker.process(x + 0.3f));

    // The first half second is dropped, so the filter's settling does not count.
    const std::vector<float> settled(out.begin() + 22050, out.end());
    EXPECT_NEAR(talvo::test::mean(settled), 0.0, 1.0e-3);
    // The RMS of a sine of amplitude 0.5 is 0.5/√2 ≈ 0.354, so the tone must pass at its full
    // level.
    EXPECT_NEAR(talvo::test::rms(settled), 0.5 / std::sqrt(2.0), 2.0e-3);
}

TEST(DcBlocker, ResetClearsTheMemoriesButKeepsTheCorner)
{
    DcBlocker blocker;
    blocker.prepare(48000.0, 10.0f);
    const float pole = blocker.pole;
    for (int i = 0; i < 100; ++i)
        blocker.process(0.7f);
    // reset must zero lastInput and lastOutput but keep the pole that prepare computed.
    blocker.reset();
    EXPECT_EQ(blocker.lastInput, 0.0f);
    EXPECT_EQ(blocker.lastOutput, 0.0f);
    EXPECT_EQ(blocker.pole, pole);
    // With the memories cleared, the first output again equals its input, just as after prepare.
    EXPECT_FLOAT_EQ(blocker.process(0.25f), 0.25f);
}

TEST(DcBlocker, NonPositiveRatePassesTheSignalInsteadOfBlowingUp)
{
    DcBlocker blocker;
    // A rate of zero would make the pole formula divide by zero. Instead, every sample must come
    // out unchanged.
    blocker.prepare(0.0, 10.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(blocker.process(0.5f), 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Output stage: gain and pan law

TEST(OutputStage, GainFollowsDecibels)
{
    struct Case
    {
        float decibels;
        float gain;
    };
    // Each gain is 10^(dB/20), for example -6 dB gives 0.5011872 and +12 dB gives 3.9810717.
    const Case cases[] = { { -24.0f, 0.0630957f }, { -6.0f, 0.5011872f }, { 0.0f, 1.0f }, { 12.0f, 3.9810717f } };
    OutputStage stage;
    for (const auto& c : cases)
    {
        stage.setGainDb(c.decibels);
        EXPECT_NEAR(stage.gain, c.gain, 1.0e-6f) << c.decibels << " dB";
        stage.setGainDb(c.decibels); // the same value again keeps it
        EXPECT_NEAR(stage.gain, c.gain, 1.0e-6f) << c.decibels << " dB";
    }
    // At 0 dB the gain must be exactly 1, so the mono path returns its input bit for bit.
    stage.setGainDb(0.0f);
    EXPECT_EQ(stage.gain, 1.0f);
    EXPECT_EQ(stage.processMono(0.3f), 0.3f);
}

TEST(OutputStage, EqualPowerPanLawPlacesTheVoice)
{
    struct Case
    {
        float pan;
        float width;
        float modulation;
        float left;
        float right;
    };
    // The centre gain is cos(π/4). The other expected pairs fit cos and sin of (p + 1)·π/4, so an
    // effective pan of 0.5 gives 3π/8, that is 0.38268 left and 0.92388 right.
    const float centre = 0.70710677f;
    // Pan and modulation are added and clamped to -1..1, then width scales the result. For
    // example, pan 1 with width 0.5 lands at 0.5, the same place as pan 0 with modulation 0.5.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, centre, centre },    // centre
        { -1.0f, 1.0f, 0.0f, 1.0f, 0.0f },       // hard left
        { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f },        // hard right
        { -1.0f, 0.0f, 0.0f, centre, centre },   // width 0 always centres
        { 1.0f, 0.0f, 0.5f, centre, centre },
        { 1.0f, 1.0f, 0.5f, 0.0f, 1.0f },        // pan plus modulation is clamped to 1
        { -0.5f, 1.0f, -1.0f, 1.0f, 0.0f },      // and to -1
        { 0.0f, 1.0f, 0.5f, 0.38268343f, 0.9238795f },
        { 1.0f, 0.5f, 0.0f, 0.38268343f, 0.9238795f }, // half width halves the placement
    };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(48000.0);
        stage.setGainDb(-6.0f);
        // A VCA level of 0 makes the pan jump, so the first sample is already at the case's pan.
        stage.setPan(c.pan, 0.0f);
        stage.width = c.width;
        stage.panModulation = c.modulation;
        const auto s = renderStereo(stage, 0.8f);
        // The pan gains are multiplied by the input and by the output gain, 0.8·0.501 here.
        const float scale = 0.8f * stage.gain;
        EXPECT_NEAR(s.left, c.left * scale, 1.0e-6f) << "pan " << c.pan << " width " << c.width << " mod " << c.modulation;
        EXPECT_NEAR(s.right, c.right * scale, 1.0e-6f) << "pan " << c.pan << " width " << c.width << " mod " << c.modulation;
    }
}

TEST(OutputStage, LoudnessStaysConstantAcrossThePanRange)
{
    OutputStage stage;
    stage.prepare(48000.0);
    for (int i = -20; i <= 20; ++i)
    {
        stage.panModulation = static_cast<float>(i) / 20.0f;
        const auto s = renderStereo(stage, 0.5f);
        // With an equal-power law, left² + right² equals the squared input at every pan: 0.5² =
        // 0.25.
        EXPECT_NEAR(s.left * s.left + s.right * s.right, 0.25f, 1.0e-6f) << "pan " << stage.panModulation;
    }
}

TEST(OutputStage, PlacementFollowsWidthAndModulationChangedBetweenSamples)
{
    OutputStage stage;
    stage.prepare(48000.0);
    // Level 0 puts the pan hard right at once. The width and modulation changes below take effect
    // on the very next sample.
    stage.setPan(1.0f, 0.0f);
    const auto hardRight = renderStereo(stage, 1.0f);
    stage.width = 0.0f;
    const auto centred = renderStereo(stage, 1.0f);
    stage.width = 1.0f;
    // A pan of 1 plus a modulation of -2 is -1 after clamping, which is hard left.
    stage.panModulation = -2.0f;
    const auto hardLeft = renderStereo(stage, 1.0f);
    EXPECT_NEAR(hardRight.right, 1.0f, 1.0e-6f);
    EXPECT_NEAR(centred.left, centred.right, 1.0e-6f);
    EXPECT_NEAR(hardLeft.left, 1.0f, 1.0e-6f);
    EXPECT_NEAR(hardLeft.right, 0.0f, 1.0e-6f);
}

// ---------------------------------------------------------------------------------------------
// Output stage: pan glide

TEST(OutputStage, PanGlidesOverFiveMillisecondsAndLandsExactlyOnTheTarget)
{
    struct Case
    {
        double rate;
        int samples;
        float from;
        float to;
    };
    // The glide length is 5 ms rounded to whole samples: 240 at 48 kHz, 480 at 96 kHz, and 221 at
    // 44.1 kHz, where the exact figure is 220.5.
    const Case cases[] = { { 48000.0, 240, 0.0f, 1.0f },   { 44100.0, 221, 0.0f, 1.0f },
                           { 44100.0, 221, -0.3f, 0.7f },  { 48000.0, 240, 0.9f, -0.1f },
                           { 96000.0, 480, -1.0f, 0.33f } };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(c.rate);
        stage.setPan(c.from, 0.0f);
        // A nonzero level starts a glide. setPan itself leaves pan at the old value.
        stage.setPan(c.to, 0.5f);
        EXPECT_EQ(stage.pan, c.from) << "the pan moves only as the glide advances";

        // Ten samples beyond the glide's length confirm that the pan stays put once it arrives.
        const auto right = renderRight(stage, c.samples + 10);
        // Exact equality: the last step must set the target itself, not a sum of steps that could
        // round past it.
        EXPECT_EQ(stage.pan, c.to) << c.rate << " Hz";
        EXPECT_EQ(stage.panStepsLeft, 0);

        // The last glide sample is the first at the target; the one before is not yet there.
        const float atTarget = right.back();
        EXPECT_EQ(right[static_cast<std::size_t>(c.samples - 1)], atTarget) << c.rate << " Hz";
        EXPECT_NE(right[static_cast<std::size_t>(c.samples - 2)], atTarget) << c.rate << " Hz";
        // No click: the largest change per sample is a small fraction of the whole move.
        EXPECT_LT(talvo::test::largestJump(right), 0.02f) << c.rate << " Hz";
    }
}

TEST(OutputStage, PanJumpsWhenTheVoiceIsNearlySilent)
{
    struct Case
    {
        float vcaLevel;
        bool glides;
    };
    // The threshold lies between 0.019 and 0.02. Below it a pan change jumps, which cannot be
    // heard while the voice is this quiet.
    const Case cases[] = { { 0.0f, false }, { 0.019f, false }, { 0.02f, true }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(48000.0);
        stage.setPan(-1.0f, 0.0f);
        stage.setPan(1.0f, c.vcaLevel);
        const auto first = renderStereo(stage, 1.0f);
        if (c.glides)
        {
            // One sample of the 240-step glide from hard left has been rendered, so the output is
            // still almost fully left.
            EXPECT_EQ(stage.panStepsLeft, 239) << "level " << c.vcaLevel;
            EXPECT_GT(first.left, 0.99f) << "level " << c.vcaLevel;
        }
        else
        {
            EXPECT_EQ(stage.panStepsLeft, 0) << "level " << c.vcaLevel;
            EXPECT_NEAR(first.right, 1.0f, 1.0e-6f) << "level " << c.vcaLevel;
        }
    }
}

TEST(OutputStage, NewPanDuringAGlideStartsAFreshGlideFromTheCurrentPan)
{
    OutputStage stage;
    stage.prepare(48000.0);
    stage.setPan(0.0f, 1.0f);
    stage.setPan(1.0f, 1.0f);
    // Half of the 240 steps from 0 to 1 leave the pan near 0.5.
    renderRight(stage, 120);
    const float halfway = stage.pan;
    EXPECT_NEAR(halfway, 0.5f, 1.0e-4f);

    // The new glide starts from the current pan, not from the old target, and gets the full 240
    // steps again.
    stage.setPan(-1.0f, 1.0f);
    EXPECT_EQ(stage.pan, halfway);
    EXPECT_EQ(stage.panStepsLeft, 240);
    // After 239 of the 240 steps the pan is not yet at -1, and the next step lands exactly on it.
    renderRight(stage, 239);
    EXPECT_GT(stage.pan, -1.0f);
    renderRight(stage, 1);
    EXPECT_EQ(stage.pan, -1.0f);
}

TEST(OutputStage, TargetsBeyondFullLeftOrRightAreClamped)
{
    OutputStage stage;
    stage.prepare(48000.0);
    // The target is clamped to 1 first. With level 0 the pan jumps, so pan itself reads 1.
    stage.setPan(3.0f, 0.0f);
    EXPECT_EQ(stage.pan, 1.0f);
    stage.setPan(-3.0f, 1.0f);
    EXPECT_EQ(stage.panTarget, -1.0f);
}

TEST(OutputStage, MonoOutputIgnoresPanAndWidthButTheGlideStillRuns)
{
    OutputStage stage;
    stage.prepare(48000.0);
    stage.setGainDb(-6.0f);
    stage.setPan(-1.0f, 0.0f);
    stage.setPan(1.0f, 1.0f);
    stage.width = 0.3f;
    stage.panModulation = 0.4f;
    // processMono is x·gain whatever the pan, width and modulation are, yet each call still
    // advances the glide.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(stage.processMono(0.5f), 0.5f * stage.gain);

    // Switching to stereo mid-glide continues from the glided value.
    EXPECT_NEAR(stage.pan, 0.0f, 1.0e-4f);
    stage.width = 1.0f;
    stage.panModulation = 0.0f;
    const auto s = renderStereo(stage, 1.0f);
    EXPECT_NEAR(s.left, s.right, 0.02f);
    // 120 mono samples and one stereo sample leave 119 of the 240 steps.
    EXPECT_EQ(stage.panStepsLeft, 119);
}

TEST(OutputStage, ResetAndPrepareCentreThePanButKeepGainWidthAndModulation)
{
    OutputStage stage;
    stage.prepare(48000.0);
    stage.setGainDb(6.0f);
    stage.width = 0.4f;
    stage.panModulation = 0.2f;
    stage.setPan(1.0f, 1.0f);
    renderRight(stage, 10);

    const float gain = stage.gain;
    // reset stops any glide and centres the pan, but keeps gain, width and panModulation.
    stage.reset();
    EXPECT_EQ(stage.pan, 0.0f);
    EXPECT_EQ(stage.panTarget, 0.0f);
    EXPECT_EQ(stage.panStep, 0.0f);
    EXPECT_EQ(stage.panStepsLeft, 0);
    EXPECT_EQ(stage.gain, gain);
    EXPECT_EQ(stage.width, 0.4f);
    EXPECT_EQ(stage.panModulation, 0.2f);

    stage.setPan(1.0f, 1.0f);
    // prepare also cancels the glide that the setPan just before it started.
    stage.prepare(44100.0);
    EXPECT_EQ(stage.sampleRate, 44100.0);
    EXPECT_EQ(stage.panStepsLeft, 0);
    EXPECT_EQ(stage.pan, 0.0f);
    stage.setPan(1.0f, 1.0f);
    // The glide length follows the new rate: 221 steps at 44.1 kHz.
    EXPECT_EQ(stage.panStepsLeft, 221);
}
