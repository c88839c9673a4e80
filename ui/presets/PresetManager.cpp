#include "ui/presets/PresetManager.h"

#include "plugin/FileReading.h"
#include "plugin/MorphState.h"
#include "plugin/NumberText.h"
#include "plugin/SaveLeftovers.h"
#include "plugin/SafeXml.h"
#include "plugin/SavedState.h"
#include "ui/presets/FactoryPresets.h"

namespace talvo::presets
{
namespace
{
const juce::Identifier presetNameProperty{"presetName"};
const juce::String morphId{"morph"};
const juce::String presetExtension{".xml"};

// An import whose file name gives no usable preset name is stored under this one.
const juce::String fallbackImportName{"Imported"};

// Orders preset files by file name ignoring letter case, as a user reads the list ("bass",
// "Kick-2", "kick"); names that differ only in letter case keep a fixed order.
struct ByFileNameIgnoringCase
{
    static int compareElements(const juce::File& first, const juce::File& second)
    {
        const auto a = first.getFileName();
        const auto b = second.getFileName();
        const int ignoringCase = a.compareIgnoreCase(b);
        return ignoringCase != 0 ? ignoringCase : a.compare(b);
    }
};

// The longest file name stem of a user preset, in UTF-8 bytes. A preset file is written
// through a temporary file beside it, named after it plus "_temp", up to eight hex digits,
// rarely a collision number ("_2") and ".xml"; that name, up to 21 bytes longer than the
// stem, must also fit the file system's limit of 255 bytes per name.
constexpr int maxStemBytes = 255 - 21;

// The longest start of `text` that takes at most `maxBytes` bytes in UTF-8, cut between
// characters.
juce::String cutToUtf8Bytes(const juce::String& text, int maxBytes)
{
    auto p = text.getCharPointer();
    int bytes = 0;
    int characters = 0;
    for (;;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;
        bytes += static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(c));
        if (bytes > maxBytes)
            break;
        ++characters;
    }
    return text.substring(0, characters);
}

// The file name stem a typed name is stored under: without the characters file names may
// not hold, and short enough to save whatever its script.
juce::String presetStem(const juce::String& name)
{
    return cutToUtf8Bytes(juce::File::createLegalFileName(name), maxStemBytes).trimEnd();
}

bool isFactoryPresetName(const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name == name)
            return true;
    return false;
}

// Whether a preset name has the form of the name of a save's temporary copy
// ("Kick_temp3f9a0c12"): such files are never listed, so no preset may be saved under one.
bool isTemporaryCopyStem(const juce::String& stem)
{
    return talvo::isTemporaryCopyName(stem + presetExtension);
}

// The first of stem, stem-2, stem-3 and so on that names no file in the folder, no factory
// preset and no temporary copy, each cut so that the number still fits. A numbered name
// never has a temporary copy's form: that ends in hex or decimal digits after "_temp".
juce::File firstFreePresetFile(const juce::File& folder, const juce::String& stem)
{
    for (int k = 1;; ++k)
    {
        const auto suffix = k == 1 ? juce::String() : "-" + juce::String(k);
        const auto candidate =
            cutToUtf8Bytes(stem, maxStemBytes - static_cast<int>(suffix.getNumBytesAsUTF8())).trimEnd() + suffix;
        const auto file = folder.getChildFile(candidate + presetExtension);
        if (!isFactoryPresetName(candidate) && !isTemporaryCopyStem(candidate) && !file.exists()
            && !file.isSymbolicLink())
            return file;
    }
}

// A legal file name made only of dots and blanks would give a hidden or odd file (".xml",
// "..xml") with no visible preset name.
bool isUsablePresetName(const juce::String& legalName)
{
    return legalName.removeCharacters(".").containsNonWhitespaceChars();
}

bool hasParameterTreeRoot(const juce::XmlElement& element, const juce::ValueTree& state)
{
    // hasTagName would assert on a root that differs only in letter case.
    return element.getTagName().equalsIgnoreCase(state.getType().toString());
}

std::unique_ptr<juce::XmlElement> currentStateWithoutMorph(juce::AudioProcessorValueTreeState& apvts)
{
    auto element = talvo::createXml(apvts.copyState());
    if (element != nullptr)
        stripMorphParam(*element);
    return element;
}

