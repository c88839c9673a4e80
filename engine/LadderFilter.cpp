#include "engine/LadderFilter.h"

void LadderFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateF = static_cast<float>(sampleRate);
    maxCutoff = 0.45f * sampleRateF;
    cachedCutoff = notCached; // the gain depends on the rate
    reset();
}

void LadderFilter::reset()
{
    s1 = 0.0f;
    s2 = 0.0f;
    s3 = 0.0f;
    s4 = 0.0f;
    lastOutput = 0.0f;
}
