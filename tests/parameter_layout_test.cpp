// The parameter layout is an external format: saved projects, presets, controller maps and
// the editor key on these identifiers and ranges. This golden table fails when any of them
// changes.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

// The kind picks the JUCE parameter class that a row must be: AudioParameterFloat,
// AudioParameterChoice, AudioParameterBool or AudioParameterInt.
enum class Kind { Float, Choice, Switch, Integer };

struct Expected
{
    // The ID that saved state and automation key on, matched exactly.
    const char* id;
    // The display name, compared with getName(1000) so that no shortening hides a difference.
    const char* name;
    Kind kind;
    // Choice and switch rows leave these at NONE, because their ranges are not checked.
    float minimum, maximum, interval, skew; // float and integer parameters
    float defaultValue;                     // real value; choice index; 0/1 for switches
    const char* choices;                    // choice texts joined with '|'
};

// The skew shared by the frequency and time knobs. A skew below 1 gives the low end more travel:
// 110 Hz on 5..5000 sits at 0.3139.
constexpr float skewed = 0.3f;
// The order of the texts is the stored index, so reordering them changes what saved choices mean.
constexpr const char* waves = "Tri|Saw|Sqr|Sin";
constexpr const char* sources = "None|VCF EG|VCA EG|VCO 1|VCO 2|Noise|Seq Pitch|Seq Velocity|Trigger|MIDI Velocity|Seq Pan";
constexpr const char* destinations = "None|VCO 1 Freq|VCO 2 Freq|VCO 1 Level|VCO 2 Level|Noise Level|VCF Cutoff|"
                                     "VCF Resonance|VCA CV|FM Amount|VCF EG Decay|VCA EG Decay|Seq Pitch Offset|Seq Rate|Pan";

