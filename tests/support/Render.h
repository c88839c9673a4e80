#pragma once
// Offline renders of the real processor: a fake play head, MIDI events at absolute sample
// positions, and host blocks of any size.

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/ParameterAccess.h"

#include <functional>
#include <optional>
#include <vector>

namespace talvo::test
{

// A host transport that advances with every rendered block.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    bool givesPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!givesPosition)
            return {};
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }

    void advance(int samples, double sampleRate)
    {
        if (playing)
            ppq += samples * bpm / (60.0 * sampleRate);
    }
};

struct TimedMessage
{
    long sample;
    juce::MidiMessage message;
};

struct StereoRender
{
    std::vector<float> left, right;
};

// Renders `length` samples through processBlock in blocks whose sizes come from nextBlock
// (called until the render is complete), delivering each message in the block that holds it.
inline StereoRender render(talvo::TalvoAudioProcessor& processor, long length, const std::vector<TimedMessage>& midi,
                           const std::function<int()>& nextBlock, FakePlayHead* playHead = nullptr,
                           int channels = 2)
{
    StereoRender out;
    out.left.assign((size_t)length, 0.0f);
    out.right.assign((size_t)length, 0.0f);

    processor.setPlayHead(playHead);
    juce::AudioBuffer<float> buffer(channels, 8192);
    juce::MidiBuffer events;
    long done = 0;
    while (done < length)
    {
        const int n = (int)std::min<long>(nextBlock(), length - done);
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        events.clear();
        for (const auto& m : midi)
            if (m.sample >= done && m.sample < done + n)
                events.addEvent(m.message, (int)(m.sample - done));

        processor.processBlock(buffer, events);

        for (int i = 0; i < n; ++i)
        {
            out.left[(size_t)(done + i)] = buffer.getSample(0, i);
            out.right[(size_t)(done + i)] = channels > 1 ? buffer.getSample(1, i) : 0.0f;
        }
        if (playHead != nullptr)
            playHead->advance(n, processor.getSampleRate());
        done += n;
    }
    processor.setPlayHead(nullptr);
    return out;
}

inline std::function<int()> fixedBlocks(int size)
{
    return [size] { return size; };
}


} // namespace talvo::test
