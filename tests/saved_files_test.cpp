// Files that version 1.2.0 wrote keep loading: two saved states (one with both morph
// snapshots and a preset name, one without snapshots), a user preset, an exported preset and
// a settings file with controller bindings, all in tests/fixtures/1.2.0. The values below are
// the ones that were set when the files were written; every parameter not listed was at its
// default.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "tests/support/ParameterAccess.h"
#include "ui/presets/PresetManager.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using talvo::TalvoAudioProcessor;
using talvo::test::real;
using talvo::test::setReal;

struct ParameterValue
{
    const char* id;
    float value;
};
using Values = std::vector<ParameterValue>;

juce::File fixture(const char* name)
{
    return juce::File(TALVO_FIXTURES_DIR).getChildFile("1.2.0").getChildFile(name);
}

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Brevindor/TALVO/Presets");
}

// The value a listing gives an identifier (the last entry wins), else the parameter's default.
float expectedValue(TalvoAudioProcessor& processor, const juce::String& id, const Values& listed)
{
    std::optional<float> value;
    for (const auto& entry : listed)
        if (id == entry.id)
            value = entry.value;
    if (value)
        return *value;

    auto* parameter = processor.apvts.getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

// Values travel as decimal text of the float and back through the parameter's normalised
// scale, which may move the last bits.
bool nearlyEqual(float actual, float expected)
{
    return std::abs(actual - expected) <= 1.0e-5f * std::max(1.0f, std::abs(expected));
}

void expectParameters(TalvoAudioProcessor& processor, const Values& listed)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        const float expected = expectedValue(processor, id, listed);
        const float actual = real(processor, id.toRawUTF8());
        EXPECT_TRUE(nearlyEqual(actual, expected)) << id << ": " << actual << ", recorded " << expected;
    }
}

using SnapshotValue = float (talvo::MorphState::*)(const juce::String&) const;

void expectSnapshot(TalvoAudioProcessor& processor, SnapshotValue snapshot, const Values& listed)
{
    for (const auto& id : processor.morphState.getTargetIds())
    {
        const float expected = expectedValue(processor, id, listed);
        const float actual = (processor.morphState.*snapshot)(id);
        EXPECT_TRUE(nearlyEqual(actual, expected)) << id << ": " << actual << ", recorded " << expected;
    }
}

// -- What was set when the files were written --------------------------------------------

// Set by hand, then captured as snapshot A.
const Values kickSnapshotA = {
    { "vco1_freq", 55.0f },      { "vco1_wave", 2 },          { "vco1_eg_amt", 0.35f },
    { "vco1_seq_en", 0 },        { "sub_shape", 1 },          { "vco2_freq", 164.8f },
    { "vco2_wave", 3 },          { "vco2_eg_amt", -0.2f },    { "vco_hard_sync", 1 },
    { "vco_fm_amt", 0.15f },     { "vco_fm_dir", 1 },         { "mix_vco1", 0.55f },
    { "mix_vco2", 0.4f },        { "mix_noise", 0.12f },      { "mix_sub", 0.3f },
    { "vcf_cutoff", 640.0f },    { "vcf_reso", 0.45f },       { "vcf_mode", 1 },
    { "vcf_eg_amt", -0.3f },     { "vcf_drive", 0.6f },       { "vcf_eg_atk", 2.5f },
    { "vcf_eg_dec", 420.0f },    { "vca_eg_atk", 0.8f },      { "vca_eg_dec", 95.0f },
    { "vca_vel_depth", 0.5f },   { "seq_pitch_3", 0.5f },     { "seq_vel_5", 0.25f },
    { "seq_pan_8", -0.75f },     { "seq_run", 0 },            { "seq_length", 5 },
    { "seq_rate", 1 },           { "seq_swing", 0.2f },       { "seq_dir", 2 },
    { "seq_quantize", 1 },       { "seq_pitch_range", 2 },    { "seq_pitch_scale", 1.5f },
    { "seq_vel_scale", 0.5f },   { "seq_pan_spread", 0.25f }, { "out_gain", -6.0f },
    { "out_width", 0.7f },       { "mod1_src", 3 },           { "mod1_dst", 6 },
    { "mod1_amt", 0.4f },        { "mod4_src", 10 },          { "mod4_dst", 14 },
    { "mod4_amt", -0.65f },
};

