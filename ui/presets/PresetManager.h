#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/kit/PresetSource.h"

namespace talvo
{
class MorphState;
}

namespace talvo::presets
{

// The instrument's preset source: the twenty factory presets followed by the user's preset
// files, applied to and taken from the processor's parameter tree.
//
// User presets are XML files in <user application data>/Brevindor/TALVO/Presets, one per
// preset, named after it with the extension ".xml": root "PARAMETERS" (its attributes are
// the tree's root properties, among them "presetName"), one "PARAM" element with "id" and
// "value" per parameter except "morph". Loading any preset leaves "morph" and the morph
// snapshots as they are; the current preset's name is kept in the tree's root property
// "presetName", so that the next manager on the same tree finds it again. Files named as the
// framework names the temporary copy of a file it saves ("Kick_temp3f9a0c12.xml") are never
// presets: every scan of the folder leaves them out, and deletes those a minute old, which
// a save that never finished left behind (see plugin/SaveLeftovers.h).
//
// Built by the editor on the processor's tree and morph state, both of which outlive it.
// Everything runs on the message thread. Failures are reported only through the results of
// save, delete, export and import.
class PresetManager : public brevindor::PresetSource
{
public:
    // Rescans the user preset folder and finds the current preset by the tree's "presetName";
    // loads nothing and changes no parameter.
    PresetManager(juce::AudioProcessorValueTreeState& tree, MorphState& morph);
    ~PresetManager() override;

    int getNumPresets() override;
    int getNumFactoryPresets() override;
    int getCurrentIndex() override;
    juce::String getPresetName(int index) override;
    juce::String getCurrentPresetName() override;
    bool isFactoryPreset(int index) override;
    void loadPrevious() override;
    void loadNext() override;
    void loadPreset(int index) override;
    // Saves the current parameters under the typed name, trimmed, without the characters file
    // names may not hold and within 234 bytes of UTF-8. Saving under a user preset's own name
    // replaces it; a name that meets another preset's only after that cleaning, or is a
    // factory preset's name, is numbered as imports are ("ACDC-2", "Init-2"), and so is a
    // name that has the form of a save's temporary copy ("Kick_temp1a" is saved as
    // "Kick_temp1a-2").
    bool saveUserPreset(const juce::String& name) override;
    bool deleteCurrentUserPreset() override;
    bool isDirty() override;
    bool canSaveUserPresets() override;
    bool supportsExportImport() override;
    bool exportPreset(const juce::File& target) override;
    bool importPreset(const juce::File& source) override;
    juce::String getFileWildcard() override;

private:
    juce::File getUserPresetFolder() const;
    void rescanUserPresets();
    void resetParametersExceptMorph();
    void applyFactoryPreset(int index);
    void applyUserPreset(const juce::File& file);
    void syncIndexFromState();
    float getMorphValue() const;
    void setMorphValue(float value);

    // The position of `file` in the user list as a preset index, or -1.
    int indexOfUserPreset(const juce::File& file) const;

    juce::AudioProcessorValueTreeState* apvts;
    MorphState* morphState;
    juce::Array<juce::File> userPresets; // sorted by file name, letter case ignored
    int currentIndex = 0;                // never negative

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetManager)
};

// Removes the first "PARAM" child whose "id" is "morph", if there is one.
void stripMorphParam(juce::XmlElement& element);

} // namespace talvo::presets
