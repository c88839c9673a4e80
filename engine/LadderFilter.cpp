#include "engine/LadderFilter.h"

#include <complex>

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
    s1 = 0.0;
    s2 = 0.0;
    s3 = 0.0;
    s4 = 0.0;
    lastOutput = 0.0;
    // The cached tan and tanh are recomputed with the functions of the next sample.
    cachedCutoff = notCached;
    cachedGainExact = false;
    gainModulation = gainCutoff = notCached;
    approximateFeedbackTanh = {}; // tanh(0) = 0, whichever function
    libraryFeedbackTanh = {};
    predictedTanh = 0.0;
}

double LadderFilter::memorySamples(float heldModulation, float heldCutoff, float heldResonance, float heldDrive,
                                   float inputPeak, SteadyInput steady) const
{
    // The filter's slowest mode, from its loop linearised (tanh' = 1 at rest, where the
    // feedback is strongest, scaled down below). Each stage is G (1 + z^-1) / (1 - a z^-1) with
    // a = (1 - g) / (1 + g), and the loop of feedback f closes where H^4 = -1 / f: H = c,
    // c = f^(-1/4) e^(i pi (2m + 1) / 4), that is at z = (G + c a) / (c - G). Its radius r sets the
    // time constant -1 / ln r.
    const double fc = std::clamp(std::exp2(6.0 * static_cast<double>(heldModulation)) * heldCutoff, 10.0,
                                 static_cast<double>(maxCutoff));
    const double g = std::tan(3.141592653589793 * fc / sampleRate);
    const double G = g / (1.0 + g), a = (1.0 - g) / (1.0 + g);
    const double k = std::pow(std::clamp(static_cast<double>(heldResonance), 0.0, 1.0), 1.2) * 4.4171;
    if (k >= selfOscillationFeedback)
        return std::numeric_limits<double>::infinity();
    const auto timeConstant = [G, a](double feedback)
    {
        double radius = std::abs(a);
        if (feedback > 0.0)
        {
            const double magnitude = std::pow(feedback, -0.25);
            for (const double angle : { 0.25 * 3.141592653589793, 0.75 * 3.141592653589793 })
            {
                // The other two poles are these ones' conjugates.
                const std::complex<double> c = std::polar(magnitude, angle);
                radius = std::max(radius, std::abs((G + c * a) / (c - G)));
            }
        }
        return radius < 1.0 ? -1.0 / std::log(radius) : std::numeric_limits<double>::infinity();
    };

    // A restarted filter's distance from the running one starts within twice the reach of their
    // stages (the driven input's peak, plus 1 for the feedback's tanh) and shrinks with the
    // slowest mode, by e per time constant, once the transient of the four stages has passed:
    // with no feedback their four equal poles first rise as (n / tau)^3 / 6 before they fall,
    // and a little feedback parts them. The window lets the distance shrink by
    // e^-(14 + ln reach) over the slowest mode, plus that transient in time constants of a
    // stage: the equal poles' where there is no feedback, 3.5 below a feedback of 1.6 and 1
    // above. (Simulated on the linearised filter at every cutoff and resonance, the distance at
    // the low-pass and the high-pass outputs falls that far within the window; restarted at the
    // ends of the silences of 400 random patches, every one came within -120 dBFS of rendering
    // every sample.)
    static constexpr double margin = 14.0;
    const double driveGain = std::pow(10.0, std::clamp(static_cast<double>(heldDrive), 0.0, 1.0) * 24.0 / 20.0);
    const double reach = driveGain * std::max(0.0, static_cast<double>(inputPeak)) + 1.0;
    const double forgetting = margin + std::log(reach);
    double transient = 1.0;
    if (k < 1.6)
        transient = 3.5;
    if (!(k > 0.0))
    {
        // x - 3 ln(1 + x) + ln 6 = forgetting, for x from forgetting upwards (Newton's method on
        // a convex function: a few steps).
        double equalPoles = forgetting;
        for (int i = 0; i < 8; ++i)
            equalPoles -= (equalPoles - 3.0 * std::log1p(equalPoles) + std::log(6.0) - forgetting)
                          / (1.0 - 3.0 / (1.0 + equalPoles));
        transient = equalPoles - forgetting;
    }
    const double stageTimeConstant = -1.0 / std::log(std::abs(a));
    const auto window = [&](double feedback, double more)
    { return (forgetting + more) * timeConstant(feedback) + transient * stageTimeConstant; };
    const double linear = window(k, 0.0);

    // A steady oscillator that drives the feedback deep into its tanh makes the filter forget
    // faster: beyond |k y| = 1.5 the loop's gain k tanh'(k y) is below a fifth of k, and the
    // stages forget at their own, much faster, rate. The window then counts the feedback only
    // for the share of the time that the loop spends within |k y| < 1.5, at most 1.5 / (k Y) for
    // the ramps of a triangle or a saw of peak Y at the output (less for a sine), as a
    // proportionally weaker feedback; and it spans two of the oscillator's cycles at least, so
    // that it always holds the slow passages through zero of a low one. The oscillator's
    // fundamental below half the cutoff reaches the output through the four stages by
    // 1 / (1 + (f / fc)^2)^2 at least, and the feedback takes at most 1 off it: y + tanh(k y) = u
    // at its peak. (Measured as above, the factory presets that it shortens kept a margin of
    // 1.44 over the longest of their restarts; 190 random patches driven mostly by one
    // oscillator that is not a square, restarted 1000 times each, one of 1.23.)
    static constexpr double linearZone = 1.5;
    // The weaker feedback stands for a loop that moves in and out of its saturation; its window
    // takes two more time constants of it (restarted as in the test of this rule, the distance
    // left was then within a fifth of that of the linear window).
    static constexpr double saturatedMargin = 2.0;
    const double f = static_cast<double>(steady.frequency);
    if (!(steady.peak > 0.0f && f > 0.0 && f < 0.5 * fc && k > 0.0))
        return linear;
    const double passed = 1.0 + (f / fc) * (f / fc);
    const double u = driveGain * static_cast<double>(steady.peak) / (passed * passed);
    double lo = std::max(0.0, u - 1.0), hi = u; // y + tanh(k y) = u, by bisection
    for (int i = 0; i < 60; ++i)
    {
        const double y = 0.5 * (lo + hi);
        (y + std::tanh(k * y) > u ? hi : lo) = y;
    }
    const double loop = k * lo;
    if (!(loop > linearZone))
        return linear;
    const double saturated = std::max(window(k * linearZone / loop, saturatedMargin), 2.0 * sampleRate / f);
    return std::min(linear, saturated);
}