bool writePresetFile(const juce::XmlElement& element, const juce::File& target)
{
    return element.writeTo(target, {});
}

bool makeFolder(const juce::File& folder)
{
    return folder.isDirectory() || folder.createDirectory().wasOk();
}

} // namespace

void stripMorphParam(juce::XmlElement& element)
{
    for (auto* child : element.getChildWithTagNameIterator("PARAM"))
    {
        if (child->getStringAttribute("id") == morphId)
        {
            element.removeChildElement(child, true);
            return;
        }
    }
}

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& tree, MorphState& morph)
    : apvts(&tree), morphState(&morph)
{
    rescanUserPresets();
    syncIndexFromState();
}

PresetManager::~PresetManager() = default;

int PresetManager::getNumPresets()
{
    return getNumFactoryPresets() + userPresets.size();
}

int PresetManager::getNumFactoryPresets()
{
    return static_cast<int>(getFactoryPresets().size());
}

int PresetManager::getCurrentIndex()
{
    return currentIndex;
}

juce::String PresetManager::getPresetName(int index)
{
    if (isFactoryPreset(index))
        return getFactoryPresets()[static_cast<size_t>(index)].name;

    const int position = index - getNumFactoryPresets();
    if (juce::isPositiveAndBelow(position, userPresets.size()))
        return userPresets.getReference(position).getFileNameWithoutExtension();

    return {};
}

juce::String PresetManager::getCurrentPresetName()
{
    return getPresetName(currentIndex);
}

bool PresetManager::isFactoryPreset(int index)
{
    return juce::isPositiveAndBelow(index, getNumFactoryPresets());
}

void PresetManager::loadPrevious()
{
    const int n = getNumPresets();
    if (n >= 1)
        loadPreset((currentIndex + n - 1) % n);
}

void PresetManager::loadNext()
{
    const int n = getNumPresets();
    if (n >= 1)
        loadPreset((currentIndex + 1) % n);
}

void PresetManager::loadPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, getNumPresets()))
        return;

    if (isFactoryPreset(index))
        applyFactoryPreset(index);
    else
        applyUserPreset(userPresets.getReference(index - getNumFactoryPresets()));

    // A user file that cannot be read still becomes current, with the parameters unchanged.
    currentIndex = index;
    apvts->state.setProperty(presetNameProperty, getPresetName(index), nullptr);

    if (onChange)
        onChange();
}

bool PresetManager::saveUserPreset(const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;

    const auto stem = presetStem(trimmed);
    if (!isUsablePresetName(stem))
        return false;

    const auto folder = getUserPresetFolder();
    if (!makeFolder(folder))
        return false;

    // Saving under a preset's own name updates it. A name that only meets another preset's
    // after cleaning or cutting, or that is a factory preset's name, gets a number instead,
    // so no other preset is replaced and the saved one is found again by its name; so does a
    // name of a temporary copy's form, which the list never shows.
    auto target = folder.getChildFile(stem + presetExtension);
    const bool updatesItsOwnFile =
        stem == trimmed && isRegularFile(target) && !isFactoryPresetName(stem) && !isTemporaryCopyStem(stem);
    if (!updatesItsOwnFile)
        target = firstFreePresetFile(folder, stem);

    const auto element = currentStateWithoutMorph(*apvts);
    if (element == nullptr || !writePresetFile(*element, target))
        return false;

    rescanUserPresets();
    const int index = indexOfUserPreset(target);
    if (index >= 0)
    {
        currentIndex = index;
        apvts->state.setProperty(presetNameProperty, getPresetName(index), nullptr);
    }

    if (onChange)
        onChange();
    return true;
}

bool PresetManager::deleteCurrentUserPreset()
{
    if (isFactoryPreset(currentIndex))
        return false;

    const int position = currentIndex - getNumFactoryPresets();
    if (!juce::isPositiveAndBelow(position, userPresets.size()))
        return false;

    if (!userPresets.getReference(position).deleteFile())
        return false;

    rescanUserPresets();

    // The preset that followed the deleted one takes its place; after the last user preset
    // the one before it does.
    currentIndex = juce::jmin(currentIndex, juce::jmax(getNumPresets() - 1, 0));
    loadPreset(currentIndex);
    return true;
}

