#pragma once
// The host's transport as the benchmarks give it to the processor: a tempo, a position in
// quarter notes that the benchmark advances block by block, and whether it plays.

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvo::bench
{

class Transport : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
};

} // namespace talvo::bench
