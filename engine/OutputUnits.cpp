#include "engine/OutputUnits.h"

void DcBlocker::prepare(double newSampleRate, float newCornerHz) noexcept
{
    sampleRate = newSampleRate;
    cornerHz = newCornerHz;
    lastInput = 0.0f;
    lastOutput = 0.0f;
    // A rate of 0 or less (never given by a host) would make the pole infinite; a pole of 1
    // then passes the signal through unchanged instead of blowing up.
    pole = sampleRate > 0.0 ? 1.0f - cornerHz * 6.2831855f / static_cast<float>(sampleRate) : 1.0f;
}

void DcBlocker::reset() noexcept
{
    lastInput = 0.0f;
    lastOutput = 0.0f;
}

void OutputStage::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void OutputStage::reset() noexcept
{
    pan = 0.0f;
    panTarget = 0.0f;
    panStep = 0.0f;
    panStepsLeft = 0;
}

void OutputStage::setPan(float target, float vcaLevel) noexcept
{
    panTarget = std::clamp(target, -1.0f, 1.0f);

    if (vcaLevel < jumpBelowLevel)
    {
        pan = panTarget;
        panStepsLeft = 0;
        panStep = 0.0f;
        return;
    }

    // Halves away from zero: 220.5 samples at 44.1 kHz become 221.
    const long steps = std::lround(sampleRate * glideSeconds);
    if (steps > 0)
    {
        panStepsLeft = static_cast<int>(steps);
        panStep = (panTarget - pan) / static_cast<float>(steps);
    }
    else
    {
        panStepsLeft = 0;
        pan = panTarget;
        panStep = 0.0f;
    }
}
