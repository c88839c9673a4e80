// The names of the temporary copies the framework saves files through, as its own file writer
// makes them, told apart from names a user gives presets.

#include <gtest/gtest.h>

#include "plugin/SaveLeftovers.h"

namespace
{

using talvo::isTemporaryCopyName;

juce::File scratchFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("scratch");
}

TEST(SaveLeftovers, EveryNameTheFrameworksFileWriterGivesACopyIsRecognised)
{
    const auto folder = scratchFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    for (const char* target : { "Kick.xml", "Kick_temp1a-2.xml", "TALVO.settings", "x.xml" })
    {
        for (int i = 0; i < 2000; ++i)
        {
            const juce::TemporaryFile copy(folder.getChildFile(target));
            ASSERT_TRUE(isTemporaryCopyName(copy.getFile().getFileName())) << copy.getFile().getFileName();
            const juce::TemporaryFile hidden(folder.getChildFile(target), juce::TemporaryFile::useHiddenFile);
            ASSERT_TRUE(isTemporaryCopyName(hidden.getFile().getFileName())) << hidden.getFile().getFileName();
        }
    }

    // When the name it draws exists, the writer numbers it, as it numbers any name.
    juce::Random random(3);
    for (int i = 0; i < 2000; ++i)
    {
        const auto drawn = "Kick_temp" + juce::String::toHexString(random.nextInt());
        ASSERT_TRUE(folder.getChildFile(drawn + ".xml").create().wasOk());
        const auto numbered = folder.getNonexistentChildFile(drawn, ".xml", false).getFileName();
        ASSERT_TRUE(isTemporaryCopyName(numbered)) << numbered;
    }
}

TEST(SaveLeftovers, NamesOnlyLikeACopysAreNotTakenForOne)
{
    for (const char* name : { "Kick.xml", "Kick_template.xml", "Snare_temp.xml", "Bass_TEMP1a.xml", "Bass_Temp1a.xml",
                              "Pad_temp1a-2.xml", "Kick_tempg1.xml", "temp1a.xml", "Kick_temp_2.xml",
                              "Kick_temp1a_.xml", "Kick_temp1a_x.xml", "TALVO.settings" })
        EXPECT_FALSE(isTemporaryCopyName(name)) << name;
}

} // namespace
