#include "plugin/MidiCcMap.h"

void MidiCcMap::init(juce::AudioProcessor& processor) { params = processor.getParameters(); }

void MidiCcMap::load() {}

void MidiCcMap::processMidi(const juce::MidiBuffer&) {}
