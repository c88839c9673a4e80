/*
 * Checks the attack-decay envelope against its timing rules at the two engine rates, four times
 * 44.1 kHz and four times 48 kHz. The tests drive it through prepare, setAttack, setDecay,
 * trigger, fastRelease, reset, process and processFrame. They also read and set its public stage,
 * level, times and coefficients to start from chosen states. Together they pin down the attack as
 * a rise towards 1 by attackCoef that jumps to 1 at 99 %, and the decay and fast release as falls
 * of 60 dB in their time that go idle 100 dB down. They also cover the clamping of times, and
 * processFrame as bit-identical to four single samples.
 */
#include "engine/AdEnvelope.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Sets the rate before the times, so the coefficients are computed for this rate.
AdEnvelope preparedEnvelope(double rate, float attackSeconds, float decaySeconds)
{
    AdEnvelope envelope;
    envelope.prepare(rate);
    envelope.setAttack(attackSeconds);
    envelope.setDecay(decaySeconds);
    return envelope;
}

// Samples until the envelope leaves the given stage (0 when it is not in it).
long samplesInStage(AdEnvelope& envelope, int stage, long limit = 10000000)
{
    // Every process call made while the stage holds is counted, including the one that leaves it.
    // So the sample that ends the attack at level 1 belongs to the attack's count, and the limit
    // stops an envelope that never leaves.
    long n = 0;
    while (envelope.stage == stage && n < limit)
    {
        envelope.process();
        ++n;
    }
    return n;
}

// A level that has fallen 60 dB.
constexpr float minus60Db = 0.001f;

class EnvelopeAtEngineRate : public ::testing::TestWithParam<double>
{
protected:
    talvo::test::ScopedFlushDenormals flushDenormals;
    double rate() const { return GetParam(); }
};

// The envelopes run at four times the host rate.
INSTANTIATE_TEST_SUITE_P(FourTimesHostRate, EnvelopeAtEngineRate, ::testing::Values(4.0 * 44100.0, 4.0 * 48000.0),
                         [](const auto& rateInfo) { return std::to_string((int)rateInfo.param) + "Hz"; });

} // namespace

TEST_P(EnvelopeAtEngineRate, AttackFromSilenceReachesFullLevelAfterItsTimeInSamples)
{
    // Each sample the attack closes attackCoef of the distance to 1, so reaching 99 % in n samples
    // needs a coefficient of 1 - 100^(-1/n). For 1 ms at 192 kHz, n is 192, with a tolerance of
    // 1.92 + 1 samples.
    for (const float seconds : {0.0005f, 0.001f, 0.01f, 0.1f, 2.0f})
    {
        AdEnvelope envelope = preparedEnvelope(rate(), seconds, 0.25f);
        envelope.trigger();
        const long attack = samplesInStage(envelope, AdEnvelope::attack);
        // Within 1% after exactly the attack time in exact arithmetic. Single precision is a
        // sample off for short attacks and up to 1% for the longest, whose coefficient
        // (about 1e-5) is coarsely rounded.
        const double expected = rate() * seconds;
        EXPECT_NEAR((double)attack, expected, 0.01 * expected + 1.0) << seconds << " s";
        EXPECT_EQ(envelope.level, 1.0f);
        EXPECT_EQ(envelope.stage, AdEnvelope::decay);
    }
}

TEST(AdEnvelopeAt192kHz, OneMillisecondAttackTakes193SamplesInSinglePrecision)
{
    AdEnvelope envelope = preparedEnvelope(4.0 * 48000.0, 0.001f, 0.25f);
    // 0.0237 is 1 - 100^(-1/192), the exact coefficient for 192 samples; rounded to a float it
    // takes 193.
    EXPECT_NEAR(envelope.attackCoef, 0.0237f, 1.0e-4f);
    envelope.trigger();
    EXPECT_EQ(samplesInStage(envelope, AdEnvelope::attack), 193);
}