// Then these were changed and snapshot B captured.
const Values kickSnapshotBChanges = {
    { "vcf_cutoff", 3000.0f }, { "out_gain", 3.0f }, { "vco1_freq", 220.0f }, { "mix_noise", 0.5f },
};

// Then "morph" went to 0.4, the blend ran, and these were moved by hand.
const Values kickMovedAfterBlend = {
    { "vcf_cutoff", 1500.0f }, { "out_gain", -1.5f }, { "vco1_freq", 82.4f }, { "mix_noise", 0.25f },
};

Values joined(std::initializer_list<const Values*> parts)
{
    Values all;
    for (const auto* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// No snapshot captured; "morph" at 0.25 (nothing to blend).
const Values plainState = {
    { "vco1_wave", 1 },  { "vcf_cutoff", 250.0f }, { "vcf_reso", 0.8f }, { "vca_eg_dec", 600.0f },
    { "seq_length", 3 }, { "seq_rate", 5 },        { "mod2_src", 8 },    { "mod2_dst", 9 },
    { "mod2_amt", 1.0f }, { "out_gain", -3.0f },   { "morph", 0.25f },
};

// Saved as the user preset "Fixture Bass" (twice, so the file names itself); "morph" stood at
// 0.7 and is not in the file.
const Values bassPreset = {
    { "vco1_freq", 41.2f },   { "vco1_wave", 1 },       { "vco2_freq", 41.5f },   { "vco2_wave", 1 },
    { "mix_vco2", 0.6f },     { "mix_sub", 0.5f },      { "vcf_cutoff", 380.0f }, { "vcf_reso", 0.6f },
    { "vcf_eg_amt", 0.8f },   { "vca_eg_dec", 320.0f }, { "seq_pitch_1", -0.25f }, { "seq_pitch_2", 0.25f },
    { "seq_vel_4", 0.4f },    { "seq_dir", 1 },         { "mod3_src", 1 },        { "mod3_dst", 7 },
    { "mod3_amt", 0.3f },     { "out_width", 0.5f },
};

// Saved as the user preset "Fixture Hat", then exported; "morph" stood at 0.6.
const Values hatPreset = {
    { "vco1_wave", 3 },       { "vco1_freq", 880.0f },  { "mix_noise", 0.9f },   { "mix_vco1", 0.1f },
    { "vcf_mode", 1 },        { "vcf_cutoff", 5000.0f }, { "vca_eg_atk", 12.0f }, { "vca_eg_dec", 40.0f },
    { "vcf_eg_dec", 30.0f },  { "seq_run", 0 },         { "seq_swing", 0.5f },   { "mod1_src", 5 },
    { "mod1_dst", 3 },        { "mod1_amt", -0.5f },    { "out_gain", 2.0f },
};

// Learned through the controller map, then TIPS switched off.
const std::map<int, const char*> fixtureBindings = {
    { 1, "vcf_cutoff" }, { 11, "morph" }, { 64, "seq_run" }, { 74, "vcf_reso" },
};

// -- Loading ---------------------------------------------------------------------------------

enum class Load
{
    savedState,   // handed to the processor as the host hands back a project's state
    userPreset,   // found in the user preset folder and loaded from the preset list
    importedPreset // imported from elsewhere, as the preset bar's IMPORT does
};

// Loading a preset leaves "morph" as it is; it stands here before the load.
constexpr float morphBeforePresetLoad = 0.9f;

struct SavedFileCase
{
    const char* file;
    Load load;
    Values parameters;             // every other parameter at its default
    juce::var presetName;          // void: the state carries none
    bool hasA, hasB;
    float amount;                  // the morph state's amount after the load
    Values snapshotA, snapshotB;   // when captured
};

void load(TalvoAudioProcessor& processor, const SavedFileCase& c)
{
    if (c.load == Load::savedState)
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE(fixture(c.file).loadFileAsData(chunk)) << c.file;
        processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        return;
    }

    setReal(processor, "morph", morphBeforePresetLoad);
    processor.morphState.handleUpdateNowIfNeeded();

    if (c.load == Load::userPreset)
    {
        ASSERT_TRUE(userPresetFolder().createDirectory().wasOk());
        ASSERT_TRUE(fixture(c.file).copyFileTo(userPresetFolder().getChildFile("Fixture Bass.xml")));
        talvo::presets::PresetManager presets(processor.apvts, processor.morphState);
        ASSERT_EQ(presets.getNumPresets(), presets.getNumFactoryPresets() + 1);
        presets.loadPreset(presets.getNumFactoryPresets());
    }
    else
    {
        talvo::presets::PresetManager presets(processor.apvts, processor.morphState);
        ASSERT_TRUE(presets.importPreset(fixture(c.file))) << c.file;
    }
}

TEST(SavedFilesOfVersion120, EachLoadsToItsRecordedValues)
{
    const Values kickMorph = { { "morph", 0.4f } };
    const Values kickParameters = joined({ &kickSnapshotA, &kickMorph, &kickMovedAfterBlend });
    const Values kickSnapshotB = joined({ &kickSnapshotA, &kickSnapshotBChanges });
    const Values presetMorph = { { "morph", morphBeforePresetLoad } };

    const SavedFileCase cases[] = {
        { "state-both-snapshots.bin", Load::savedState, kickParameters, "Fixture Kick", true, true, 0.4f,
          kickSnapshotA, kickSnapshotB },
        { "state-no-snapshots.bin", Load::savedState, plainState, {}, false, false, 0.25f, {}, {} },
        { "user-preset.xml", Load::userPreset, joined({ &bassPreset, &presetMorph }), "Fixture Bass", false,
          false, morphBeforePresetLoad, {}, {} },
        { "exported-preset.xml", Load::importedPreset, joined({ &hatPreset, &presetMorph }), "exported-preset",
          false, false, morphBeforePresetLoad, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto processor = std::make_unique<TalvoAudioProcessor>();
        load(*processor, c);
        processor->morphState.handleUpdateNowIfNeeded(); // a blend the load left posted would run now

        expectParameters(*processor, c.parameters);
        EXPECT_EQ(processor->apvts.state.getProperty("presetName"), c.presetName);
        EXPECT_EQ(processor->morphState.hasA, c.hasA);
        EXPECT_EQ(processor->morphState.hasB, c.hasB);
        EXPECT_TRUE(nearlyEqual(processor->morphState.amount, c.amount)) << processor->morphState.amount;
        if (c.hasA)
            expectSnapshot(*processor, &talvo::MorphState::getA, c.snapshotA);
        if (c.hasB)
            expectSnapshot(*processor, &talvo::MorphState::getB, c.snapshotB);
    }
}

// The settings object is made by the process's first processor, so the file is in place before.
TEST(SavedFilesOfVersion120, TheSettingsFileGivesItsBindingsAndTipsSwitch)
{
    ASSERT_TRUE(talvo::settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(fixture("settings-with-bindings.settings").copyFileTo(talvo::settingsFile()));

    auto processor = std::make_unique<TalvoAudioProcessor>();
    for (int controller = 0; controller < 128; ++controller)
    {
        const auto found = fixtureBindings.find(controller);
        const auto* bound = processor->ccMap.parameterForController(controller);
        const juce::String boundId = bound != nullptr
            ? dynamic_cast<const juce::AudioProcessorParameterWithID*>(bound)->getParameterID()
            : juce::String();
        EXPECT_EQ(boundId, found != fixtureBindings.end() ? juce::String(found->second) : juce::String())
            << "controller " << controller;
    }
    EXPECT_FALSE(talvo::globalSettings().getBoolValue(talvo::settingsKey::tipsEnabled, true));
}

} // namespace
