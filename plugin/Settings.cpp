#include "plugin/Settings.h"

#include "plugin/FileReading.h"
#include "plugin/FrameworkVersion.h"
#include "plugin/NumberText.h"
#include "plugin/SaveLeftovers.h"

#include <atomic>

namespace talvo
{
namespace
{

// Whether a value may stay in the settings object. The framework's writer hands every value
// that holds a '<' to its recursive XML parser, to store it as an element; such a value must be
// a document the bounded reader accepts, or the next save could overflow the stack. No value
// the instrument writes holds one.
bool isStorableValue(const juce::String& value)
{
    return !value.containsChar('<') || xml::parseDocument(value) != nullptr;
}

// Sets the keys the settings file holds, as the framework's own reading of its XML format sets
// them: one per VALUE element with a name, its "val" attribute or its first child element as
// text. The file is read by the bounded reader; a file that is not a regular file, is too large
// or does not pass that reader sets nothing, and an entry whose value may not be stored is
// skipped. Keys the file does not hold keep their values, and nothing is marked as unsaved.
void readSettingsFile(juce::PropertiesFile& settings)
{
    const auto document = parseXmlFile(settingsFile());
    if (document == nullptr || document->getTagName() != "PROPERTIES")
        return;

    // The framework reads the values without the object's lock; a processor made on another
    // thread may read them meanwhile.
    const juce::ScopedLock lock(settings.getLock());
    for (const auto* entry : document->getChildIterator())
    {
        if (entry->getTagName() != "VALUE")
            continue;

        const auto name = entry->getStringAttribute("name");
        const auto* element = entry->getFirstChildElement();
        const auto value = element != nullptr
            ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
            : entry->getStringAttribute("val");
        if (name.isNotEmpty() && isStorableValue(value))
            settings.getAllProperties().set(name, value);
    }
}

} // namespace

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TALVO";
    options.filenameSuffix = "settings";
    options.folderName = "Brevindor/TALVO";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFile()
{
    const auto options = settingsOptions();
#if JUCE_MAC
    return options.getDefaultFile();
#else
    // On Linux the framework's default puts the file in a visible folder of the home
    // directory; it belongs with the user's application data, beside the presets.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(options.folderName)
        .getChildFile(options.applicationName)
        .withFileExtension(options.filenameSuffix);
#endif
}

std::unique_ptr<juce::PropertiesFile> makeGlobalSettings()
{
    // The framework's constructor would read the file with its own unbounded reader, which
    // waits on a FIFO and recurses into every nesting level. Made without a file, the object
    // reads nothing; it is then pointed at the settings file (its file member is not const, and
    // every later read and write of the object goes through it) and reads it the bounded way.
    static_assert(frameworkIs(7, 0, 5),
                  "plugin/Settings.cpp points a juce::PropertiesFile made without a file at the "
                  "settings file by writing through the const reference getFile() returns: in JUCE "
                  "7.0.5 that is the object's own non-const member `file`, which every later save "
                  "and reload of the object uses. Re-check that it still is, and whether the "
                  "framework's constructor still reads the file with its own unbounded reader (if "
                  "not, make the object on the settings file instead); then name the new version "
                  "here.");
    auto settings = std::make_unique<juce::PropertiesFile>(juce::File(), settingsOptions());
    const_cast<juce::File&>(settings->getFile()) = settingsFile();
    readSettingsFile(*settings);

    // The framework saves the file through a temporary copy beside it, which a host that died
    // during a save leaves behind.
    removeSaveLeftovers(settingsFile().getParentDirectory(), settingsFile().getFileExtension());
    return settings;
}

juce::InterProcessLock& settingsFileLock()
{
    // The framework keeps the lock file in a folder shared by every user, so the name carries
    // this user's settings path: another user's lock neither blocks nor fails this one's.
    static juce::InterProcessLock lock(
        "TALVO.settings." + juce::String::toHexString(settingsFile().getFullPathName().hashCode64()));
    return lock;
}

void reloadSettings()
{
    readSettingsFile(globalSettings());
}

bool writeSetting(const juce::String& key, const juce::var& value)
{
    auto& lock = settingsFileLock();
    const bool locked = lock.enter(settingsLockTimeoutMs);
    if (locked)
        reloadSettings();

    globalSettings().setValue(key, valueText(value));
    const bool written = locked && saveSettings();

    if (locked)
        lock.exit();
    return written;
}

bool saveSettings()
{
    if (globalSettings().saveIfNeeded())
        return true;

    static std::atomic<bool> reported{ false };
    if (!reported.exchange(true))
        juce::Logger::writeToLog("TALVO: the settings file " + settingsFile().getFullPathName()
                                 + " cannot be written; MIDI controller bindings and the help-text switch"
                                   " are kept for this session only.");
    return false;
}

juce::PropertiesFile& globalSettings()
{
    static const std::unique_ptr<juce::PropertiesFile> settings = makeGlobalSettings();
    return *settings;
}

} // namespace talvo