bool PresetManager::isDirty()
{
    return false;
}

bool PresetManager::canSaveUserPresets()
{
    return true;
}

bool PresetManager::supportsExportImport()
{
    return true;
}

bool PresetManager::exportPreset(const juce::File& target)
{
    const auto element = currentStateWithoutMorph(*apvts);
    if (element == nullptr)
        return false;

    if (target.hasFileExtension("xml"))
        return writePresetFile(*element, target);

    // The chooser asked about overwriting the file the user picked, not about this one.
    const auto withExtension = target.withFileExtension("xml");
    if (withExtension.exists())
        return false;

    return writePresetFile(*element, withExtension);
}

bool PresetManager::importPreset(const juce::File& source)
{
    const auto element = talvo::parseXmlFile(source);
    if (element == nullptr || !hasParameterTreeRoot(*element, apvts->state))
        return false;

    const auto folder = getUserPresetFolder();
    if (!makeFolder(folder))
        return false;

    auto base = presetStem(source.getFileNameWithoutExtension());
    if (!isUsablePresetName(base))
        base = fallbackImportName;

    const auto target = firstFreePresetFile(folder, base);

    // The copy is written as it was read, "morph" and "presetName" included.
    if (!writePresetFile(*element, target))
        return false;

    rescanUserPresets();
    const int index = indexOfUserPreset(target);
    if (index < 0)
        return false;

    loadPreset(index);
    return true;
}

juce::String PresetManager::getFileWildcard()
{
    return "*.xml";
}

juce::File PresetManager::getUserPresetFolder() const
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Brevindor")
        .getChildFile("TALVO")
        .getChildFile("Presets");
}

void PresetManager::rescanUserPresets()
{
    userPresets.clearQuick();

    // Temporary copies of saves are never presets; those of saves that never finished go.
    const auto folder = getUserPresetFolder();
    talvo::removeSaveLeftovers(folder, presetExtension);
    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + presetExtension))
            if (!talvo::isTemporaryCopyName(file.getFileName()) && talvo::isRegularFile(file))
                userPresets.add(file);

    ByFileNameIgnoringCase order;
    userPresets.sort(order);
}

void PresetManager::resetParametersExceptMorph()
{
    for (auto* parameter : apvts->processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() != morphId)
                ranged->setValueNotifyingHost(ranged->getDefaultValue());
}

void PresetManager::applyFactoryPreset(int index)
{
    if (!isFactoryPreset(index))
        return;

    resetParametersExceptMorph();

    for (const auto& [identifier, value] : getFactoryPresets()[static_cast<size_t>(index)].values)
        if (auto* parameter = apvts->getParameter(identifier))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void PresetManager::applyUserPreset(const juce::File& file)
{
    const auto element = talvo::parseXmlFile(file);
    if (element == nullptr || !hasParameterTreeRoot(*element, apvts->state))
        return;

    // A file is not allowed to move "morph": write the amount back and drop the blend that
    // the writes left pending, so the values just loaded stay.
    const float morphBefore = getMorphValue();
    talvo::replaceParameterState(*apvts, talvo::xml::toValueTree(*element));
    setMorphValue(morphBefore);
    morphState->cancelPendingUpdate();
}

void PresetManager::syncIndexFromState()
{
    if (!apvts->state.hasProperty(presetNameProperty))
        return;

    const auto name = apvts->state.getProperty(presetNameProperty).toString();
    for (int i = 0; i < getNumPresets(); ++i)
    {
        if (getPresetName(i) == name)
        {
            currentIndex = i;
            return;
        }
    }
}

float PresetManager::getMorphValue() const
{
    if (const auto* value = apvts->getRawParameterValue(morphId))
        return value->load();
    return 0.0f;
}

void PresetManager::setMorphValue(float value)
{
    if (auto* parameter = apvts->getParameter(morphId))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

int PresetManager::indexOfUserPreset(const juce::File& file) const
{
    const int position = userPresets.indexOf(file);
    return position >= 0 ? static_cast<int>(getFactoryPresets().size()) + position : -1;
}

} // namespace talvo::presets
