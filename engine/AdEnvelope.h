#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

// Attack/decay envelope with exponential segments and no sustain. A trigger starts the
// attack from the current level; the attack hands over to the decay once it comes within 1%
// of full level, and the decay ends in silence (idle) 100 dB down. A third stage, the fast
// release, is entered only on demand (all notes off). Times are in seconds and turn into
// per-sample coefficients, so the curves do not depend on the rate.
// Plain value type: no allocation, no virtual calls; process and setDecay are inline, and
// setDecay recomputes the decay coefficient only when the time changes.
struct AdEnvelope
{
    static constexpr int idle = 0;
    static constexpr int attack = 1;
    static constexpr int decay = 2;
    static constexpr int release = 3; // the fast release

    // Stores the running rate (four times the host rate in the engine), goes idle at level 0
    // and recomputes the coefficients.
    void prepare(double newSampleRate);

    // Goes idle at level 0 and recomputes the coefficients; rate and times stay.
    void reset();

    // Sets the attack time in seconds, held within 0.0005..2.
    void setAttack(float seconds);

    // Sets the decay time in seconds, held within 0.002..8 (called once per host sample).
    void setDecay(float seconds);

    // Starts the attack from the current level.
    void trigger();

    // Falls 60 dB in the given time from the current level, then goes idle.
    void fastRelease(float seconds);

    // Advances one sample and returns the new level.
    float process();

    // process for `count` samples in a row, their levels into levels. Within a decay or the
    // fast release that goes on past the last of them, the levels are the same products as
    // sample by sample, without a stage decision per sample.
    template <std::size_t count>
    void processFrame(float (&levels)[count]);

    // Recomputes the attack and decay coefficients from the rate and the two times.
    void updateCoefficients();

    double sampleRate = 48000.0;  // Hz, the running rate; set through prepare only
    float attackSeconds = 0.001f; // s, 0.0005..2; written through setAttack
    float decaySeconds = 0.25f;   // s, 0.002..8; written through setDecay
    float attackCoef = 0.0f;      // 1 - exp(-ln 100 / attack samples): the share of the way to 1 per sample
    float decayCoef = 0.0f;       // exp(-ln 1000 / decay samples): -60 dB over the decay time
    float releaseCoef = 0.0f;     // exp(-ln 1000 / release samples), set by fastRelease
    float level = 0.0f;           // the current output, 0..1
    int stage = idle;             // idle, attack, decay or release

private:
    static constexpr float silenceLevel = 0.00001f; // 100 dB down: the decay ends there
    static constexpr float ln100 = 4.6051702f;
    static constexpr float ln1000 = 6.9077554f;
    static constexpr float minAttack = 0.0005f, maxAttack = 2.0f;
    static constexpr float minDecay = 0.002f, maxDecay = 8.0f;

    // seconds held within lo..hi; a NaN falls to lo, so a coefficient never turns NaN.
    static float clampTime(float seconds, float lo, float hi);
    float decayCoefficient() const;

    bool coefficientsCurrent = false; // the coefficients match the rate and the two times
};

inline float AdEnvelope::clampTime(float seconds, float lo, float hi)
{
    return seconds > lo ? (seconds < hi ? seconds : hi) : lo;
}

inline float AdEnvelope::decayCoefficient() const
{
    // max(.., 1): a decay shorter than one sample still gives a finite coefficient.
    return std::exp(-ln1000 / std::max(static_cast<float>(sampleRate) * decaySeconds, 1.0f));
}

inline void AdEnvelope::setDecay(float seconds)
{
    const float clamped = clampTime(seconds, minDecay, maxDecay);
    if (!coefficientsCurrent)
    {
        decaySeconds = clamped;
        updateCoefficients();
        return;
    }
    // The engine sets the decay on every host sample; the attack coefficient never depends on it.
    if (clamped != decaySeconds)
    {
        decaySeconds = clamped;
        decayCoef = decayCoefficient();
    }
}

inline float AdEnvelope::process()
{
    static constexpr float handover = 0.99f;   // within 1% of full level

    switch (stage)
    {
    case attack:
        level = (1.0f - level) * attackCoef + level;
        if (level >= handover)
        {
            level = 1.0f;
            stage = decay;
        }
        return level;
    case decay:
    case release:
        level *= stage == decay ? decayCoef : releaseCoef;
        if (level < silenceLevel)
        {
            level = 0.0f;
            stage = idle;
        }
        return level;
    default:
        level = 0.0f;
        return 0.0f;
    }
}

template <std::size_t count>
inline void AdEnvelope::processFrame(float (&levels)[count])
{
    if (stage == idle)
    {
        level = 0.0f;
        for (auto& l : levels)
            l = 0.0f;
        return;
    }
    if (stage == decay || stage == release)
    {
        // The level only falls (the coefficient lies below 1): if the last one stays at or
        // above silence, so do all before it.
        const float coefficient = stage == decay ? decayCoef : releaseCoef;
        float next = level;
        for (std::size_t k = 0; k < count; ++k)
        {
            next *= coefficient;
            levels[k] = next;
        }
        if (!(levels[count - 1] < silenceLevel))
        {
            level = next;
            return;
        }
    }
    for (std::size_t k = 0; k < count; ++k)
        levels[k] = process();
}
