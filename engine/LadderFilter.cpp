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
    s1 = 0.0f;
    s2 = 0.0f;
    s3 = 0.0f;
    s4 = 0.0f;
    lastOutput = 0.0f;
    // The cached tan and tanh are recomputed with the functions of the next sample.
    cachedCutoff = notCached;
    approximateFeedbackTanh = {}; // tanh(0) = 0, whichever function
    libraryFeedbackTanh = {};
    predictedTanh = 0.0f;
}

float LadderFilter::processRinging(float input, float G) { return processWithGain<LibraryMath>(input, G); }

double LadderFilter::memorySamples(float heldModulation, float heldCutoff, float heldResonance) const
{
    // The filter's slowest mode, from its loop linearised at rest (tanh' = 1, where the
    // feedback is strongest). Each stage is G (1 + z^-1) / (1 - a z^-1) with a = (1 - g) / (1 + g),
    // and the loop closes where H^4 = -1 / k: H = c, c = k^(-1/4) e^(i pi (2m + 1) / 4), that is
    // at z = (G + c a) / (c - G). Its radius r sets the time constant -1 / ln r.
    const double fc = std::clamp(std::exp2(6.0 * static_cast<double>(heldModulation)) * heldCutoff, 10.0,
                                 static_cast<double>(maxCutoff));
    const double g = std::tan(3.141592653589793 * fc / sampleRate);
    const double G = g / (1.0 + g), a = (1.0 - g) / (1.0 + g);
    const double k = std::pow(std::clamp(static_cast<double>(heldResonance), 0.0, 1.0), 1.2) * 4.4171;
    if (k >= selfOscillationFeedback)
        return std::numeric_limits<double>::infinity();
    double radius = std::abs(a);
    if (k > 0.0)
    {
        const double magnitude = std::pow(k, -0.25);
        for (const double angle : { 0.25 * 3.141592653589793, 0.75 * 3.141592653589793 })
        {
            // The other two poles are these ones' conjugates.
            const std::complex<double> c = std::polar(magnitude, angle);
            radius = std::max(radius, std::abs((G + c * a) / (c - G)));
        }
    }
    if (!(radius < 1.0))
        return std::numeric_limits<double>::infinity();

    // A restarted filter's distance from the running one shrinks by r per sample down to the
    // last bits of the state, where rounding keeps it alive until the two happen to round
    // alike, which takes a while longer where the signal moves slowly. Restarted thousands of
    // times in the silence of running voices, the factory presets met the running filter
    // within 52 time constants, and within 9 ms where the time constant is short; the window
    // takes both with a margin of about two. (Some inputs, a square wave that holds the stages on a
    // few values, can keep the last bit apart far longer: the distance left is then a
    // rounding, within -130 dBFS at the output.)
    static constexpr double timeConstants = 96.0;
    const double shortest = 0.02 * sampleRate;
    return std::max(shortest, timeConstants * (-1.0 / std::log(radius)));
}
