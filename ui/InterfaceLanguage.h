#pragma once

#include <juce_core/juce_core.h>

namespace talvo::ui
{

// The two languages the editor speaks.
enum class UiLanguage
{
    english,
    japanese
};

// The locale variables through which a POSIX desktop names the user's interface language,
// as the environment holds them (an absent variable is an empty string).
struct LocaleEnvironment
{
    juce::String language;   // LANGUAGE: a ':'-separated list, most preferred first
    juce::String lcAll;      // LC_ALL
    juce::String lcMessages; // LC_MESSAGES
    juce::String lang;       // LANG

    // The variables of this process.
    static LocaleEnvironment ofThisProcess();
};

// The user's preferred interface language as a tag such as "ja-JP", "en-US" or "ja", or an
// empty string when the environment names none. The first usable name wins, in the order
// LANGUAGE (its entries in turn), LC_ALL, LC_MESSAGES, LANG; a name loses its ".codeset" and
// "@modifier", "C" and "POSIX" name no language, and '_' becomes '-'.
juce::String interfaceLanguageTag(const LocaleEnvironment& environment);

// True when a language tag names Japanese: "ja", or a tag beginning with "ja-" or "ja_", in
// any letter case and with white space around it ignored. Every other tag, the empty one
// included, means English.
bool isJapaneseLanguageTag(const juce::String& tag);

// True when the editor speaks English, false when it speaks Japanese. Decided from this
// process's environment at the first call and never again while the module stays loaded,
// so every editor of every instance uses the same language. Message thread.
bool isEnglishUi();

// The editor's language, as isEnglishUi() decides it.
UiLanguage interfaceLanguage();

} // namespace talvo::ui
