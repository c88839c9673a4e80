#include "engine/LadderFilter.h"

void LadderFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateF = static_cast<float>(sampleRate);
    maxCutoff = 0.45f * sampleRateF;
    piOverRate = 3.1415927f / sampleRateF;
    reset(); // also recomputes the gain, which depends on the rate
}

void LadderFilter::reset()
{
    s1 = 0.0f;
    s2 = 0.0f;
    s3 = 0.0f;
    s4 = 0.0f;
    lastOutput = 0.0f;
    // The cached tan and tanh are recomputed with the functions of the next sample.
    cachedCutoff = notCached;
    cachedFeedbackInput = 0.0f;
    cachedFeedbackTanh = 0.0f; // tanh(0), whichever function
    predictedTanh = 0.0f;
}
