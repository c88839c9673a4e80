/*
 * Builds the instrument's parameter layout from eight group builders. Small factories give every
 * parameter the same version hint, and FloatParameter adds unit-aware reading of typed text. The
 * order of the groups, and of the parameters within each group, fixes the processor's parameter
 * order, which MorphState follows when it collects its targets. Only float parameters carry a
 * ValueUnit; getValueForText uses it, together with whether the range starts below zero, to choose
 * how readTypedValue reads a typed number.
 */
#include "plugin/Parameters.h"

#include <string>

namespace talvo
{
namespace
{
// One hint shared by every parameter made here, floats included through makeFloatParameter.
constexpr int versionHint = 1;

// Arguments are minimum, maximum, step and skew; a skew of 1 is linear, and a skew below 1 gives
// the low end more of the travel.
juce::NormalisableRange<float> skewedRange(float minimum, float maximum, float interval, float skew)
{
    return { minimum, maximum, interval, skew };
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter(const juce::String& identifier,
                                                                const juce::String& displayName,
                                                                const juce::StringArray& choices,
                                                                int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { identifier, versionHint },
                                                        displayName, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter(const juce::String& identifier,
                                                              const juce::String& displayName,
                                                              bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID { identifier, versionHint },
                                                      displayName, defaultValue);
}

std::unique_ptr<juce::AudioParameterInt> makeIntParameter(const juce::String& identifier,
                                                          const juce::String& displayName,
                                                          int minimum, int maximum, int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt>(juce::ParameterID { identifier, versionHint },
                                                     displayName, minimum, maximum, defaultValue);
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeGroup(const juce::String& identifier,
                                                              const juce::String& name)
{
    // The third argument is the separator the framework puts between group and subgroup names.
    return std::make_unique<juce::AudioProcessorParameterGroup>(identifier, name, "|");
}

// Shared by both oscillators in choice order; vco1 defaults to index 0 (Tri) and vco2 to index 1
// (Saw).
const juce::StringArray waveNames { "Tri", "Saw", "Sqr", "Sin" };

// Oscillator frequencies and filter cutoff get most of the knob's travel at the low end.
constexpr float frequencySkew = 0.3f;

std::unique_ptr<juce::AudioProcessorParameterGroup> makeVcoGroup()
{
    auto group = makeGroup("vco", "VCO");
    // With 5 to 5000 Hz and skew 0.3, the 110 Hz default sits at ((110 - 5) / 4995)^0.3, about
    // 0.31 of the knob's travel.
    group->addChild(makeFloatParameter("vco1_freq", "VCO1 Freq", skewedRange(5.0f, 5000.0f, 0.1f, frequencySkew), 110.0f, ValueUnit::hertz),
                    makeChoiceParameter("vco1_wave", "VCO1 Waveform", waveNames, 0),
                    makeFloatParameter("vco1_eg_amt", "VCO1 EG Amt", bipolarRange(), 0.0f),
                    makeSwitchParameter("vco1_seq_en", "VCO1 Seq Enable", true),
                    makeChoiceParameter("sub_shape", "Sub Shape", { "Sub Sin", "Sub Sqr" }, 0),
                    makeFloatParameter("vco2_freq", "VCO2 Freq", skewedRange(5.0f, 5000.0f, 0.1f, frequencySkew), 110.0f, ValueUnit::hertz),
                    makeChoiceParameter("vco2_wave", "VCO2 Waveform", waveNames, 1),
                    makeFloatParameter("vco2_eg_amt", "VCO2 EG Amt", bipolarRange(), 0.0f),
                    makeSwitchParameter("vco2_seq_en", "VCO2 Seq Enable", true),
                    makeSwitchParameter("vco_hard_sync", "VCO Hard Sync", false),
                    makeFloatParameter("vco_fm_amt", "VCO FM Amt", unitRange(), 0.0f),
                    makeChoiceParameter("vco_fm_dir", "VCO FM Dir", { "1->2", "2->1" }, 0));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeMixerGroup()
{
    auto group = makeGroup("mixer", "MIXER");
    group->addChild(makeFloatParameter("mix_vco1", "Mix VCO1", unitRange(), 0.7f),
                    makeFloatParameter("mix_vco2", "Mix VCO2", unitRange(), 0.0f),
                    makeFloatParameter("mix_noise", "Mix Noise", unitRange(), 0.0f),
                    makeFloatParameter("mix_sub", "Mix Sub", unitRange(), 0.0f));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeVcfGroup()
{
    auto group = makeGroup("vcf", "VCF");
    // On 20 to 20000 Hz with skew 0.3, the 1200 Hz cutoff default sits at ((1200 - 20) /
    // 19980)^0.3, about 0.43 of the travel.
    group->addChild(makeFloatParameter("vcf_cutoff", "VCF Cutoff", skewedRange(20.0f, 20000.0f, 0.1f, frequencySkew), 1200.0f, ValueUnit::hertz),
                    makeFloatParameter("vcf_reso", "VCF Resonance", unitRange(), 0.2f),
                    makeChoiceParameter("vcf_mode", "VCF Mode", { "LP", "HP" }, 0),
                    makeFloatParameter("vcf_eg_amt", "VCF EG Amt", bipolarRange(), 0.6f),
                    makeFloatParameter("vcf_drive", "VCF Drive", unitRange(), 0.25f));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeEgGroup()
{
    // Envelope times in milliseconds, skewed like the frequencies.
    const auto attackRange = skewedRange(0.5f, 2000.0f, 0.1f, frequencySkew);
    const auto decayRange = skewedRange(2.0f, 8000.0f, 0.1f, frequencySkew);

    auto group = makeGroup("eg", "EG");
    group->addChild(makeFloatParameter("vcf_eg_atk", "VCF EG Attack", attackRange, 1.0f, ValueUnit::milliseconds),
                    makeFloatParameter("vcf_eg_dec", "VCF EG Decay", decayRange, 250.0f, ValueUnit::milliseconds),
                    makeFloatParameter("vca_eg_atk", "VCA EG Attack", attackRange, 1.0f, ValueUnit::milliseconds),
                    makeFloatParameter("vca_eg_dec", "VCA EG Decay", decayRange, 180.0f, ValueUnit::milliseconds),
                    makeFloatParameter("vca_vel_depth", "VCA Vel Depth", unitRange(), 1.0f));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeSeqGroup()
{
    auto group = makeGroup("seq", "SEQUENCER");

    // Eight steps, numbered from 1, each adding pitch, velocity and pan, so the names run from
    // seq_pitch_1 to seq_pan_8.
    for (int n = 1; n <= 8; ++n)
    {
        const juce::String number(std::to_string(n));
        group->addChild(makeFloatParameter("seq_pitch_" + number, "Seq Pitch " + number, bipolarRange(), 0.0f),
                        makeFloatParameter("seq_vel_" + number, "Seq Vel " + number, unitRange(), 0.8f),
                        makeFloatParameter("seq_pan_" + number, "Seq Pan " + number, bipolarRange(), 0.0f));
    }

    // Linear 0 to 2 in 0.01 steps, shared by the three scale parameters; their default of 1 sits
    // at the middle of the knob.
    const auto scaleRange = skewedRange(0.0f, 2.0f, 0.01f, 1.0f);

    // seq_length is the only integer parameter; seq_rate defaults to index 3 (1/16) and
    // seq_pitch_range to index 1 (+/-12). Only seq_swing in this call is a float, so it is the
    // only one here that a morph can move.
    group->addChild(makeSwitchParameter("seq_run", "Seq Run", true),
                    makeIntParameter("seq_length", "Seq Length", 1, 8, 8),
                    makeChoiceParameter("seq_rate", "Seq Rate", { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" }, 3),
                    makeFloatParameter("seq_swing", "Seq Swing", skewedRange(0.0f, 0.75f, 0.01f, 1.0f), 0.0f),
                    makeChoiceParameter("seq_dir", "Seq Dir", { "Fwd", "Rev", "Pendulum", "Random" }, 0),
                    makeChoiceParameter("seq_quantize", "Seq Quantize", { "Off", "Semitone" }, 0),
                    makeChoiceParameter("seq_pitch_range", "Seq Pitch Range", { "+/-5", "+/-12", "+/-24" }, 1));
    // A separate call after the others, which places these three after seq_pitch_range in the
    // parameter order.
    group->addChild(makeFloatParameter("seq_pitch_scale", "Seq Pitch Scale", scaleRange, 1.0f),
                    makeFloatParameter("seq_vel_scale", "Seq Vel Scale", scaleRange, 1.0f),
                    makeFloatParameter("seq_pan_spread", "Seq Pan Spread", scaleRange, 1.0f));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeOutGroup()
{
    auto group = makeGroup("out", "OUTPUT");
    // Linear from -24 to 12 dB, so the 0 dB default sits at 24 / 36, two thirds of the travel.
    group->addChild(makeFloatParameter("out_gain", "Output Gain", skewedRange(-24.0f, 12.0f, 0.1f, 1.0f), 0.0f, ValueUnit::decibels),
                    makeFloatParameter("out_width", "Output Width", unitRange(), 1.0f));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeModGroup()
{
    // Fetched once and shared by all four slots; index 0, None, is the default of every slot.
    const auto sources = modulationSourceNames();
    const auto destinations = modulationDestinationNames();

    auto group = makeGroup("mod", "MOD MATRIX");
    for (int n = 1; n <= 4; ++n)
    {
        const juce::String number(n);
        group->addChild(makeChoiceParameter("mod" + number + "_src", "Mod " + number + " Src", sources, 0),
                        makeChoiceParameter("mod" + number + "_dst", "Mod " + number + " Dst", destinations, 0),
                        makeFloatParameter("mod" + number + "_amt", "Mod " + number + " Amt", bipolarRange(), 0.0f));
    }
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeMorphGroup()
{
    auto group = makeGroup("morph", "MORPH");
    // Steps of 0.001, finer than unitRange's 0.01; it is a float, so MorphState keeps it out of
    // the targets by its identifier alone.
    group->addChild(makeFloatParameter("morph", "Morph", skewedRange(0.0f, 1.0f, 0.001f, 1.0f), 0.0f));
    return group;
}

} // namespace

// Linear, since the skew is 1.
juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.01f, 1.0f }; }

juce::NormalisableRange<float> bipolarRange() { return { -1.0f, 1.0f, 0.01f, 1.0f }; }

FloatParameter::FloatParameter(const juce::ParameterID& identifier, const juce::String& displayName,
                               juce::NormalisableRange<float> valueRange, float defaultValue, ValueUnit valueUnit)
    : juce::AudioParameterFloat(identifier, displayName, valueRange, defaultValue), unit(valueUnit)
{
}

float FloatParameter::getValueForText(const juce::String& text) const
{
    const auto& r = getNormalisableRange();
    // Chooses how a percentage is read: a parameter with a unit takes none, a ratio whose range
    // starts below zero (such as -1 to 1) reads it towards the ends, and any other ratio reads it
    // as a share of the range.
    const auto percent = unit != ValueUnit::none ? PercentScale::none
                         : r.start < 0.0f       ? PercentScale::towardsEnds
                                                : PercentScale::ofRange;
    const auto typed = readTypedValue(text, { unit, percent, false }, r.start, r.end);
    if (!typed)
        return static_cast<const juce::AudioProcessorParameter*>(this)->getValue();

    // Clamped while still a double: a typed 1e300 has no float.
    return convertTo0to1(static_cast<float>(juce::jlimit<double>(r.start, r.end, *typed)));
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter(const juce::String& identifier,
                                                              const juce::String& displayName,
                                                              juce::NormalisableRange<float> range,
                                                              float defaultValue,
                                                              ValueUnit unit)
{
    // Returned as the framework type, but the object is a FloatParameter, so its reading of typed
    // text applies wherever the parameter is used.
    return std::make_unique<FloatParameter>(juce::ParameterID { identifier, versionHint },
                                            displayName, range, defaultValue, unit);
}

juce::StringArray modulationSourceNames()
{
    // The position in this list is the choice index, so inserting or reordering names changes what
    // a saved mod slot selects.
    return { "None", "VCF EG", "VCA EG", "VCO 1", "VCO 2", "Noise",
             "Seq Pitch", "Seq Velocity", "Trigger", "MIDI Velocity", "Seq Pan" };
}

juce::StringArray modulationDestinationNames()
{
    // The same holds here: the position is the stored destination index.
    return { "None", "VCO 1 Freq", "VCO 2 Freq", "VCO 1 Level", "VCO 2 Level",
             "Noise Level", "VCF Cutoff", "VCF Resonance", "VCA CV", "FM Amount",
             "VCF EG Decay", "VCA EG Decay", "Seq Pitch Offset", "Seq Rate", "Pan" };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // This call order fixes the processor's parameter order, and with it the target order that
    // MorphState collects.
    layout.add(makeVcoGroup(), makeMixerGroup(), makeVcfGroup(), makeEgGroup(),
               makeSeqGroup(), makeOutGroup(), makeModGroup(), makeMorphGroup());
    return layout;
}

} // namespace talvo
