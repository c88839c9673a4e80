// The factory bank: twenty presets whose pairs name real parameters with legal values, and
// which, once applied, leave every parameter they do not name at its default.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "ui/presets/FactoryPresets.h"
#include "ui/presets/PresetManager.h"

#include <cmath>
#include <map>
#include <set>

namespace
{

using talvo::presets::getFactoryPresets;

// Per preset: the number of pairs, the sum of the values, the sum of each value times its
// parameter's position in the layout (counted from 1), and the sum of the squared positions
// of the parameters it names. Together they catch a lost, added, changed, mistyped or
// misplaced pair without repeating the bank itself.
struct BankChecksum
{
    // Used both to match the bank's name at the same index and to label failures through
    // SCOPED_TRACE.
    const char* name;
    int pairs;
    double valueSum;
    double positionWeightedSum;
    // Kept as an exact integer and compared with EXPECT_EQ rather than within a tolerance. For
    // example, a preset naming the parameters at positions 1 and 3 gives 1 + 9 = 10.
    long long positionSquares;
};

// Rows are in bank order, and row i is checked against getFactoryPresets()[i]. "Init" names
// nothing, so all its sums are zero. The pair counts add up to the 504 checked after the loop.
const BankChecksum expectedBank[] = {
    {"Init", 0, 0, 0, 0},
    {"Deep Kick", 23, 1565.35, 30247.90, 19089},
    {"Metal Snare", 25, 3288.02, 47766.21, 24108},
    {"Rim Tick", 26, 6971.05, 84942.50, 27266},
    {"Zap Tom", 27, 2328.95, 40691.85, 29471},
    {"Sync Lead", 28, 7443.10, 122500.25, 29391},
    {"FM Bell", 28, 8171.03, 148922.64, 29412},
    {"Self Osc Sine", 17, 1364.41, 28862.15, 17714},
    {"Noise Sweep", 20, 2811.35, 66596.90, 30092},
    {"Sub Rumble", 21, 5323.65, 126912.80, 29872},
    {"Acid Line", 31, 1225.25, 22190.15, 38984},
    {"Broken Machine", 39, 2192.60, 35677.85, 48900},
    {"Techno Thump", 25, 793.83, 15756.85, 30803},
    {"Rolling Toms", 33, 2010.00, 35996.55, 45231},
    {"Closed Hats", 25, 9000.65, 98992.65, 30980},
    {"Clap Stack", 26, 2647.65, 33865.05, 33896},
    {"Industrial Clank", 35, 4646.70, 68753.85, 45493},
    {"Dub Blip", 26, 4936.80, 94962.35, 34151},
    {"Machine Hum", 24, 7330.75, 174653.10, 30398},
    {"Ghost Snare", 25, 2575.62, 38751.09, 30980},
};

// Parameter identifier -> position in the processor's flat list, counted from 0.
std::map<juce::String, int> layoutPositions(juce::AudioProcessor& processor)
{
    // Parameters that are not RangedAudioParameter get no entry. They still take up an index, so
    // positions follow the processor's full list.
    std::map<juce::String, int> positions;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]))
            positions[ranged->getParameterID()] = i;
    return positions;
}

TEST(FactoryPresets, TheBankHoldsTwentyPresetsInOrderWithTheirPairs)
{
    talvo::TalvoAudioProcessor processor;
    const auto positions = layoutPositions(processor);
    const auto& bank = getFactoryPresets();

    // An assertion rather than an expectation, so the loop below never reads past the end of
    // expectedBank.
    ASSERT_EQ(bank.size(), std::size(expectedBank));

    size_t totalPairs = 0;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& preset = bank[i];
        const auto& expected = expectedBank[i];
        SCOPED_TRACE(expected.name);

        EXPECT_EQ(preset.name, juce::String(expected.name));
        EXPECT_EQ(preset.values.size(), static_cast<size_t>(expected.pairs));

        double valueSum = 0.0, weightedSum = 0.0;
        long long squares = 0;
        for (const auto& [identifier, value] : preset.values)
        {
            const auto found = positions.find(identifier);
            // Stops at the first unknown identifier, since its position would be undefined and
            // every sum after it meaningless.
            ASSERT_NE(found, positions.end()) << identifier;
            // Counting from 1 keeps the first parameter in the layout from adding nothing to the
            // weighted sum and the squares. For example, value 0.5 at index 2 becomes position 3,
            // adding 1.5 to weightedSum and 9 to squares.
            const int position = found->second + 1;
            valueSum += value;
            // The product is formed in double, so a thousand-range value times a position near two
            // hundred keeps its low digits.
            weightedSum += position * static_cast<double>(value);
            squares += static_cast<long long>(position) * position;
        }
        // A tolerance of 1e-3 fits expected figures written to two decimals.
        EXPECT_NEAR(valueSum, expected.valueSum, 1e-3);
        EXPECT_NEAR(weightedSum, expected.positionWeightedSum, 1e-3);
        EXPECT_EQ(squares, expected.positionSquares);
        totalPairs += preset.values.size();
    }
    EXPECT_EQ(totalPairs, 504u);
    // getFactoryPresets hands out one shared bank, so two calls must return the same address.
    EXPECT_EQ(&getFactoryPresets(), &bank);
}

