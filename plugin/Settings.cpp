#include "plugin/Settings.h"

#include "plugin/FileReading.h"

#include <atomic>

namespace talvo
{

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
    return std::make_unique<juce::PropertiesFile>(settingsFile(), settingsOptions());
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
    const auto file = settingsFile();
    if (!isRegularFile(file) || file.getSize() > maxDocumentFileBytes)
        return;

    // The framework's reload writes the values without the object's lock; a processor made on
    // another thread may read them meanwhile.
    auto& settings = globalSettings();
    const juce::ScopedLock lock(settings.getLock());
    settings.reload();
}

bool writeSetting(const juce::String& key, const juce::var& value)
{
    auto& lock = settingsFileLock();
    const bool locked = lock.enter(settingsLockTimeoutMs);
    if (locked)
        reloadSettings();

    globalSettings().setValue(key, value);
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