TEST_P(EnvelopeAtEngineRate, AttackHandsOverToTheDecayAtNinetyNinePercent)
{
    AdEnvelope envelope = preparedEnvelope(rate(), 0.002f, 0.25f);
    envelope.trigger();
    float previous = 0.0f;
    // Each level is read before the stage is checked, so the level that leaves the attack is the
    // one later checked to be 1.
    float level = envelope.process();
    while (envelope.stage == AdEnvelope::attack)
    {
        EXPECT_GT(level, previous);
        ASSERT_LT(level, 0.99f);
        previous = level;
        level = envelope.process();
    }
    EXPECT_GT(previous, 0.95f) << "the last attack sample comes within a few percent";
    EXPECT_EQ(level, 1.0f) << "the sample that crosses 0.99 jumps to 1";
    // The decay multiplies the level by decayCoef each sample, so its first sample from 1 is
    // decayCoef itself.
    EXPECT_EQ(envelope.process(), envelope.decayCoef) << "the decay starts from 1";
}

TEST_P(EnvelopeAtEngineRate, DecayFalls60dBInItsTimeAndGoesIdle100dBDown)
{
    for (const float seconds : {0.002f, 0.25f, 1.0f})
    {
        AdEnvelope envelope = preparedEnvelope(rate(), 0.001f, seconds);
        envelope.trigger();
        samplesInStage(envelope, AdEnvelope::attack);

        const auto decaySamples = static_cast<long>(std::lround(rate() * seconds));
        float level = 1.0f;
        for (long i = 0; i < decaySamples; ++i)
            level = envelope.process();
        EXPECT_NEAR(20.0 * std::log10(level), -60.0, 0.1) << seconds << " s";

        float lastSounding = level;
        long total = decaySamples;
        while (envelope.stage == AdEnvelope::decay)
        {
            level = envelope.process();
            if (level > 0.0f)
                lastSounding = level;
            ++total;
        }
        // The last nonzero level is at least 1e-5, 100 dB down: past that point the envelope
        // returns 0 and goes idle rather than falling further.
        EXPECT_GE(lastSounding, 0.00001f) << seconds << " s";
        EXPECT_EQ(level, 0.0f);
        EXPECT_EQ(envelope.stage, AdEnvelope::idle);
        // 100 dB down after 5/3 of the 60 dB time: about 417 ms for a 0.25 s decay.
        EXPECT_NEAR((double)total, 5.0 / 3.0 * rate() * seconds, 0.002 * rate() * seconds + 2.0) << seconds << " s";
    }
}

TEST_P(EnvelopeAtEngineRate, TriggerRestartsTheAttackFromTheCurrentLevel)
{
    AdEnvelope envelope = preparedEnvelope(rate(), 0.001f, 0.25f);
    envelope.trigger();
    samplesInStage(envelope, AdEnvelope::attack);
    while (envelope.level > 0.5f)
        envelope.process();
    const float from = envelope.level;
    envelope.trigger();
    EXPECT_EQ(envelope.stage, AdEnvelope::attack);
    // The retrigger keeps the current level, which pins the attack's step as level + (1 - level) x
    // attackCoef.
    EXPECT_FLOAT_EQ(envelope.process(), from + (1.0f - from) * envelope.attackCoef);
    // From half level the way to 99% is ln 50 / ln 100 of the whole attack.
    const long rest = 1 + samplesInStage(envelope, AdEnvelope::attack);
    EXPECT_NEAR((double)rest, rate() * 0.001 * std::log(50.0) / std::log(100.0), 2.0);

    // Close to full level, the next sample hands over at once and the decay follows.
    envelope.level = 0.995f;
    envelope.stage = AdEnvelope::decay;
    envelope.trigger();
    // 0.995 + 0.005 x attackCoef already passes 0.99, so the first sample returns 1 and the stage
    // is decay again.
    EXPECT_EQ(envelope.process(), 1.0f);
    EXPECT_EQ(envelope.stage, AdEnvelope::decay);
    EXPECT_LT(envelope.process(), 1.0f);
}

