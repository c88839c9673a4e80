/*
 * Holds the built-in presets as a table of names and (parameter identifier, value) lists and hands
 * them out as one shared bank. buildFactoryPresets fills a vector through add, one call per preset
 * in list order, and getFactoryPresets runs it once to make the bank it returns. A preset's
 * position in the bank is its index in the preset list, with user presets numbered after the last
 * one. The preset manager matches these names against saved sessions and against user preset
 * names, so a change to a name changes which stored sessions and user files meet it.
 */
#include "ui/presets/FactoryPresets.h"

#include <initializer_list>

namespace talvo::presets
{
namespace
{

// Builds one preset from literals so that each entry in buildFactoryPresets stays a single call;
// an empty list gives a preset that names no parameter.
void add(std::vector<FactoryPreset>& bank, const char* name,
         std::initializer_list<std::pair<const char*, float>> values)
{
    // Filled locally and moved into the bank only when complete, so the bank never holds a
    // half-built preset.
    FactoryPreset preset;
    // This text is what the preset list shows and what is stored under "presetName" in the
    // parameter state, where a restored session finds its preset again by exact name.
    preset.name = name;
    // Reserving the list's size gives one allocation per preset, e.g. 23 pairs for "Deep Kick".
    preset.values.reserve(values.size());
    // Each identifier becomes a juce::String in the pair; the order given here is the order the
    // values are applied in, so if an identifier appeared twice the later value would be the one
    // left.
    for (const auto& [identifier, value] : values)
        preset.values.emplace_back(identifier, value);
    // Moving hands over the name and the value list without copying them.
    bank.push_back(std::move(preset));
}

} // namespace

// Callers read the bank by index and by size: the preset manager counts it as the number of
// factory presets and looks names up in it on every check.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static is initialised once, on the first call, and the language makes that
    // first initialisation wait for any other thread that calls at the same time; later calls only
    // return it.
    static const std::vector<FactoryPreset> bank = []
    {
        // Starting from an empty vector means the bank holds exactly the presets
        // buildFactoryPresets appends and nothing else.
        std::vector<FactoryPreset> presets;
        buildFactoryPresets(presets);
        return presets;
    }();
    // The reference stays valid for the rest of the program, so callers may keep it or iterate it
    // without copying.
    return bank;
}

