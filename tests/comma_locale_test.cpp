// Saved states, morph snapshots, presets and settings written while a host (or another
// plug-in in its process) has made a decimal-comma locale the process's global C++ locale:
// the same bytes as under the "C" locale, and every value read back intact.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "ui/presets/PresetManager.h"
#include "tests/support/CommaLocale.h"

#include <random>

namespace
{

using talvo::TalvoAudioProcessor;
using talvo::test::ScopedCommaLocale;

// Asks the processor for its state chunk; the tests compare these bytes as strings, so any
// locale-dependent character in the saved text shows up as a mismatch.
juce::MemoryBlock save(TalvoAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

// Every parameter at a legal value whose text needs many decimals, a thousands digit or a sign.
void setEveryParameter(TalvoAudioProcessor& processor, std::mt19937& random)
{
    // The drawn value goes through convertFrom0to1 and back, so it snaps to a value the
    // parameter's range can hold exactly. Parameters that are not ranged are skipped by the cast.
    // "morph" is left alone so prepareSource can set it on its own.
    std::uniform_real_distribution<float> normalised(0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() != "morph")
                ranged->setValueNotifyingHost(ranged->convertTo0to1(ranged->convertFrom0to1(normalised(random))));
}

// The source of every test: all parameters moved, both snapshots captured, morph at 0.4 and
// its blend applied.
void prepareSource(TalvoAudioProcessor& processor)
{
    // The fixed seed makes every run move the parameters the same way. One generator feeds both
    // passes, so snapshot A and snapshot B get different values.
    std::mt19937 random(11);
    setEveryParameter(processor, random);
    processor.morphState.captureA();
    setEveryParameter(processor, random);
    processor.morphState.captureB();
    auto* morph = processor.apvts.getParameter("morph");
    // 0.4 is in the parameter's own units and is converted to its normalised position before being
    // set.
    morph->setValueNotifyingHost(morph->convertTo0to1(0.4f));
    // Runs any pending asynchronous update right away, so the blended values are already in the
    // parameters before anything is saved.
    processor.morphState.handleUpdateNowIfNeeded();
}

// Compares normalised values by index with exact equality, so both processors must list their
// parameters in the same order. Every mismatch is reported instead of stopping at the first. With
// withMorph false, the "morph" parameter is left out.
void expectSameParameters(TalvoAudioProcessor& restored, TalvoAudioProcessor& source, bool withMorph)
{
    const auto& params = source.getParameters();
    const auto& others = restored.getParameters();
    // If the sizes differ, ASSERT_EQ returns from this function, so the index loop never reads
    // past the shorter list.
    ASSERT_EQ(others.size(), params.size());
    int different = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        if (!withMorph && ranged->getParameterID() == "morph")
            continue;
        if (others[i]->getValue() != params[i]->getValue())
        {
            ++different;
            ADD_FAILURE() << ranged->getParameterID() << ": " << others[i]->getValue() << " instead of "
                          << params[i]->getValue();
        }
    }
    EXPECT_EQ(different, 0);
}

TEST(CommaLocale, AStateWithSnapshotsIsWrittenAsUnderTheCLocaleAndRestoresIntact)
{
    TalvoAudioProcessor source;
    prepareSource(source);
    // Saved before the comma locale is installed, so these bytes are the reference.
    const auto underC = save(source);

    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();

    // The same processor, saved again now that the comma locale is the global one.
    const auto underComma = save(source);
    EXPECT_EQ(underComma.toString(), underC.toString());

    TalvoAudioProcessor restored;
    restored.setStateInformation(underComma.getData(), (int)underComma.getSize());
    expectSameParameters(restored, source, true);
    EXPECT_TRUE(restored.morphState.hasA);
    EXPECT_TRUE(restored.morphState.hasB);
    EXPECT_EQ(restored.morphState.amount, source.morphState.amount);
    for (const auto& id : source.morphState.getTargetIds())
    {
        EXPECT_EQ(restored.morphState.getA(id), source.morphState.getA(id)) << id;
        EXPECT_EQ(restored.morphState.getB(id), source.morphState.getB(id)) << id;
    }
    // Saving the restored processor again must give back the reference bytes, which shows the
    // parse and the rewrite lose nothing.
    EXPECT_EQ(save(restored).toString(), underC.toString());
}

TEST(CommaLocale, SavedAndExportedPresetsAreWrittenAsUnderTheCLocaleAndLoadIntact)
{
    TalvoAudioProcessor source;
    prepareSource(source);
    talvo::presets::PresetManager presets(source.apvts, source.morphState);
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    // The second save under each locale writes the same "presetName" as the one before it.
    ASSERT_TRUE(presets.saveUserPreset("Comma"));
    const auto presetFile = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                .getChildFile("Brevindor/TALVO/Presets/Comma.xml");
    ASSERT_TRUE(presets.saveUserPreset("Comma"));
    const auto savedUnderC = presetFile.loadFileAsString();
    // The export written under the "C" locale is the reference for the one written later under the
    // comma locale.
    ASSERT_TRUE(presets.exportPreset(home.getChildFile("c.xml")));
    // Makes sure the file holds value attributes, so the later equality compares written numbers
    // and not two empty files.
    ASSERT_TRUE(savedUnderC.contains("value=\""));

    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();

    ASSERT_TRUE(presets.saveUserPreset("Comma"));
    EXPECT_EQ(presetFile.loadFileAsString(), savedUnderC);
    ASSERT_TRUE(presets.exportPreset(home.getChildFile("comma.xml")));
    EXPECT_EQ(home.getChildFile("comma.xml").loadFileAsString(), home.getChildFile("c.xml").loadFileAsString());

    TalvoAudioProcessor loaded;
    talvo::presets::PresetManager loader(loaded.apvts, loaded.morphState);
    // The first preset after the factory ones is expected to be the user preset just saved; its
    // name is checked before it is loaded.
    const int index = loader.getNumFactoryPresets();
    ASSERT_EQ(loader.getPresetName(index), juce::String("Comma"));
    loader.loadPreset(index);
    expectSameParameters(loaded, source, false);
}

TEST(CommaLocale, ANumberWrittenToTheSettingsIsStoredAsUnderTheCLocale)
{
    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();

    // 3802.4 has both a thousands digit and a decimal part, so a locale-aware writer would change
    // its text under a decimal-comma locale.
    ASSERT_TRUE(talvo::writeSetting("level", 3802.4));
    EXPECT_EQ(talvo::globalSettings().getValue("level"), juce::String("3802.4"));
    // Checks the stored file as well as the in-memory value, since both must hold the "C"-locale
    // text.
    EXPECT_TRUE(talvo::settingsFile().loadFileAsString().contains("val=\"3802.4\""));
}

} // namespace