TEST_P(EnvelopeAtEngineRate, FastReleaseFalls60dBInFiveMillisecondsFromAnyStage)
{
    const auto fiveMs = static_cast<long>(std::lround(rate() * 0.005));
    for (const int stage : {AdEnvelope::attack, AdEnvelope::decay})
    {
        // The longest stored times, 2 s and 8 s, so a fall of 60 dB in 5 ms can only come from the
        // release.
        AdEnvelope envelope = preparedEnvelope(rate(), 2.0f, 8.0f);
        envelope.level = 1.0f;
        envelope.stage = stage;
        envelope.fastRelease(0.005f);
        EXPECT_EQ(envelope.stage, AdEnvelope::release);

        float level = 1.0f;
        for (long i = 0; i < fiveMs; ++i)
            level = envelope.process();
        EXPECT_NEAR(level, minus60Db, 0.00002f);
        // Idle once 100 dB down: about 1600 samples (8.3 ms) at 192 kHz.
        const long total = fiveMs + samplesInStage(envelope, AdEnvelope::release);
        EXPECT_NEAR((double)total, 5.0 / 3.0 * (double)fiveMs, 3.0);
        EXPECT_EQ(envelope.stage, AdEnvelope::idle);
        EXPECT_EQ(envelope.level, 0.0f);
    }

    AdEnvelope idle = preparedEnvelope(rate(), 0.001f, 0.25f);
    // An idle envelope still enters release, but its level is 0, so its first sample returns 0 and
    // goes idle.
    idle.fastRelease(0.005f);
    EXPECT_EQ(idle.stage, AdEnvelope::release);
    EXPECT_EQ(idle.process(), 0.0f);
    EXPECT_EQ(idle.stage, AdEnvelope::idle);
}

TEST_P(EnvelopeAtEngineRate, TimesAreHeldWithinTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        bool attack;
        float seconds, stored;
    };
    // Attack times are held within 0.0005..2 s and decay times within 0.002..8 s. A negative or
    // NaN time takes the minimum and an infinite one the maximum.
    const Case cases[] = {
        {true, 0.0f, 0.0005f}, {true, 5.0f, 2.0f},     {true, 0.3f, 0.3f},      {true, -1.0f, 0.0005f},
        {true, nan, 0.0005f},  {true, inf, 2.0f},      {false, 0.001f, 0.002f}, {false, 20.0f, 8.0f},
        {false, 0.75f, 0.75f}, {false, -3.0f, 0.002f}, {false, nan, 0.002f},    {false, inf, 8.0f},
    };
    for (const auto& c : cases)
    {
        AdEnvelope envelope;
        envelope.prepare(rate());
        if (c.attack)
            envelope.setAttack(c.seconds);
        else
            envelope.setDecay(c.seconds);
        EXPECT_EQ(c.attack ? envelope.attackSeconds : envelope.decaySeconds, c.stored)
            << (c.attack ? "attack " : "decay ") << c.seconds;
        EXPECT_GT(envelope.attackCoef, 0.0f);
        EXPECT_LT(envelope.attackCoef, 1.0f);
        EXPECT_GT(envelope.decayCoef, 0.0f);
        EXPECT_LT(envelope.decayCoef, 1.0f);
    }
}

TEST_P(EnvelopeAtEngineRate, EveryDecayTimeGivesTheCoefficientOfAFreshEnvelope)
{
    // The engine sets the decay once per host sample; repeated and changing values must
    // always leave the coefficients a fresh envelope would have.
    AdEnvelope running;
    running.prepare(rate());
    running.setAttack(0.02f);
    for (const float seconds : {0.25f, 0.25f, 0.3f, 0.3f, 0.25f, 20.0f, 8.0f, 0.001f, 0.002f, 1.5f})
    {
        running.setDecay(seconds);
        const AdEnvelope fresh = preparedEnvelope(rate(), 0.02f, seconds);
        // Compared exactly, so a coefficient that depended on the earlier times, not only on the
        // current one, would show here.
        EXPECT_EQ(running.decayCoef, fresh.decayCoef) << seconds << " s";
        EXPECT_EQ(running.attackCoef, fresh.attackCoef) << seconds << " s";
    }

    // Before any prepare the coefficients follow the default rate once a time is set, even
    // the time already held.
    AdEnvelope unprepared;
    unprepared.setDecay(0.25f);
    const AdEnvelope at48k = preparedEnvelope(48000.0, 0.001f, 0.25f);
    // Unprepared, the envelope computes as at 48 kHz. Its attack coefficient, though only the
    // decay was set, equals that of a 1 ms attack at that rate.
    EXPECT_EQ(unprepared.decayCoef, at48k.decayCoef);
    EXPECT_EQ(unprepared.attackCoef, at48k.attackCoef);
}

