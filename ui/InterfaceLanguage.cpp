#include "ui/InterfaceLanguage.h"

#include <cstdlib>

namespace talvo::ui
{
namespace
{

juce::String environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// "ja_JP.UTF-8@cjknarrow" -> "ja-JP"; "C", "POSIX" (with or without a codeset) and blanks -> "".
juce::String tagFromLocaleName(const juce::String& localeName)
{
    const auto name = localeName.trim()
                          .upToFirstOccurrenceOf("@", false, false)
                          .upToFirstOccurrenceOf(".", false, false)
                          .trim();

    if (name == "C" || name == "POSIX")
        return {};

    return name.replaceCharacter('_', '-');
}

} // namespace

LocaleEnvironment LocaleEnvironment::ofThisProcess()
{
    return { environmentVariable("LANGUAGE"), environmentVariable("LC_ALL"), environmentVariable("LC_MESSAGES"),
             environmentVariable("LANG") };
}

juce::String interfaceLanguageTag(const LocaleEnvironment& environment)
{
    for (const auto& entry : juce::StringArray::fromTokens(environment.language, ":", ""))
        if (auto tag = tagFromLocaleName(entry); tag.isNotEmpty())
            return tag;

    for (const auto* variable : { &environment.lcAll, &environment.lcMessages, &environment.lang })
        if (auto tag = tagFromLocaleName(*variable); tag.isNotEmpty())
            return tag;

    return {};
}

bool isJapaneseLanguageTag(const juce::String& tag)
{
    const auto normalised = tag.trim().toLowerCase();
    return normalised == "ja" || normalised.startsWith("ja-") || normalised.startsWith("ja_");
}

bool isEnglishUi()
{
    // The framework's display language is no help here: on Linux it is a language name such
    // as "Japanese-Japan", found by switching the whole process's locale for a moment, which
    // a plug-in must not do under a running host. The locale variables name the language
    // directly. A function-local static makes the one-time decision thread-safe.
    static const bool english = !isJapaneseLanguageTag(interfaceLanguageTag(LocaleEnvironment::ofThisProcess()));
    return english;
}

UiLanguage interfaceLanguage()
{
    return isEnglishUi() ? UiLanguage::english : UiLanguage::japanese;
}

} // namespace talvo::ui
