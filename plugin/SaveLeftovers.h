#pragma once

#include <juce_core/juce_core.h>

namespace talvo
{

// The framework writes a file (juce::XmlElement::writeTo, juce::File::replaceWithText, the
// settings file's save) into a temporary copy beside it and then renames the copy over it. A
// process that dies in between leaves the copy behind, empty, partly or wholly written. Its
// name is the target's name without its extension, "_temp", the lowercase hex digits of a
// random number and the target's extension, with a '.' before it for a hidden copy and rarely
// a collision number after the digits ("Kick_temp3f9a0c12.xml", "Kick_temp1a3_2.xml",
// "TALVO_tempb07.settings").

// Whether a file name has the form of such a temporary copy's name.
bool isTemporaryCopyName(const juce::String& fileName);

// How long a temporary copy must have been left unchanged before it counts as the leftover of
// a save that never finished. A save writes its copy and renames it within a second, so a
// younger copy may belong to a save another instance is making right now.
inline constexpr int leftoverAgeSeconds = 60;

// The fewest hex digits of a name that counts as a leftover. The framework names its copies
// after a random 32-bit number, which has fewer than six hex digits once in 4096 draws; a name
// with a short number ("Kick_temp2") is far more likely one a user gave a preset in an earlier
// version, so it is never listed but never deleted either.
inline constexpr int leftoverNumberDigits = 6;

// Deletes the leftovers among the folder's files with the extension (".xml"): regular files
// (not links) whose names have the form of a temporary copy's name with at least
// leftoverNumberDigits digits, and which have not changed for leftoverAgeSeconds.
void removeSaveLeftovers(const juce::File& folder, const juce::String& extension);

} // namespace talvo
