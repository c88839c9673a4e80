#pragma once
// The benchmark's busy patch, shared with the tests that render it: the sequencer at 1/32
// in random order with swing, saw and square with hard sync and FM, the sub square, noise,
// high resonance and drive, and all four modulation slots. It is meant to be played at
// 174 bpm with the transport running.

#include "plugin/PluginProcessor.h"

#include <string>
#include <utility>

namespace talvo::bench
{

constexpr double busyPatchBpm = 174.0;

inline void applyBusyPatch(talvo::TalvoAudioProcessor& processor)
{
    const auto set = [&processor](const std::string& id, float value) {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };

    const std::pair<const char*, float> values[] = {
        { "seq_rate", 5 }, { "seq_dir", 3 }, { "seq_swing", 0.4f },
        { "vco1_wave", 1 }, { "vco2_wave", 2 }, { "vco_hard_sync", 1 }, { "vco_fm_amt", 0.4f },
        { "sub_shape", 1 }, { "mix_vco2", 0.6f }, { "mix_sub", 0.5f }, { "mix_noise", 0.3f },
        { "vcf_reso", 0.85f }, { "vcf_drive", 0.8f }, { "vco1_eg_amt", 0.2f },
        { "mod1_src", 1 }, { "mod1_dst", 2 }, { "mod1_amt", 0.5f },   // VCF EG -> VCO 2 Freq
        { "mod2_src", 5 }, { "mod2_dst", 6 }, { "mod2_amt", 0.2f },   // Noise -> VCF Cutoff
        { "mod3_src", 8 }, { "mod3_dst", 14 }, { "mod3_amt", -0.5f }, // Trigger -> Pan
        { "mod4_src", 7 }, { "mod4_dst", 10 }, { "mod4_amt", 0.3f },  // Seq Velocity -> VCF EG Decay
    };
    for (const auto& [id, value] : values)
        set(id, value);
    for (int step = 1; step <= 8; ++step)
    {
        set("seq_pitch_" + std::to_string(step), 0.1f * static_cast<float>(step % 5) - 0.2f);
        set("seq_pan_" + std::to_string(step), step % 2 == 0 ? 0.6f : -0.6f);
    }
}

} // namespace talvo::bench