TEST(FactoryPresets, EveryPairNamesADistinctParameterWithALegalValue)
{
    talvo::TalvoAudioProcessor processor;

    // Parameters the bank leaves at their defaults in every preset.
    std::set<juce::String> neverNamed{"morph",          "vco1_seq_en",     "vco2_seq_en",     "sub_shape",
                                      "vco_fm_dir",     "vcf_eg_atk",      "vca_vel_depth",   "seq_run",
                                      "seq_length",     "seq_pitch_range", "seq_pitch_scale", "seq_vel_scale",
                                      "seq_pan_spread", "out_gain",        "out_width"};
    // Adds nine identifiers, from "mod2_src" through "mod4_amt"; modulation slot 1 may still be
    // named.
    for (int slot = 2; slot <= 4; ++slot)
        for (const char* suffix : {"_src", "_dst", "_amt"})
            neverNamed.insert("mod" + juce::String(slot) + suffix);

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE(preset.name);
        std::set<juce::String> seen;
        for (const auto& [identifier, value] : preset.values)
        {
            // insert reports false for an identifier this preset has already named.
            EXPECT_TRUE(seen.insert(identifier).second) << identifier << " named twice";
            EXPECT_EQ(neverNamed.count(identifier), 0u) << identifier;

            auto* parameter = processor.apvts.getParameter(identifier);
            // getParameter gives null for an unknown identifier; asserting stops the test before
            // the range is read through it.
            ASSERT_NE(parameter, nullptr) << identifier;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE(std::isfinite(value)) << identifier;
            EXPECT_GE(value, range.start) << identifier;
            EXPECT_LE(value, range.end) << identifier;

            // A legal value survives the parameter's snapping unchanged, so choices, switches
            // and stepped amounts hold exact steps.
            const float snapped = parameter->convertFrom0to1(parameter->convertTo0to1(value));
            // The tolerance scales with the range width: a 0 to 100 range allows 0.01.
            EXPECT_NEAR(snapped, value, 1e-4f * (range.end - range.start)) << identifier;
        }
    }
}

TEST(FactoryPresets, ApplyingAPresetSetsItsPairsAndEveryOtherParameterButMorphToItsDefault)
{
    talvo::TalvoAudioProcessor processor;
    talvo::presets::PresetManager manager(processor.apvts, processor.morphState);
    auto& parameters = processor.getParameters();

    for (int index = 0; index < manager.getNumFactoryPresets(); ++index)
    {
        const auto& preset = getFactoryPresets()[static_cast<size_t>(index)];
        SCOPED_TRACE(preset.name);

        // Move every parameter, "morph" included, away from where the preset would put it.
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            // Sends each parameter to the normalised end farther from its default. A default of
            // 0.3 goes to 1.0, and 0.7 or exactly 0.5 goes to 0.0. A parameter that loadPreset
            // fails to reset therefore shows up as a mismatch.
            const float away = parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
            parameter->setValueNotifyingHost(away);
        }
        // Read after the move, so a loadPreset that touched "morph" would change this value.
        const float morphBefore = processor.apvts.getRawParameterValue("morph")->load();

        manager.loadPreset(index);

        // Lookup by identifier; duplicates are already ruled out by the previous test.
        std::map<juce::String, float> named(preset.values.begin(), preset.values.end());
        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            // Every processor parameter must be ranged, or it would have no identifier or range to
            // compare.
            ASSERT_NE(ranged, nullptr);
            const auto& id = ranged->getParameterID();
            const float actual = processor.apvts.getRawParameterValue(id)->load();
            const float tolerance = 1e-4f * (ranged->getNormalisableRange().end - ranged->getNormalisableRange().start);

            // "morph" must keep exactly the value it had before loading, not just a close one.
            if (id == "morph")
                EXPECT_EQ(actual, morphBefore);
            else if (const auto pair = named.find(id); pair != named.end())
                EXPECT_NEAR(actual, pair->second, tolerance) << id;
            else
                EXPECT_NEAR(actual, ranged->convertFrom0to1(ranged->getDefaultValue()), tolerance) << id;
        }
        EXPECT_EQ(manager.getCurrentIndex(), index);
        // Loading records the preset's name as the "presetName" property on the state tree.
        EXPECT_EQ(processor.apvts.state.getProperty("presetName").toString(), preset.name);
    }
}

} // namespace