// These expand to the four fields minimum, maximum, interval and skew of a row.
#define UNIT 0.0f, 1.0f, 0.01f, 1.0f
#define BIPOLAR -1.0f, 1.0f, 0.01f, 1.0f
#define NONE 0.0f, 0.0f, 0.0f, 0.0f
// Three rows per sequencer step: pitch, velocity and pan. #n turns the step number into the ID and
// name text, so STEP(3) gives "seq_pitch_3".
#define STEP(n) \
    { "seq_pitch_" #n, "Seq Pitch " #n, Kind::Float, BIPOLAR, 0.0f, "" }, \
    { "seq_vel_" #n, "Seq Vel " #n, Kind::Float, UNIT, 0.8f, "" },        \
    { "seq_pan_" #n, "Seq Pan " #n, Kind::Float, BIPOLAR, 0.0f, "" }
// Three rows per modulation slot: source, destination and amount. Four slots give the twelve rows
// of the mod group.
#define SLOT(n) \
    { "mod" #n "_src", "Mod " #n " Src", Kind::Choice, NONE, 0.0f, sources },      \
    { "mod" #n "_dst", "Mod " #n " Dst", Kind::Choice, NONE, 0.0f, destinations }, \
    { "mod" #n "_amt", "Mod " #n " Amt", Kind::Float, BIPOLAR, 0.0f, "" }

// Row order is the order the host sees, and also the group order checked below: 12 + 4 + 5 + 5 +
// 34 + 2 + 12 + 1 = 75 rows.
const Expected layout[] = {
    { "vco1_freq", "VCO1 Freq", Kind::Float, 5.0f, 5000.0f, 0.1f, skewed, 110.0f, "" },
    { "vco1_wave", "VCO1 Waveform", Kind::Choice, NONE, 0.0f, waves },
    { "vco1_eg_amt", "VCO1 EG Amt", Kind::Float, BIPOLAR, 0.0f, "" },
    { "vco1_seq_en", "VCO1 Seq Enable", Kind::Switch, NONE, 1.0f, "" },
    { "sub_shape", "Sub Shape", Kind::Choice, NONE, 0.0f, "Sub Sin|Sub Sqr" },
    { "vco2_freq", "VCO2 Freq", Kind::Float, 5.0f, 5000.0f, 0.1f, skewed, 110.0f, "" },
    { "vco2_wave", "VCO2 Waveform", Kind::Choice, NONE, 1.0f, waves },
    { "vco2_eg_amt", "VCO2 EG Amt", Kind::Float, BIPOLAR, 0.0f, "" },
    { "vco2_seq_en", "VCO2 Seq Enable", Kind::Switch, NONE, 1.0f, "" },
    { "vco_hard_sync", "VCO Hard Sync", Kind::Switch, NONE, 0.0f, "" },
    { "vco_fm_amt", "VCO FM Amt", Kind::Float, UNIT, 0.0f, "" },
    { "vco_fm_dir", "VCO FM Dir", Kind::Choice, NONE, 0.0f, "1->2|2->1" },
    { "mix_vco1", "Mix VCO1", Kind::Float, UNIT, 0.7f, "" },
    { "mix_vco2", "Mix VCO2", Kind::Float, UNIT, 0.0f, "" },
    { "mix_noise", "Mix Noise", Kind::Float, UNIT, 0.0f, "" },
    { "mix_sub", "Mix Sub", Kind::Float, UNIT, 0.0f, "" },
    { "vcf_cutoff", "VCF Cutoff", Kind::Float, 20.0f, 20000.0f, 0.1f, skewed, 1200.0f, "" },
    { "vcf_reso", "VCF Resonance", Kind::Float, UNIT, 0.2f, "" },
    { "vcf_mode", "VCF Mode", Kind::Choice, NONE, 0.0f, "LP|HP" },
    { "vcf_eg_amt", "VCF EG Amt", Kind::Float, BIPOLAR, 0.6f, "" },
    { "vcf_drive", "VCF Drive", Kind::Float, UNIT, 0.25f, "" },
    { "vcf_eg_atk", "VCF EG Attack", Kind::Float, 0.5f, 2000.0f, 0.1f, skewed, 1.0f, "" },
    { "vcf_eg_dec", "VCF EG Decay", Kind::Float, 2.0f, 8000.0f, 0.1f, skewed, 250.0f, "" },
    { "vca_eg_atk", "VCA EG Attack", Kind::Float, 0.5f, 2000.0f, 0.1f, skewed, 1.0f, "" },
    { "vca_eg_dec", "VCA EG Decay", Kind::Float, 2.0f, 8000.0f, 0.1f, skewed, 180.0f, "" },
    { "vca_vel_depth", "VCA Vel Depth", Kind::Float, UNIT, 1.0f, "" },
    STEP(1), STEP(2), STEP(3), STEP(4), STEP(5), STEP(6), STEP(7), STEP(8),
    { "seq_run", "Seq Run", Kind::Switch, NONE, 1.0f, "" },
    { "seq_length", "Seq Length", Kind::Integer, 1.0f, 8.0f, 1.0f, 1.0f, 8.0f, "" },
    { "seq_rate", "Seq Rate", Kind::Choice, NONE, 3.0f, "1/4|1/8|1/8T|1/16|1/16T|1/32" },
    { "seq_swing", "Seq Swing", Kind::Float, 0.0f, 0.75f, 0.01f, 1.0f, 0.0f, "" },
    { "seq_dir", "Seq Dir", Kind::Choice, NONE, 0.0f, "Fwd|Rev|Pendulum|Random" },
    { "seq_quantize", "Seq Quantize", Kind::Choice, NONE, 0.0f, "Off|Semitone" },
    { "seq_pitch_range", "Seq Pitch Range", Kind::Choice, NONE, 1.0f, "+/-5|+/-12|+/-24" },
    { "seq_pitch_scale", "Seq Pitch Scale", Kind::Float, 0.0f, 2.0f, 0.01f, 1.0f, 1.0f, "" },
    { "seq_vel_scale", "Seq Vel Scale", Kind::Float, 0.0f, 2.0f, 0.01f, 1.0f, 1.0f, "" },
    { "seq_pan_spread", "Seq Pan Spread", Kind::Float, 0.0f, 2.0f, 0.01f, 1.0f, 1.0f, "" },
    { "out_gain", "Output Gain", Kind::Float, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "" },
    { "out_width", "Output Width", Kind::Float, UNIT, 1.0f, "" },
    SLOT(1), SLOT(2), SLOT(3), SLOT(4),
    { "morph", "Morph", Kind::Float, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "" },
};

#undef UNIT
#undef BIPOLAR
#undef NONE
#undef STEP
#undef SLOT

// Each test gets a freshly built processor, so every parameter starts at its default.
class ParameterLayout : public ::testing::Test
{
protected:
    talvo::TalvoAudioProcessor processor;

    // Looks a parameter up by ID in the processor's value tree state and records a failure when
    // the ID is absent.
    juce::RangedAudioParameter& param(const char* id)
    {
        auto* p = processor.apvts.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
};

TEST_F(ParameterLayout, HostSeesTheSeventyFiveParametersInTableOrder)
{
    const auto& params = processor.getParameters();
    // Comparing with the table size and with a literal 75 catches a row lost from the table as
    // well as a parameter lost from the processor.
    ASSERT_EQ(params.size(), (int)std::size(layout));
    ASSERT_EQ(params.size(), 75);

    for (int index = 0; index < params.size(); ++index)
    {
        const auto& expected = layout[index];
        // Each failure in the loop is reported with the index and ID of its row.
        SCOPED_TRACE(juce::String(index) + " " + expected.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[index]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), juce::String(expected.id));
        EXPECT_EQ(ranged->getName(1000), juce::String(expected.name));
        EXPECT_EQ(ranged->getLabel(), juce::String());
        // A version hint of 1 on every parameter.
        EXPECT_EQ(ranged->getVersionHint(), 1);
        EXPECT_TRUE(ranged->isAutomatable());
        // All 75 must be automatable and none may be a meta parameter.
        EXPECT_FALSE(ranged->isMetaParameter());

        const auto& range = ranged->getNormalisableRange();
        switch (expected.kind)
        {
            case Kind::Float:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*>(ranged);
                ASSERT_NE(f, nullptr);
                EXPECT_FLOAT_EQ(range.start, expected.minimum);
                EXPECT_FLOAT_EQ(range.end, expected.maximum);
                EXPECT_FLOAT_EQ(range.interval, expected.interval);
                EXPECT_FLOAT_EQ(range.skew, expected.skew);
                EXPECT_FALSE(range.symmetricSkew);
                // Checks the current value, which for a fresh processor is the default.
                EXPECT_FLOAT_EQ(f->get(), expected.defaultValue);
                // Also converts the normalised default back to a real value. The tolerance grows
                // with the value: 1e-5 below 1, and 1.1e-3 for 110 Hz.
                EXPECT_NEAR(range.convertFrom0to1(ranged->getDefaultValue()), expected.defaultValue,
                            1.0e-5f * std::max(1.0f, std::abs(expected.defaultValue)));
                break;
            }
            case Kind::Choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*>(ranged);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->choices.joinIntoString("|"), juce::String(expected.choices));
                // For choices the table's default is the index, for example 3 for "1/16" of
                // seq_rate.
                EXPECT_EQ(c->getIndex(), (int)expected.defaultValue);
                break;
            }
            case Kind::Switch:
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*>(ranged);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->get(), expected.defaultValue != 0.0f);
                break;
            }
            case Kind::Integer:
            {
                auto* i = dynamic_cast<juce::AudioParameterInt*>(ranged);
                ASSERT_NE(i, nullptr);
                // Integer ranges are checked through getRange, not through the float fields.
                EXPECT_EQ(i->getRange().getStart(), (int)expected.minimum);
                EXPECT_EQ(i->getRange().getEnd(), (int)expected.maximum);
                EXPECT_EQ(i->get(), (int)expected.defaultValue);
                break;
            }
        }
    }
}

TEST_F(ParameterLayout, ParametersSitInEightNamedGroupsInOrder)
{
    const auto& root = processor.getParameterTree();
    // Only the direct subgroups count. The eight must appear in the table's order.
    const auto groups = root.getSubgroups(false);
    ASSERT_EQ(groups.size(), 8);

    struct Group { const char* id; const char* name; int count; };
    // The counts add up to 75 and follow the row order of the table: the 34 of the sequencer are 8
    // steps × 3 rows plus 10 settings.
    const Group expected[] = { { "vco", "VCO", 12 }, { "mixer", "MIXER", 4 }, { "vcf", "VCF", 5 },
                               { "eg", "EG", 5 }, { "seq", "SEQUENCER", 34 }, { "out", "OUTPUT", 2 },
                               { "mod", "MOD MATRIX", 12 }, { "morph", "MORPH", 1 } };
    for (int g = 0; g < 8; ++g)
    {
        SCOPED_TRACE(expected[g].id);
        EXPECT_EQ(groups[g]->getID(), juce::String(expected[g].id));
        EXPECT_EQ(groups[g]->getName(), juce::String(expected[g].name));
        // The "|" separator belongs to each group.
        EXPECT_EQ(groups[g]->getSeparator(), juce::String("|"));
        EXPECT_EQ(groups[g]->getParameters(false).size(), expected[g].count);
    }
}

TEST_F(ParameterLayout, NormalisedValuesFollowTheSkewAndTheInterval)
{
    struct Case { const char* id; float real; float normalised; };
    // Skewed rows follow ((v - min)/(max - min))^0.3: cutoff 1200 on 20..20000 gives
    // (1180/19980)^0.3 ≈ 0.4279. Gain is linear: (0 + 24)/36 ≈ 0.6667.
    const Case cases[] = {
        { "vco1_freq", 110.0f, 0.3139f },
        { "vcf_cutoff", 1200.0f, 0.4279f },
        { "out_gain", 0.0f, 0.6667f },
        { "seq_length", 8.0f, 1.0f },
        { "morph", 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_NEAR(param(c.id).convertTo0to1(c.real), c.normalised, 1.0e-4f);
    }

    // Half way along the skewed frequency knob, snapped to the 0.1 Hz grid.
    EXPECT_NEAR(param("vco1_freq").convertFrom0to1(0.5f), 500.6f, 1.0e-3f);
    // The attack's default of 1 ms lies on its 0.5 + k * 0.1 ms grid.
    EXPECT_FLOAT_EQ(param("vcf_eg_atk").getNormalisableRange().snapToLegalValue(1.0f), 1.0f);
}

TEST_F(ParameterLayout, MorphHasAThousandAndOneStepsAndUnitRangesAHundredAndOne)
{
    // lround keeps a quotient such as 99.9999 from truncating to one step too few.
    auto countSteps = [](const juce::NormalisableRange<float>& r)
    { return (int)std::lround((r.end - r.start) / r.interval) + 1; };

    EXPECT_EQ(countSteps(param("morph").getNormalisableRange()), 1001);
    for (const auto& expected : layout)
    {
        // Picks the table's 0..1 rows with a 0.01 interval, each of which must give 101 values.
        if (expected.kind == Kind::Float && expected.minimum == 0.0f && expected.maximum == 1.0f
            && expected.interval == 0.01f)
        {
            EXPECT_EQ(countSteps(param(expected.id).getNormalisableRange()), 101) << expected.id;
        }
    }
}

TEST_F(ParameterLayout, AHostsTypedTextReadsInTheParametersUnitAndTextThatIsNoNumberKeepsTheValue)
{
    struct Case { const char* id; const char* text; float real; };
    // The cases expect unit prefixes and units ("2k", "2 kHz", "1.5 s" as 1500 ms), a decimal
    // comma, values clamped to the range ("1e999" to 20000, "-3" to 20), and percentages of the
    // range's maximum: 40 % is 0.4 on 0..1 but 0.3 on swing's 0..0.75.
    const Case cases[] = {
        { "vcf_cutoff", "500", 500.0f },     { "vcf_cutoff", "2k", 2000.0f },    { "vcf_cutoff", "2 kHz", 2000.0f },
        { "vcf_cutoff", "2,5 kHz", 2500.0f }, { "vcf_cutoff", "1e999", 20000.0f }, { "vcf_cutoff", "-3", 20.0f },
        { "vco1_freq", "440 Hz", 440.0f },   { "vcf_eg_dec", "250ms", 250.0f },  { "vcf_eg_dec", "1.5 s", 1500.0f },
        { "vca_eg_atk", "0,5", 0.5f },       { "out_gain", "-6 dB", -6.0f },     { "out_gain", "+3,5", 3.5f },
        { "vcf_reso", "0.35", 0.35f },       { "vcf_reso", "0,35", 0.35f },      { "vcf_reso", "40 %", 0.4f },
        { "vcf_reso", "40%", 0.4f },         { "seq_swing", "40 %", 0.3f },      { "vcf_eg_amt", "-40%", -0.4f },
        { "vcf_eg_amt", "-0.4", -0.4f },     { "morph", "12.5%", 0.125f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + ": \"" + c.text + "\"");
        auto& p = param(c.id);
        // getValueForText gives a normalised value, so it is converted back to compare in real
        // units.
        EXPECT_FLOAT_EQ(p.convertFrom0to1(p.getValueForText(c.text)), c.real);
    }

    // Text that is no number, or carries another unit, gives the current value back.
    param("vcf_cutoff").setValueNotifyingHost(0.42f);
    param("vcf_reso").setValueNotifyingHost(0.73f);
    // For cutoff, a percentage or a decibel value is another unit and must be rejected, just like
    // text that is no number.
    for (const char* text : { "", "abc", "nan", "12 apples", "1.000.000", "40 %", "-6 dB" })
        EXPECT_EQ(param("vcf_cutoff").getValueForText(text), param("vcf_cutoff").getValue()) << text;
    // For resonance, frequency and time units are rejected.
    for (const char* text : { "abc", "2 kHz", "250 ms" })
        EXPECT_EQ(param("vcf_reso").getValueForText(text), param("vcf_reso").getValue()) << text;
}

TEST_F(ParameterLayout, EveryContinuousParametersHostTextIsTheFrameworksAndReadsBackAsBefore)
{
    // A host shows the framework's own text ("1200.0", "0.20") and reads it back as the
    // framework did, also where the framework's reader stopped at a decimal comma.
    EXPECT_EQ(param("vcf_cutoff").getText(param("vcf_cutoff").convertTo0to1(1200.0f), 0), "1200.0");
    EXPECT_EQ(param("vcf_reso").getText(param("vcf_reso").convertTo0to1(0.2f), 0), "0.20");

    // Goes over every float parameter at six normalised points, from both ends of the range to
    // points in between.
    for (auto* parameter : processor.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterFloat*>(parameter) == nullptr)
            continue;
        auto* f = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        for (const float normalised : { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = f->getText(normalised, 0);
            SCOPED_TRACE(f->getParameterID() + ": \"" + text + "\"");
            // The framework's text must read back to the normalised value of the number it shows.
            EXPECT_EQ(f->getValueForText(text), f->convertTo0to1(text.getFloatValue()));
            // The same text with a decimal comma must give the same result as with a point.
            EXPECT_EQ(f->getValueForText(text.replaceCharacter('.', ',')), f->getValueForText(text));
        }
    }
}

} // namespace
