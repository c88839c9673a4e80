// The editor's interface language and the parameters' help texts. The language is found from
// the locale variables; the texts are checked by what must hold for every parameter (both
// languages, one separator, one display name shared by both) and by a few exact readings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "plugin/PluginProcessor.h"
#include "ui/HelpTexts.h"

namespace
{

using talvo::ui::UiLanguage;

// " — ": a space, U+2014 EM DASH, a space; built from the code point, not from a literal.
const juce::String separator = " " + juce::String::charToString(0x2014) + " ";

// Counts non-overlapping matches: each search resumes just past the end of the previous match, so
// "a — b — c" with the separator gives 2, and "aaa" searched for "aa" gives 1.
int occurrences(const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int from = text.indexOf(part); from >= 0; from = text.indexOf(from + part.length(), part))
        ++count;
    return count;
}

// Walks the code points up to the terminator and fails on the first one at 0x80 or above; an empty
// text counts as ASCII.
bool isAscii(const juce::String& text)
{
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c >= 0x80)
            return false;
    return true;
}

// An empty text has no such character, so it returns false.
bool hasJapaneseCharacter(const juce::String& text)
{
    // Kana, CJK punctuation and ideographs, and the full-width forms all lie at U+3000 and above.
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c >= 0x3000)
            return true;
    return false;
}

// Builds a whole processor only to read its parameter list; parameters that are not
// AudioProcessorParameterWithID are skipped, so the count checked below covers only parameters
// with an identifier.
juce::StringArray parameterIds()
{
    talvo::TalvoAudioProcessor processor;
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            ids.add(withId->paramID);
    return ids;
}

} // namespace

TEST(InterfaceLanguage, TakesTheTagFromTheFirstLocaleVariableThatNamesALanguage)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expectedTag;
    };
    // Each row gives LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order of precedence. The rows
    // require these rules: LANGUAGE is a colon list whose first usable entry wins, so "en_GB:ja"
    // gives "en-GB". Empty entries, "C", "POSIX" and "C.UTF-8" name no language and are passed
    // over. The codeset after '.' and the modifier after '@' are dropped, and '_' becomes '-'.
    // When nothing names a language, the tag is empty.
    const Case cases[] = {
        { "", "", "", "ja_JP.UTF-8", "ja-JP" },
        { "ja:en", "", "", "en_US.UTF-8", "ja" },
        { "en_GB:ja", "", "", "ja_JP.UTF-8", "en-GB" },
        { ":ja_JP", "", "", "", "ja-JP" },
        { "C:ja", "", "", "en_US.UTF-8", "ja" },
        { "", "ja_JP.eucJP", "", "en_US.UTF-8", "ja-JP" },
        { "", "en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", "en-US" },
        { "", "", "ja_JP.UTF-8", "en_US.UTF-8", "ja-JP" },
        { "", "C", "", "ja_JP.UTF-8", "ja-JP" },
        { "", "", "POSIX", "ja_JP.UTF-8", "ja-JP" },
        { "", "", "", "C", "" },
        { "", "", "", "POSIX", "" },
        { "", "", "", "C.UTF-8", "" },
        { "", "", "", "en_US@euro", "en-US" },
        { "", "", "", "ja_JP.UTF-8@cjknarrow", "ja-JP" },
        { "", "", "", "ja", "ja" },
        { "  ", " ", "", "", "" },
        { "", "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const talvo::ui::LocaleEnvironment environment { c.language, c.lcAll, c.lcMessages, c.lang };
        EXPECT_EQ(talvo::ui::interfaceLanguageTag(environment), juce::String(c.expectedTag))
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
            << " LANG=" << c.lang;
    }
}

