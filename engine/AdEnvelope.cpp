/*
 * Keeps rate, level and coefficients in step outside the per-sample path; trigger and fastRelease
 * only switch the stage that process then follows.
 */
#include "engine/AdEnvelope.h"

void AdEnvelope::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void AdEnvelope::reset()
{
    level = 0.0f;
    stage = idle;
    updateCoefficients();
}

void AdEnvelope::setAttack(float seconds)
{
    attackSeconds = clampTime(seconds, minAttack, maxAttack);
    updateCoefficients();
}

void AdEnvelope::trigger()
{
    stage = attack;
}

void AdEnvelope::fastRelease(float seconds)
{
    // The level falls 1000-fold (60 dB) over sampleRate x seconds samples: 0.005 s at 192000 Hz is
    // 960 samples.
    releaseCoef = std::exp(-ln1000 / std::max(static_cast<float>(sampleRate) * seconds, 1.0f));
    stage = release;
}

void AdEnvelope::updateCoefficients()
{
    // Closes 99% of the gap to 1 within the attack time.
    attackCoef = 1.0f - std::exp(-ln100 / std::max(static_cast<float>(sampleRate) * attackSeconds, 1.0f));
    decayCoef = decayCoefficient();
    // From here setDecay recomputes only the decay coefficient.
    coefficientsCurrent = true;
}
