#pragma once

#include <cstddef>
#include <vector>

// The voice's four-to-one decimator: two half-band equiripple FIR stages, four times to twice
// the host rate and twice the host rate to the host rate, with the framework's design and
// arithmetic (juce::dsp::Oversampling with two FIR stages at maximum quality, of which it
// gives bit for bit the same output; its delay is 24 host samples at every rate).
//
// It differs in bookkeeping only: instead of shifting each stage's state by one sample per
// output sample, the even input samples of a whole block are appended to a history and the
// block's outputs are convolved from it, eight outputs at a time side by side (each output
// adds its terms in the framework's order, so nothing changes a bit). A block whose input is
// exactly zero while the history is exactly zero gives zeros without being convolved.
// Sized by prepare; no allocation afterwards.
class Decimator
{
public:
    // Designs the two stages and sizes the histories for blocks of up to maxHostSamples.
    void prepare(int maxHostSamples);

    // Clears the histories.
    void reset();

    // Decimates 4 x hostSamples oversampled samples from input into hostSamples samples of
    // output (hostSamples at most the prepared maximum).
    void process(const float* input, float* output, int hostSamples);

private:
    // One half-band stage. Its filter has 4n + 3 taps: the n + 1 distinct outer taps apply to
    // the even input samples in symmetric pairs, the centre tap (0.5) to the odd ones, which
    // reach it through a delay of n + 1 output samples.
    struct Stage
    {
        std::vector<float> taps;  // the outer taps 0, 2, 4, ..., 2n of the filter
        float centre = 0.5f;      // the filter's centre tap
        int span = 0;             // 2n + 1: the even samples before the newest that an output uses
        int delay = 0;            // n + 1
        std::vector<float> evens; // span samples of history, then the block's even samples
        std::vector<float> odds;  // delay samples of history, then the block's odd samples
        std::vector<float> out;   // the block's outputs, rounded up to whole groups of eight

        void design(float transitionWidth, float stopbandDecibels, int maxOutputs);
        void reset();
        bool historyIsZero() const;
        // Filters 2 x outputs samples of input into outputs samples of output.
        void process(const float* input, float* output, int outputs);
    };

    static bool allZero(const float* samples, std::size_t count);

    Stage fourToTwo, twoToOne;
    std::vector<float> middle; // the output of the first stage, at twice the host rate
};