TEST(InterfaceLanguage, OnlyJapaneseTagsChooseJapanese)
{
    struct Case
    {
        const char* tag;
        bool japanese;
    };
    // Matching ignores case and surrounding whitespace, and "ja" must be the whole primary subtag:
    // "jaX", "jav" and "de-ja" are rejected.
    const Case cases[] = {
        { "ja-JP", true },  { "JA", true },     { "  ja_JP  ", true }, { "ja", true },  { "Ja-jp", true },
        { "en-US", false }, { "jv-ID", false }, { "jav", false },      { "", false },   { "en", false },
        { "jaX", false },   { "de-ja", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(talvo::ui::isJapaneseLanguageTag(c.tag), c.japanese) << "tag \"" << c.tag << "\"";
}

// The decision is cached for the life of the process, so this test is only meaningful as the
// first use in its process: each test runs in a process of its own.
TEST(InterfaceLanguage, IsDecidedFromTheEnvironmentAtFirstUseAndThenKept)
{
    ::setenv("LANGUAGE", "ja_JP:en", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);

    // The first entry of LANGUAGE is Japanese, so it outranks the English LANG.
    EXPECT_FALSE(talvo::ui::isEnglishUi());
    // With no language given, tipTextFor follows the language the process decided on.
    EXPECT_EQ(talvo::ui::tipTextFor("out_gain"), talvo::ui::tipTextFor("out_gain", UiLanguage::japanese));

    ::setenv("LANGUAGE", "en", 1);
    // LANGUAGE now names English, yet the decision taken at first use stands.
    EXPECT_FALSE(talvo::ui::isEnglishUi());
    EXPECT_EQ(talvo::ui::interfaceLanguage(), UiLanguage::japanese);

    ::unsetenv("LANGUAGE");
}

TEST(HelpTexts, EveryParameterHasOneDisplayNameAndATipInBothLanguages)
{
    const auto ids = parameterIds();
    // ASSERT stops the test here, so a changed parameter count is reported once rather than as a
    // failure per identifier.
    ASSERT_EQ(ids.size(), 75);

    std::set<juce::String> displayNames;
    for (const auto& id : ids)
    {
        SCOPED_TRACE(id);
        const auto english = talvo::ui::tipTextFor(id, UiLanguage::english);
        const auto japanese = talvo::ui::tipTextFor(id, UiLanguage::japanese);

        // Exactly one separator keeps the split into display name and tip body unambiguous.
        ASSERT_EQ(occurrences(english, separator), 1) << english;
        ASSERT_EQ(occurrences(japanese, separator), 1) << japanese;

        const auto name = english.upToFirstOccurrenceOf(separator, false, false);
        EXPECT_TRUE(name.isNotEmpty());
        // Both languages must use the same name before the separator, and displayNameFor must
        // return that same name.
        EXPECT_EQ(japanese.upToFirstOccurrenceOf(separator, false, false), name);
        EXPECT_EQ(talvo::ui::displayNameFor(id), name);
        displayNames.insert(name);

        EXPECT_TRUE(english.fromFirstOccurrenceOf(separator, false, false).trim().isNotEmpty());
        // The em dash itself is not ASCII, so the separator is swapped for an ASCII one before the
        // body is checked.
        EXPECT_TRUE(isAscii(english.replace(separator, " - "))) << english;
        // Only the body must contain Japanese; the name before the separator is shared with
        // English.
        EXPECT_TRUE(hasJapaneseCharacter(japanese.fromFirstOccurrenceOf(separator, false, false))) << japanese;
    }

    // A learn menu header names its parameter unambiguously.
    EXPECT_EQ(displayNames.size(), (size_t)ids.size());
}

TEST(HelpTexts, FixedEntriesWinOverTheSlotAndLaneRules)
{
    struct Case
    {
        const char* id;
        const char* displayName;
    };
    // Identifiers such as seq_pitch_range share the seq_pitch_ prefix with lane identifiers like
    // seq_pitch_1, yet each must get its own fixed name rather than one built from a lane or slot
    // pattern.
    const Case cases[] = {
        { "seq_pitch_range", "RANGE" },    { "seq_pitch_scale", "P SCALE" },   { "seq_vel_scale", "V SCALE" },
        { "seq_pan_spread", "P SPREAD" },  { "seq_pitch_1", "PITCH 1" },       { "seq_vel_3", "VEL 3" },
        { "seq_pan_8", "PAN 8" },          { "mod2_dst", "MOD 2 DEST" },       { "mod4_amt", "MOD 4 AMOUNT" },
        { "mod1_src", "MOD 1 SOURCE" },    { "vcf_eg_atk", "ATTACK (VCF EG)" }, { "morph", "MORPH" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(talvo::ui::displayNameFor(c.id), juce::String(c.displayName)) << c.id;
}

TEST(HelpTexts, ReadsAsWrittenForAFixedEntryASlotAndALane)
{
    struct Case
    {
        const char* id;
        UiLanguage language;
        juce::String expected;
    };
    // fromUTF8 is needed because constructing a juce::String from a plain char pointer expects
    // ASCII.
    const Case cases[] = {
        { "seq_pitch_range", UiLanguage::english,
          "RANGE" + separator + "PITCH lane span. Narrower spans allow finer tuning between steps." },
        { "mod4_amt", UiLanguage::english,
          "MOD 4 AMOUNT" + separator + "Modulation amount. Negative values invert the direction." },
        { "seq_vel_3", UiLanguage::english,
          "VEL 3" + separator + "Velocity of step 3. Setting 0 turns the step into a rest." },
        { "seq_pan_8", UiLanguage::japanese,
          "PAN 8" + separator + juce::String::fromUTF8("ステップ 8 の定位。左いっぱいで L、右いっぱいで R") },
    };

    for (const auto& c : cases)
        EXPECT_EQ(talvo::ui::tipTextFor(c.id, c.language), c.expected) << c.id;
}

TEST(HelpTexts, AnIdentifierWithoutATextGivesAnEmptyTipAndItselfAsName)
{
    // These are near misses: an empty id, ids outside the parameter set, an unknown slot field, a
    // slot prefix with no number, a suffix glued to a known id, a different case and a trailing
    // space. All show that lookup is exact.
    const char* const ids[] = { "", "tipsButton", "mod1_foo", "mod", "seq_length2", "VCF_CUTOFF", "vcf_cutoff " };

    for (const char* id : ids)
    {
        EXPECT_TRUE(talvo::ui::tipTextFor(id, UiLanguage::english).isEmpty()) << id;
        EXPECT_TRUE(talvo::ui::tipTextFor(id, UiLanguage::japanese).isEmpty()) << id;
        // The one-argument form is empty too, whatever language the process chose.
        EXPECT_TRUE(talvo::ui::tipTextFor(id).isEmpty()) << id;
        // The name falls back to the identifier unchanged, so the empty identifier gets an empty
        // name.
        EXPECT_EQ(talvo::ui::displayNameFor(id), juce::String(id));
    }
}
