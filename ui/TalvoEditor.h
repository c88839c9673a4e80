#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvo
{
class TalvoAudioProcessor;
}

namespace talvo::ui
{

// The instrument's editor window, fixed at 1200 x 750 pixels.
class TalvoEditor : public juce::AudioProcessorEditor
{
public:
    explicit TalvoEditor(TalvoAudioProcessor& owner);
    ~TalvoEditor() override;

    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvoEditor)
};

} // namespace talvo::ui
