/*
 * Sets the oscillator's running rate and the frequency ceiling derived from it, then returns the
 * phase, sync residual, sub output and flip-flop to a cycle start.
 */
#include "engine/Vco.h"

void Vco::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateF = static_cast<float>(sampleRate);
    maxFrequency = 0.45f * sampleRateF;
    cachedFrequency = std::numeric_limits<float>::quiet_NaN(); // the increment depends on the rate
    reset();
}

void Vco::reset()
{
    phase = 0.0f;
    syncResidual = 0.0f;
    subOutput = 0.0f;
    flipFlop = true;
}
