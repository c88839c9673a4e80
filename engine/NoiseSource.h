#pragma once

#include <cstdint>

// White noise for the voice: Marsaglia's xorshift128 generator from a fixed seed, mapped to
// -1..1 and passed through a one-pole DC blocker with a 10 Hz corner. The seed is applied
// again by prepare and reset, so the sequence after every reset is the same.
// Plain value type: no allocation, no virtual calls; process is inline.
struct NoiseSource
{
    // Stores the running rate (four times the host rate in the engine), re-seeds the
    // generator, clears the blocker and computes its pole.
    void prepare(double newSampleRate);

    // Re-seeds the generator and clears the blocker; rate and pole stay.
    void reset();

    // The next sample, about -1..1 with no DC.
    float process();

    // The last of the next count samples: the same as count calls of process.
    template <int count>
    float processFrame();

    static constexpr std::uint32_t seedX = 123456789u;
    static constexpr std::uint32_t seedY = 362436069u;
    static constexpr std::uint32_t seedZ = 521288629u;
    static constexpr std::uint32_t seedW = 88675123u;

    double sampleRate = 48000.0; // Hz, the running rate
    std::uint32_t x = seedX;     // generator state, oldest word
    std::uint32_t y = seedY;     // generator state
    std::uint32_t z = seedZ;     // generator state
    std::uint32_t w = seedW;     // generator state, newest word (the last value drawn)
    float lastWhite = 0.0f;      // the blocker's input memory, -1..1
    float output = 0.0f;         // the blocker's output memory (the last sample)
    // The blocker's coefficient, 1 - 2 pi 10 Hz / rate, just below 1 (for 48 kHz until prepare).
    float pole = 1.0f - 62.831856f / 48000.0f;
};

inline float NoiseSource::process()
{
    static constexpr float twoToMinus31 = 4.656612873e-10f; // maps 0..2^32 onto 0..2

    const std::uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);

    const float white = static_cast<float>(w) * twoToMinus31 - 1.0f;
    output = pole * output + (white - lastWhite);
    lastWhite = white;
    return output;
}

template <int count>
inline float NoiseSource::processFrame()
{
    // The state in locals, which the compiler keeps in registers across the samples.
    NoiseSource local = *this;
    float last = 0.0f;
    for (int k = 0; k < count; ++k)
        last = local.process();
    x = local.x;
    y = local.y;
    z = local.z;
    w = local.w;
    lastWhite = local.lastWhite;
    output = local.output;
    return last;
}
