#pragma once
// Signal helpers shared by the tests: measurements of rendered audio as a listener would
// judge it (level, pitch, onset, finiteness), and a scope that flushes denormals the way
// the audio callback does.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace talvo::test
{

// Flush-to-zero and denormals-are-zero for the lifetime of the scope, as the processor's
// audio callback sets them.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#endif
    }
    ~ScopedFlushDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved);
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved = 0;
};

inline std::vector<float> impulse(std::size_t length, std::size_t at = 0)
{
    std::vector<float> v(length, 0.0f);
    if (at < length)
        v[at] = 1.0f;
    return v;
}

inline std::vector<float> sine(double frequency, double sampleRate, std::size_t length, float amplitude = 1.0f)
{
    std::vector<float> v(length);
    for (std::size_t i = 0; i < length; ++i)
        v[i] = amplitude * (float)std::sin(2.0 * M_PI * frequency * (double)i / sampleRate);
    return v;
}

inline double rms(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (double)x[i] * (double)x[i];
    return std::sqrt(sum / (double)n);
}

inline double rms(const std::vector<float>& x) { return rms(x.data(), x.size()); }

inline float peak(const float* x, std::size_t n)
{
    float p = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

inline float peak(const std::vector<float>& x) { return peak(x.data(), x.size()); }

inline bool allFinite(const float* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

inline bool allFinite(const std::vector<float>& x) { return allFinite(x.data(), x.size()); }

inline double mean(const std::vector<float>& x)
{
    if (x.empty())
        return 0.0;
    double sum = 0.0;
    for (float v : x)
        sum += v;
    return sum / (double)x.size();
}

// Frequency from the rising zero crossings between first and last crossing, with linear
// interpolation of each crossing's position. Returns 0 when fewer than two crossings exist.
inline double pitchByZeroCrossings(const float* x, std::size_t n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double frac = (double)(-x[i - 1]) / (double)(x[i] - x[i - 1]);
            const double pos = (double)(i - 1) + frac;
            if (first < 0.0)
                first = pos;
            last = pos;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return (double)(count - 1) * sampleRate / (last - first);
}

inline double pitchByZeroCrossings(const std::vector<float>& x, double sampleRate)
{
    return pitchByZeroCrossings(x.data(), x.size(), sampleRate);
}

// Index of the first sample whose magnitude exceeds the threshold, or -1.
inline long onsetIndex(const float* x, std::size_t n, float threshold = 1.0e-6f)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(x[i]) > threshold)
            return (long)i;
    return -1;
}

inline long onsetIndex(const std::vector<float>& x, float threshold = 1.0e-6f)
{
    return onsetIndex(x.data(), x.size(), threshold);
}

// Largest absolute difference between consecutive samples.
inline float largestJump(const std::vector<float>& x)
{
    float j = 0.0f;
    for (std::size_t i = 1; i < x.size(); ++i)
        j = std::max(j, std::abs(x[i] - x[i - 1]));
    return j;
}

} // namespace talvo::test