// Choice values below are indices: vco1_wave/vco2_wave 0 Tri, 1 Saw; vcf_mode 1 HP;
// seq_rate 0 1/4, 1 1/8, 3 1/16; seq_dir 0 Fwd, 1 Rev, 2 Pendulum, 3 Random; seq_quantize
// 0 Off, 1 Semitone; mod1_src 1 VCF EG, 2 VCA EG, 3 VCO 1, 4 VCO 2, 6 Seq Pitch, 7 Seq
// Velocity; mod1_dst 1 VCO 1 Freq, 5 Noise Level, 6 VCF Cutoff, 7 VCF Resonance, 8 VCA CV,
// 9 FM Amount, 11 VCA EG Decay.
void buildFactoryPresets(std::vector<FactoryPreset>& bank)
{
    // Naming no parameter, "Init" just leaves every parameter but "morph" at the default the
    // preset manager resets it to first.
    add(bank, "Init", {});
    // The positive vco1_eg_amt of 0.45 here is the opposite sign of the -0.45 in "Techno Thump";
    // the eight seq_vel values give the velocity of each step in order, 0 through 1.
    add(bank, "Deep Kick",
        {{"vco1_freq", 55.0f},   {"vco1_wave", 0.0f},   {"vco1_eg_amt", 0.45f}, {"mix_vco1", 1.0f},
         {"mix_vco2", 0.0f},     {"mix_noise", 0.0f},   {"mix_sub", 0.25f},     {"vcf_cutoff", 900.0f},
         {"vcf_reso", 0.25f},    {"vcf_eg_amt", 0.45f}, {"vcf_drive", 0.65f},   {"vcf_eg_dec", 200.0f},
         {"vca_eg_dec", 400.0f}, {"vca_eg_atk", 3.0f},  {"seq_rate", 1.0f},     {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.0f},    {"seq_vel_3", 0.55f},  {"seq_vel_4", 0.0f},    {"seq_vel_5", 0.95f},
         {"seq_vel_6", 0.0f},    {"seq_vel_7", 0.5f},   {"seq_vel_8", 0.3f}});
    // vcf_mode 1 selects HP; only steps 3, 7 and 8 get a seq_pitch value, so the other steps keep
    // their default pitch.
    add(bank, "Metal Snare",
        {{"vco1_freq", 320.0f},  {"vco2_freq", 470.0f}, {"vco2_wave", 1.0f},   {"mix_vco1", 0.25f},
         {"mix_vco2", 0.2f},     {"mix_noise", 1.0f},   {"vcf_mode", 1.0f},    {"vcf_cutoff", 2200.0f},
         {"vcf_reso", 0.72f},    {"vcf_eg_amt", 0.3f},  {"vcf_drive", 0.3f},   {"vcf_eg_dec", 120.0f},
         {"vca_eg_dec", 170.0f}, {"seq_rate", 1.0f},    {"seq_vel_1", 0.0f},   {"seq_vel_2", 0.0f},
         {"seq_vel_3", 1.0f},    {"seq_vel_4", 0.0f},   {"seq_vel_5", 0.0f},   {"seq_vel_6", 0.0f},
         {"seq_vel_7", 0.9f},    {"seq_vel_8", 0.35f},  {"seq_pitch_3", 0.1f}, {"seq_pitch_7", 0.05f},
         {"seq_pitch_8", -0.15f}});
    // seq_rate 3 is 1/16, and vco2 at 1800 Hz is twice vco1's 900 Hz.
    add(bank, "Rim Tick",
        {{"vco1_freq", 900.0f},   {"vco2_freq", 1800.0f}, {"vco2_wave", 1.0f},     {"mix_vco1", 0.2f},
         {"mix_vco2", 0.8f},      {"mix_noise", 0.15f},   {"vcf_cutoff", 4200.0f}, {"vcf_reso", 0.5f},
         {"vcf_eg_amt", 0.2f},    {"vcf_eg_dec", 25.0f},  {"vca_eg_dec", 35.0f},   {"seq_rate", 3.0f},
         {"seq_vel_1", 1.0f},     {"seq_vel_2", 0.35f},   {"seq_vel_3", 0.6f},     {"seq_vel_4", 0.35f},
         {"seq_vel_5", 0.85f},    {"seq_vel_6", 0.35f},   {"seq_vel_7", 0.6f},     {"seq_vel_8", 0.45f},
         {"seq_pitch_2", 0.15f},  {"seq_pitch_3", -0.1f}, {"seq_pitch_4", 0.2f},   {"seq_pitch_6", 0.25f},
         {"seq_pitch_7", -0.15f}, {"seq_pitch_8", 0.3f}});
    // The seq_pitch values fall step by step from 0.6 at step 1 to -0.8 at step 8.
    add(bank, "Zap Tom",
        {{"vco1_freq", 120.0f},  {"vco1_eg_amt", 0.8f},   {"mix_vco1", 1.0f},     {"mix_vco2", 0.0f},
         {"mix_sub", 0.35f},     {"vcf_cutoff", 1800.0f}, {"vcf_reso", 0.35f},    {"vcf_eg_amt", 0.5f},
         {"vcf_eg_dec", 140.0f}, {"vca_eg_dec", 260.0f},  {"seq_rate", 1.0f},     {"seq_pitch_1", 0.6f},
         {"seq_pitch_2", 0.35f}, {"seq_pitch_3", 0.15f},  {"seq_pitch_4", 0.0f},  {"seq_pitch_5", -0.2f},
         {"seq_pitch_6", -0.4f}, {"seq_pitch_7", -0.6f},  {"seq_pitch_8", -0.8f}, {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.7f},    {"seq_vel_3", 0.8f},     {"seq_vel_4", 0.6f},    {"seq_vel_5", 0.9f},
         {"seq_vel_6", 0.6f},    {"seq_vel_7", 0.75f},    {"seq_vel_8", 0.5f}});
    // vco_hard_sync 1 switches hard sync on; vco2 at 660 Hz is six times vco1's 110 Hz.
    add(bank, "Sync Lead",
        {{"vco1_freq", 110.0f},  {"vco2_freq", 660.0f},  {"vco2_wave", 1.0f},     {"vco_hard_sync", 1.0f},
         {"mix_vco1", 0.2f},     {"mix_vco2", 1.0f},     {"vcf_cutoff", 6000.0f}, {"vcf_reso", 0.3f},
         {"vcf_eg_amt", 0.35f},  {"vcf_eg_dec", 260.0f}, {"vca_eg_dec", 400.0f},  {"seq_rate", 3.0f},
         {"seq_pitch_1", -0.6f}, {"seq_pitch_2", 0.0f},  {"seq_pitch_3", 0.35f},  {"seq_pitch_4", -0.25f},
         {"seq_pitch_5", 0.6f},  {"seq_pitch_6", 0.1f},  {"seq_pitch_7", -0.45f}, {"seq_pitch_8", 0.5f},
         {"seq_vel_1", 1.0f},    {"seq_vel_2", 0.6f},    {"seq_vel_3", 0.85f},    {"seq_vel_4", 0.6f},
         {"seq_vel_5", 1.0f},    {"seq_vel_6", 0.55f},   {"seq_vel_7", 0.8f},     {"seq_vel_8", 0.6f}});
    // vco2 at 440 Hz is twice vco1's 220 Hz, with vco_fm_amt at 0.75; seq_rate 0 is 1/4.
    add(bank, "FM Bell",
        {{"vco1_freq", 220.0f}, {"vco2_freq", 440.0f},  {"vco2_wave", 0.0f},     {"vco_fm_amt", 0.75f},
         {"mix_vco1", 0.3f},    {"mix_vco2", 0.9f},     {"vcf_cutoff", 5000.0f}, {"vcf_reso", 0.28f},
         {"vcf_eg_amt", 0.3f},  {"vcf_eg_dec", 900.0f}, {"vca_eg_dec", 1600.0f}, {"seq_rate", 0.0f},
         {"seq_pitch_1", 0.0f}, {"seq_pitch_2", 0.5f},  {"seq_pitch_3", 0.25f},  {"seq_pitch_4", 0.75f},
         {"seq_pitch_5", 0.1f}, {"seq_pitch_6", 0.6f},  {"seq_pitch_7", 0.35f},  {"seq_pitch_8", 0.85f},
         {"seq_vel_1", 1.0f},   {"seq_vel_2", 0.5f},    {"seq_vel_3", 0.7f},     {"seq_vel_4", 0.45f},
         {"seq_vel_5", 0.9f},   {"seq_vel_6", 0.5f},    {"seq_vel_7", 0.65f},    {"seq_vel_8", 0.4f}});
    // No oscillator is in the mix and noise sits at 0.01, with resonance at 1.0, cutoff at 660 Hz
    // and no filter envelope or drive.
    add(bank, "Self Osc Sine",
        {{"mix_vco1", 0.0f},
         {"mix_vco2", 0.0f},
         {"mix_noise", 0.01f},
         {"vcf_cutoff", 660.0f},
         {"vcf_reso", 1.0f},
         {"vcf_eg_amt", 0.0f},
         {"vcf_drive", 0.0f},
         {"vca_eg_dec", 700.0f},
         {"seq_rate", 0.0f},
         {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.0f},
         {"seq_vel_3", 0.7f},
         {"seq_vel_4", 0.0f},
         {"seq_vel_5", 1.0f},
         {"seq_vel_6", 0.0f},
         {"seq_vel_7", 0.7f},
         {"seq_vel_8", 0.0f}});
    // mod1_src 1 (VCF EG) to mod1_dst 6 (VCF Cutoff) at amount 1.0 while vcf_eg_amt is 0, so the
    // filter envelope reaches the cutoff only through the modulation slot.
    add(bank, "Noise Sweep",
        {{"mix_vco1", 0.0f},  {"mix_vco2", 0.0f},   {"mix_noise", 1.0f},     {"vcf_cutoff", 200.0f},
         {"vcf_reso", 0.55f}, {"vcf_eg_amt", 0.0f}, {"vcf_eg_dec", 1200.0f}, {"vca_eg_dec", 1400.0f},
         {"mod1_src", 1.0f},  {"mod1_dst", 6.0f},   {"mod1_amt", 1.0f},      {"seq_rate", 0.0f},
         {"seq_vel_1", 1.0f}, {"seq_vel_2", 0.0f},  {"seq_vel_3", 0.0f},     {"seq_vel_4", 0.0f},
         {"seq_vel_5", 0.8f}, {"seq_vel_6", 0.0f},  {"seq_vel_7", 0.0f},     {"seq_vel_8", 0.0f}});
    // vco1 runs at 8 Hz and drives the cutoff through mod1_src 3 (VCO 1) to mod1_dst 6 (VCF
    // Cutoff) at 0.8.
    add(bank, "Sub Rumble",
        {{"vco1_freq", 8.0f},     {"vco1_wave", 0.0f},  {"mix_vco1", 1.0f},   {"mix_vco2", 0.0f},
         {"vcf_cutoff", 300.0f},  {"vcf_reso", 0.6f},   {"vcf_eg_amt", 0.1f}, {"vcf_eg_dec", 2000.0f},
         {"vca_eg_dec", 3000.0f}, {"mod1_src", 3.0f},   {"mod1_dst", 6.0f},   {"mod1_amt", 0.8f},
         {"seq_rate", 0.0f},      {"seq_vel_1", 1.0f},  {"seq_vel_2", 0.3f},  {"seq_vel_3", 0.55f},
         {"seq_vel_4", 0.3f},     {"seq_vel_5", 0.85f}, {"seq_vel_6", 0.3f},  {"seq_vel_7", 0.55f},
         {"seq_vel_8", 0.3f}});
    // seq_quantize 1 rounds the step pitches to semitones, seq_rate 3 is 1/16 and seq_dir 0 plays
    // forward; seq_swing is 0.15.
    add(bank, "Acid Line",
        {{"vco1_freq", 110.0f},  {"vco1_wave", 1.0f},    {"mix_vco1", 1.0f},      {"mix_vco2", 0.0f},
         {"mix_sub", 0.3f},      {"vcf_cutoff", 700.0f}, {"vcf_reso", 0.85f},     {"vcf_eg_amt", 0.8f},
         {"vcf_drive", 0.45f},   {"vcf_eg_dec", 180.0f}, {"vca_eg_dec", 220.0f},  {"seq_rate", 3.0f},
         {"seq_quantize", 1.0f}, {"seq_dir", 0.0f},      {"seq_pitch_1", 0.0f},   {"seq_pitch_2", 0.0f},
         {"seq_pitch_3", 0.5f},  {"seq_pitch_4", 0.0f},  {"seq_pitch_5", -0.25f}, {"seq_pitch_6", 0.5f},
         {"seq_pitch_7", 0.0f},  {"seq_pitch_8", 0.25f}, {"seq_swing", 0.15f},    {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.5f},    {"seq_vel_3", 0.85f},   {"seq_vel_4", 0.45f},    {"seq_vel_5", 1.0f},
         {"seq_vel_6", 0.5f},    {"seq_vel_7", 0.8f},    {"seq_vel_8", 0.6f}});
    // No seq_rate is named, so the default rate applies; seq_dir 3 picks steps at random and
    // seq_pan alternates hard left and right, -1 on odd steps and 1 on even ones.
    add(bank, "Broken Machine",
        {{"vco1_freq", 140.0f},  {"vco2_freq", 190.0f},  {"vco2_wave", 1.0f},     {"mix_vco1", 0.7f},
         {"mix_vco2", 0.5f},     {"mix_noise", 0.25f},   {"mix_sub", 0.25f},      {"vcf_cutoff", 1500.0f},
         {"vcf_reso", 0.6f},     {"vcf_eg_amt", 0.6f},   {"vcf_eg_dec", 150.0f},  {"vca_eg_dec", 200.0f},
         {"seq_dir", 3.0f},      {"seq_swing", 0.5f},    {"seq_quantize", 0.0f},  {"seq_pan_1", -1.0f},
         {"seq_pan_2", 1.0f},    {"seq_pan_3", -1.0f},   {"seq_pan_4", 1.0f},     {"seq_pan_5", -1.0f},
         {"seq_pan_6", 1.0f},    {"seq_pan_7", -1.0f},   {"seq_pan_8", 1.0f},     {"seq_pitch_1", 0.3f},
         {"seq_pitch_2", -0.4f}, {"seq_pitch_3", 0.55f}, {"seq_pitch_4", -0.2f},  {"seq_pitch_5", 0.45f},
         {"seq_pitch_6", -0.6f}, {"seq_pitch_7", 0.2f},  {"seq_pitch_8", -0.35f}, {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.4f},    {"seq_vel_3", 0.8f},    {"seq_vel_4", 0.5f},     {"seq_vel_5", 0.9f},
         {"seq_vel_6", 0.35f},   {"seq_vel_7", 0.75f},   {"seq_vel_8", 0.55f}});
    // mod1_src 7 (Seq Velocity) to mod1_dst 6 (VCF Cutoff) at 0.35 lets each step's velocity move
    // the cutoff as well.
    add(bank, "Techno Thump",
        {{"vco1_freq", 62.0f},   {"vco1_wave", 0.0f},   {"vco1_eg_amt", -0.45f}, {"mix_vco1", 1.0f},
         {"mix_vco2", 0.0f},     {"mix_noise", 0.08f},  {"mix_sub", 0.65f},      {"vcf_cutoff", 380.0f},
         {"vcf_reso", 0.35f},    {"vcf_eg_amt", 0.55f}, {"vcf_drive", 0.35f},    {"vcf_eg_dec", 90.0f},
         {"vca_eg_dec", 240.0f}, {"mod1_src", 7.0f},    {"mod1_dst", 6.0f},      {"mod1_amt", 0.35f},
         {"seq_rate", 3.0f},     {"seq_vel_1", 1.0f},   {"seq_vel_2", 0.0f},     {"seq_vel_3", 0.0f},
         {"seq_vel_4", 0.3f},    {"seq_vel_5", 1.0f},   {"seq_vel_6", 0.0f},     {"seq_vel_7", 0.25f},
         {"seq_vel_8", 0.4f}});
    // seq_dir 2 plays the steps back and forth, and mod1_src 6 (Seq Pitch) to mod1_dst 11 (VCA EG
    // Decay) at -0.4 ties the amplitude decay to each step's pitch.
    add(bank, "Rolling Toms",
        {{"vco1_freq", 150.0f},  {"vco1_wave", 0.0f},     {"vco1_eg_amt", 0.35f},  {"mix_vco1", 1.0f},
         {"mix_vco2", 0.0f},     {"mix_sub", 0.3f},       {"vcf_cutoff", 1400.0f}, {"vcf_reso", 0.4f},
         {"vcf_eg_amt", 0.5f},   {"vcf_drive", 0.35f},    {"vcf_eg_dec", 130.0f},  {"vca_eg_dec", 300.0f},
         {"mod1_src", 6.0f},     {"mod1_dst", 11.0f},     {"mod1_amt", -0.4f},     {"seq_rate", 3.0f},
         {"seq_dir", 2.0f},      {"seq_pitch_1", 0.5f},   {"seq_pitch_2", 0.3f},   {"seq_pitch_3", 0.15f},
         {"seq_pitch_4", 0.0f},  {"seq_pitch_5", -0.15f}, {"seq_pitch_6", -0.3f},  {"seq_pitch_7", -0.45f},
         {"seq_pitch_8", -0.6f}, {"seq_vel_1", 1.0f},     {"seq_vel_2", 0.7f},     {"seq_vel_3", 0.85f},
         {"seq_vel_4", 0.65f},   {"seq_vel_5", 0.9f},     {"seq_vel_6", 0.6f},     {"seq_vel_7", 0.8f},
         {"seq_vel_8", 0.55f}});
    // vcf_mode 1 is HP and the decays are short, 20 ms for the filter and 55 ms for the amplitude;
    // Seq Velocity moves the cutoff at 0.3.
    add(bank, "Closed Hats",
        {{"vco1_freq", 1400.0f}, {"vco2_freq", 3000.0f}, {"vco2_wave", 1.0f},  {"mix_vco1", 0.1f},
         {"mix_vco2", 0.15f},    {"mix_noise", 1.0f},    {"vcf_mode", 1.0f},   {"vcf_cutoff", 4500.0f},
         {"vcf_reso", 0.55f},    {"vcf_eg_amt", 0.25f},  {"vcf_drive", 0.35f}, {"vcf_eg_dec", 20.0f},
         {"vca_eg_dec", 55.0f},  {"mod1_src", 7.0f},     {"mod1_dst", 6.0f},   {"mod1_amt", 0.3f},
         {"seq_rate", 3.0f},     {"seq_vel_1", 0.95f},   {"seq_vel_2", 0.4f},  {"seq_vel_3", 0.7f},
         {"seq_vel_4", 0.4f},    {"seq_vel_5", 0.9f},    {"seq_vel_6", 0.4f},  {"seq_vel_7", 0.7f},
         {"seq_vel_8", 0.5f}});
    // mod1_src 2 (VCA EG) to mod1_dst 5 (Noise Level) at 0.5 lets the amplitude envelope also
    // scale the noise; vco1 is out of the mix at 0.
    add(bank, "Clap Stack",
        {{"vco1_freq", 400.0f},  {"vco2_freq", 620.0f}, {"vco2_wave", 1.0f},  {"mix_vco1", 0.0f},
         {"mix_vco2", 0.1f},     {"mix_noise", 0.9f},   {"vcf_mode", 1.0f},   {"vcf_cutoff", 1400.0f},
         {"vcf_reso", 0.7f},     {"vcf_eg_amt", 0.4f},  {"vcf_drive", 0.4f},  {"vcf_eg_dec", 60.0f},
         {"vca_eg_dec", 150.0f}, {"mod1_src", 2.0f},    {"mod1_dst", 5.0f},   {"mod1_amt", 0.5f},
         {"seq_rate", 3.0f},     {"seq_swing", 0.3f},   {"seq_vel_1", 0.35f}, {"seq_vel_2", 0.0f},
         {"seq_vel_3", 0.25f},   {"seq_vel_4", 0.0f},   {"seq_vel_5", 1.0f},  {"seq_vel_6", 0.45f},
         {"seq_vel_7", 0.3f},    {"seq_vel_8", 0.0f}});
    // Hard sync and FM are both on, mod1_src 4 (VCO 2) to mod1_dst 9 (FM Amount) at 0.6 modulates
    // the FM depth, and seq_dir 1 plays the steps in reverse.
    add(bank, "Industrial Clank",
        {{"vco1_freq", 180.0f},   {"vco2_freq", 940.0f},  {"vco2_wave", 1.0f},     {"vco_hard_sync", 1.0f},
         {"vco_fm_amt", 0.55f},   {"mix_vco1", 0.35f},    {"mix_vco2", 0.9f},      {"mix_noise", 0.15f},
         {"vcf_cutoff", 3200.0f}, {"vcf_reso", 0.6f},     {"vcf_eg_amt", 0.45f},   {"vcf_drive", 0.55f},
         {"vcf_eg_dec", 110.0f},  {"vca_eg_dec", 190.0f}, {"mod1_src", 4.0f},      {"mod1_dst", 9.0f},
         {"mod1_amt", 0.6f},      {"seq_rate", 1.0f},     {"seq_dir", 1.0f},       {"seq_pitch_1", 0.2f},
         {"seq_pitch_2", -0.3f},  {"seq_pitch_3", 0.45f}, {"seq_pitch_4", -0.1f},  {"seq_pitch_5", 0.35f},
         {"seq_pitch_6", -0.5f},  {"seq_pitch_7", 0.15f}, {"seq_pitch_8", -0.25f}, {"seq_vel_1", 1.0f},
         {"seq_vel_2", 0.55f},    {"seq_vel_3", 0.8f},    {"seq_vel_4", 0.5f},     {"seq_vel_5", 0.9f},
         {"seq_vel_6", 0.45f},    {"seq_vel_7", 0.75f},   {"seq_vel_8", 0.6f}});
    // mod1_src 1 (VCF EG) to mod1_dst 1 (VCO 1 Freq) at -0.35 pulls the pitch down with the filter
    // envelope; only steps 1, 3 and 6 name a pitch.
    add(bank, "Dub Blip",
        {{"vco1_freq", 330.0f}, {"vco1_wave", 0.0f},     {"mix_vco1", 0.9f},      {"mix_vco2", 0.0f},
         {"mix_sub", 0.2f},     {"vcf_cutoff", 2400.0f}, {"vcf_reso", 0.75f},     {"vcf_eg_amt", 0.5f},
         {"vcf_drive", 0.3f},   {"vcf_eg_dec", 700.0f},  {"vca_eg_dec", 1500.0f}, {"mod1_src", 1.0f},
         {"mod1_dst", 1.0f},    {"mod1_amt", -0.35f},    {"seq_rate", 0.0f},      {"seq_pitch_1", 0.0f},
         {"seq_pitch_3", 0.4f}, {"seq_pitch_6", -0.3f},  {"seq_vel_1", 1.0f},     {"seq_vel_2", 0.0f},
         {"seq_vel_3", 0.6f},   {"seq_vel_4", 0.0f},     {"seq_vel_5", 0.0f},     {"seq_vel_6", 0.8f},
         {"seq_vel_7", 0.0f},   {"seq_vel_8", 0.0f}});
    // vco1 at 6 Hz feeds mod1_dst 8 (VCA CV) through mod1_src 3 at 0.5, and the long decays are
    // 3000 ms for the filter and 4000 ms for the amplitude.
    add(bank, "Machine Hum",
        {{"vco1_freq", 6.0f},   {"vco1_wave", 0.0f}, {"vco2_freq", 45.0f},    {"vco2_wave", 1.0f},
         {"mix_vco1", 0.8f},    {"mix_vco2", 0.5f},  {"vcf_cutoff", 260.0f},  {"vcf_reso", 0.65f},
         {"vcf_eg_amt", 0.15f}, {"vcf_drive", 0.5f}, {"vcf_eg_dec", 3000.0f}, {"vca_eg_dec", 4000.0f},
         {"mod1_src", 3.0f},    {"mod1_dst", 8.0f},  {"mod1_amt", 0.5f},      {"seq_rate", 0.0f},
         {"seq_vel_1", 1.0f},   {"seq_vel_2", 0.4f}, {"seq_vel_3", 0.6f},     {"seq_vel_4", 0.4f},
         {"seq_vel_5", 0.85f},  {"seq_vel_6", 0.4f}, {"seq_vel_7", 0.6f},     {"seq_vel_8", 0.4f}});
    // mod1_src 7 (Seq Velocity) to mod1_dst 7 (VCF Resonance) at 0.3 lets each step's velocity
    // also raise the resonance; steps 3 and 7 are the loud ones, at 1.0 and 0.95.
    add(bank, "Ghost Snare",
        {{"vco1_freq", 220.0f},  {"vco2_freq", 340.0f}, {"vco2_wave", 1.0f},  {"mix_vco1", 0.3f},
         {"mix_vco2", 0.25f},    {"mix_noise", 0.85f},  {"vcf_mode", 1.0f},   {"vcf_cutoff", 1800.0f},
         {"vcf_reso", 0.65f},    {"vcf_eg_amt", 0.35f}, {"vcf_drive", 0.35f}, {"vcf_eg_dec", 70.0f},
         {"vca_eg_dec", 120.0f}, {"mod1_src", 7.0f},    {"mod1_dst", 7.0f},   {"mod1_amt", 0.3f},
         {"seq_rate", 3.0f},     {"seq_vel_1", 0.25f},  {"seq_vel_2", 0.2f},  {"seq_vel_3", 1.0f},
         {"seq_vel_4", 0.22f},   {"seq_vel_5", 0.3f},   {"seq_vel_6", 0.25f}, {"seq_vel_7", 0.95f},
         {"seq_vel_8", 0.4f}});
}

} // namespace talvo::presets
