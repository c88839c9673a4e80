#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace talvo
{

// The per-user settings file shared by every instance of the instrument on the machine:
// the MIDI controller bindings and the editor's help-text switch. It is an XML properties
// file, TALVO.settings in the folder Brevindor/TALVO of the user's application-data folder
// (~/.config/Brevindor/TALVO/TALVO.settings on Linux).
//
// Every caller runs on the message thread. Writers call saveIfNeeded right after setValue,
// so each change reaches the disk at once; a failed write leaves the value in the object. A
// missing or unreadable file gives no keys, so every key takes its default. The framework
// replaces the file whole, so a reader never sees half of one. The file is only ever read
// through the bounded reader of FileReading.h: anything but a regular file of bounded size
// holding a document that reader accepts counts as unreadable, and an entry whose value would
// not be safe to write back is skipped. A change that must not undo
// another process's (the controller bindings) is made under settingsFileLock: re-read the
// file, change the value, write it.

// The keys of the settings file.
namespace settingsKey
{
// The controller bindings in the map's text form; empty when missing.
inline constexpr const char* midiMap = "midiMap";
// Whether the editor shows help texts, stored as "1" or "0"; true when missing.
inline constexpr const char* tipsEnabled = "tipsEnabled";
} // namespace settingsKey

// The process-wide settings object, made by makeGlobalSettings on the first call and
// deleted with the module's static objects (which writes anything still unsaved).
juce::PropertiesFile& globalSettings();

// A settings object on the settings file; it reads the file, the bounded way, when there is
// a readable one, and deletes the temporary copies that saves which never finished left
// beside it (see SaveLeftovers.h).
std::unique_ptr<juce::PropertiesFile> makeGlobalSettings();

// The options the settings object is built with.
juce::PropertiesFile::Options settingsOptions();

// Where the settings file lives.
juce::File settingsFile();

// The lock that orders read-change-write cycles on the settings file among all processes of
// this user. One object for the process: the system's file locks belong to a process, so a
// second lock object on the same file would not exclude this process's first one.
juce::InterProcessLock& settingsFileLock();

// How long a change waits for another process to finish its own change of the settings file.
// Such a change takes milliseconds; one that cannot get the lock in this time is not written.
inline constexpr int settingsLockTimeoutMs = 1000;

// Re-reads the settings file into the settings object, when it is readable; keys the file does
// not hold keep their values, and an unreadable file changes nothing.
void reloadSettings();

// Sets one key and writes the file at once, as a change to what the file holds at that moment:
// under settingsFileLock the file is re-read first, so values another process wrote (its
// controller bindings) are not written back over with older ones. False when the file could
// not be locked or written; the value then stays in the object. A number is stored as
// numberText writes it, whatever the process's locale.
bool writeSetting(const juce::String& key, const juce::var& value);

// Writes the settings object's unsaved values at once. A failure is logged, once per process,
// and the values stay in the object.
bool saveSettings();

} // namespace talvo
