#include "plugin/SaveLeftovers.h"

#include "plugin/FileReading.h"

namespace talvo
{
namespace
{

// The number of lowercase hex digits that end the text after "_temp", 0 when it does not end so.
// The 'p' of "temp" is no hex digit, so the digits are all that follows it.
int temporaryNumberDigits(const juce::String& text)
{
    const auto head = text.trimCharactersAtEnd("0123456789abcdef");
    return head.length() < text.length() && head.endsWith("_temp") ? text.length() - head.length() : 0;
}

// The digits of the random number in a temporary copy's name, 0 when the name has not that form.
int copyNumberDigits(const juce::String& fileName)
{
    const auto stem = fileName.upToLastOccurrenceOf(".", false, false);
    if (const int digits = temporaryNumberDigits(stem); digits > 0)
        return digits;

    // A collision number after digits that end in a decimal digit is set off by '_'; after a
    // letter it follows directly, and the digits above already take it in.
    const int underscore = stem.lastIndexOfChar('_');
    const bool numbered = underscore >= 0 && underscore + 1 < stem.length()
                          && stem.substring(underscore + 1).containsOnly("0123456789");
    return numbered ? temporaryNumberDigits(stem.substring(0, underscore)) : 0;
}

} // namespace

bool isTemporaryCopyName(const juce::String& fileName)
{
    return copyNumberDigits(fileName) > 0;
}

void removeSaveLeftovers(const juce::File& folder, const juce::String& extension)
{
    if (!folder.isDirectory())
        return;

    const auto now = juce::Time::getCurrentTime();
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + extension))
    {
        if (copyNumberDigits(file.getFileName()) < leftoverNumberDigits || file.isSymbolicLink()
            || !isRegularFile(file))
            continue;

        // A copy dated in the future has an age no clock can be trusted with: it stays.
        if ((now - file.getLastModificationTime()).inSeconds() >= leftoverAgeSeconds)
            file.deleteFile();
    }
}

} // namespace talvo
