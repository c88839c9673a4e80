#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"

namespace talvo::ui
{

TalvoEditor::TalvoEditor(TalvoAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner)
{
    setSize(1200, 750);
}

TalvoEditor::~TalvoEditor() = default;

void TalvoEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

} // namespace talvo::ui
