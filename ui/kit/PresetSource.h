#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace brevindor
{

// An abstract bank of presets as the preset bar sees it: factory presets first, at indices
// 0 to getNumFactoryPresets() - 1, then the user presets. The bar browses, loads, saves,
// deletes, exports and imports through this interface alone and knows nothing of
// parameters, files or folders. Everything runs on the message thread.
class PresetSource
{
public:
    virtual ~PresetSource() = default;

    // Factory plus user presets.
    virtual int getNumPresets() = 0;
    // Indices below this are factory presets.
    virtual int getNumFactoryPresets() = 0;
    // The current preset's index; negative when no preset is current.
    virtual int getCurrentIndex() = 0;
    // A preset's display name; an empty String for an index out of range.
    virtual juce::String getPresetName(int index) = 0;
    // getPresetName of the current index.
    virtual juce::String getCurrentPresetName() = 0;
    // 0 <= index < getNumFactoryPresets().
    virtual bool isFactoryPreset(int index) = 0;
    // Applies the preset before the current one, wrapping from the first to the last.
    virtual void loadPrevious() = 0;
    // Applies the preset after the current one, wrapping from the last to the first.
    virtual void loadNext() = 0;
    // Applies the preset at the index and makes it current; an index out of range is ignored.
    virtual void loadPreset(int index) = 0;
    // Stores the current sound as a user preset under the name and makes it current;
    // false when nothing was stored.
    virtual bool saveUserPreset(const juce::String& name) = 0;
    // Deletes the current user preset, then applies another one; false when nothing was deleted.
    virtual bool deleteCurrentUserPreset() = 0;
    // Whether the current preset was changed since it was applied or stored.
    virtual bool isDirty() = 0;
    // Whether user presets can be saved and deleted.
    virtual bool canSaveUserPresets() = 0;
    // Whether export and import are offered.
    virtual bool supportsExportImport() = 0;
    // Writes the current sound to the file; true on success.
    virtual bool exportPreset(const juce::File& target) = 0;
    // Copies a preset file into the user bank and applies it; true on success.
    virtual bool importPreset(const juce::File& source) = 0;
    // The file pattern for the export and import choosers.
    virtual juce::String getFileWildcard() = 0;

    // Called after every change of the current preset that the source makes itself (a load,
    // and so a successful delete or import, and a successful save), once the new current
    // index and name are in place. Set by the preset bar and reset by it when it goes.
    std::function<void()> onChange;
};

} // namespace brevindor
