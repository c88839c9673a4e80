#include "engine/NoiseSource.h"

void NoiseSource::prepare(double newSampleRate)
{
    reset();
    sampleRate = newSampleRate;
    // 62.831856 is 2 pi x 10 Hz, the blocker's corner.
    pole = 1.0f - 62.831856f / static_cast<float>(sampleRate);
}

void NoiseSource::reset()
{
    x = seedX;
    y = seedY;
    z = seedZ;
    w = seedW;
    lastWhite = 0.0f;
    output = 0.0f;
}