TEST_P(EnvelopeAtEngineRate, IdleEnvelopeStaysSilentWhateverItsCoefficients)
{
    AdEnvelope envelope = preparedEnvelope(rate(), 0.001f, 0.25f);
    envelope.level = 0.7f;
    envelope.attackCoef = 0.5f;
    // The idle stage and values that no stage constant names (9, -1) all return 0 and zero the
    // level, even with a live attackCoef.
    for (const int stage : {AdEnvelope::idle, 9, -1})
    {
        envelope.stage = stage;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(envelope.process(), 0.0f) << "stage " << stage;
        EXPECT_EQ(envelope.level, 0.0f);
        envelope.level = 0.7f;
    }
}

TEST_P(EnvelopeAtEngineRate, PrepareAndResetGoIdleAndKeepTheTimes)
{
    // Runs first at the other engine rate, so the prepare below must recompute both coefficients
    // for a new rate from the held times.
    const double otherRate = rate() == 4.0 * 48000.0 ? 4.0 * 44100.0 : 4.0 * 48000.0;
    AdEnvelope envelope = preparedEnvelope(otherRate, 0.004f, 0.6f);
    envelope.trigger();
    envelope.process();

    envelope.prepare(rate());
    const AdEnvelope fresh = preparedEnvelope(rate(), 0.004f, 0.6f);
    EXPECT_EQ(envelope.stage, AdEnvelope::idle);
    EXPECT_EQ(envelope.level, 0.0f);
    EXPECT_EQ(envelope.attackCoef, fresh.attackCoef);
    EXPECT_EQ(envelope.decayCoef, fresh.decayCoef);

    envelope.trigger();
    for (int i = 0; i < 50; ++i)
        envelope.process();
    envelope.reset();
    EXPECT_EQ(envelope.stage, AdEnvelope::idle);
    EXPECT_EQ(envelope.level, 0.0f);
    EXPECT_EQ(envelope.attackSeconds, 0.004f);
    EXPECT_EQ(envelope.decaySeconds, 0.6f);
    EXPECT_EQ(envelope.process(), 0.0f);
}

// A frame of samples gives the same levels, bit for bit, and leaves the same state as
// sample-by-sample processing: from every stage, and where the decay or the fast release
// ends inside a frame.
TEST_P(EnvelopeAtEngineRate, AFrameGivesTheLevelsOfSampleBySampleProcessing)
{
    // before is -1 for an envelope never triggered; 0 starts the frames right at the trigger.
    struct Case
    {
        const char* name;
        float attack, decay; // seconds
        long before;         // samples after a trigger before the frames start
        bool release;        // a fast release of 1 ms just before the frames
    };
    // 400 frames of 4 make 1600 samples. At 192 kHz the 0.5 ms attack and 2 ms decay end after
    // about 96 + 640 = 736 samples, and the 1 ms fast release after about 320.
    const Case cases[] = {
        { "idle", 0.001f, 0.1f, -1, false },
        { "attack", 0.01f, 0.1f, 10, false },
        { "attack into decay", 0.001f, 0.1f, 0, false },
        { "decay", 0.001f, 0.05f, 2000, false },
        { "decay ending", 0.0005f, 0.002f, 0, false },
        { "release", 0.001f, 0.5f, 3000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdEnvelope framed = preparedEnvelope(rate(), c.attack, c.decay);
        if (c.before >= 0)
        {
            framed.trigger();
            for (long n = 0; n < c.before; ++n)
                framed.process();
        }
        if (c.release)
            framed.fastRelease(0.001f);
        // The copy starts from the same state, so any difference below comes from processFrame
        // alone.
        AdEnvelope single = framed;

        bool reachedIdle = framed.stage == AdEnvelope::idle;
        for (int frame = 0; frame < 400; ++frame)
        {
            float levels[4];
            framed.processFrame(levels);
            for (float level : levels)
            {
                const float expected = single.process();
                // memcmp compares the bits, so -0.0 against 0.0 fails here where == would pass.
                ASSERT_EQ(std::memcmp(&level, &expected, sizeof level), 0) << "frame " << frame;
            }
            ASSERT_EQ(framed.stage, single.stage);
            ASSERT_EQ(framed.level, single.level);
            reachedIdle = reachedIdle || framed.stage == AdEnvelope::idle;
        }
        // Only the cases that are idle already or end within the 1600 samples must reach idle; a
        // 50 ms decay lasts about 16000 samples at 192 kHz.
        if (c.decay < 0.01f || c.release || c.before < 0)
        {
            EXPECT_TRUE(reachedIdle);
        }
    }
}
