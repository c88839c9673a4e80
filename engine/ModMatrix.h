#pragma once
// Four-slot modulation matrix: each slot routes one of ten sources to one of fourteen
// destinations with a signed amount. Every destination has a fixed scale that turns
// source x amount into its natural unit (semitones, octaves, powers of two, plain amounts);
// the outputs are offsets that the engine adds to the parameter values and then limits.

#include <algorithm>
#include <array>
#include <cstddef>

// The ten source values of one host sample, in the order of the source choice list
// ("None" = 0 has no value).
struct ModSources
{
    float vcfEnvelope = 0.0f;  ///< 1 "VCF EG": filter envelope level, 0 ... 1.
    float vcaEnvelope = 0.0f;  ///< 2 "VCA EG": amplifier envelope level, 0 ... 1.
    float vco1 = 0.0f;         ///< 3 "VCO 1": VCO 1's last oversampled output.
    float vco2 = 0.0f;         ///< 4 "VCO 2": VCO 2's last oversampled output.
    float noise = 0.0f;        ///< 5 "Noise": the noise source's last output.
    float seqPitch = 0.0f;     ///< 6 "Seq Pitch": current step pitch in semitones / 24.
    float seqVelocity = 0.0f;  ///< 7 "Seq Velocity": current step velocity, 0 ... 1.
    float trigger = 0.0f;      ///< 8 "Trigger": 1 in the host sample of a trigger, else 0.
    float midiVelocity = 1.0f; ///< 9 "MIDI Velocity": last note-on velocity / 127, 1 before any.
    float seqPan = 0.0f;       ///< 10 "Seq Pan": current step pan, -1 ... 1.
};

class ModMatrix
{
public:
    static constexpr int numSlots = 4;
    static constexpr int numSources = 11;      ///< choice entries including "None"
    static constexpr int numDestinations = 15; ///< choice entries including "None"
    static constexpr int numOutputs = 14;      ///< destinations 1 ... 14 at positions 0 ... 13

    /// Source indices of the source choice list.
    enum Source
    {
        sourceNone = 0,
        sourceVcfEnvelope,
        sourceVcaEnvelope,
        sourceVco1,
        sourceVco2,
        sourceNoise,
        sourceSeqPitch,
        sourceSeqVelocity,
        sourceTrigger,
        sourceMidiVelocity,
        sourceSeqPan
    };

    /// Destination indices of the destination choice list; output d - 1 holds destination d.
    enum Destination
    {
        destinationNone = 0,
        destinationVco1Freq,
        destinationVco2Freq,
        destinationVco1Level,
        destinationVco2Level,
        destinationNoiseLevel,
        destinationVcfCutoff,
        destinationVcfResonance,
        destinationVcaCv,
        destinationFmAmount,
        destinationVcfEgDecay,
        destinationVcaEgDecay,
        destinationSeqPitchOffset,
        destinationSeqRate,
        destinationPan
    };

    using Outputs = std::array<float, numOutputs>;

    /// Empties all four slots (the state of a new matrix).
    void clear() noexcept;

    /// Stores one slot; slot outside 0 ... 3 is ignored, amount is clamped to -1 ... 1.
    void setSlot(int slot, int source, int destination, float amount) noexcept;

    /// Value of source 1 ... 10; 0 for any other index.
    static float sourceValue(int source, const ModSources& sources) noexcept
    {
        switch (source)
        {
            case sourceVcfEnvelope: return sources.vcfEnvelope;
            case sourceVcaEnvelope: return sources.vcaEnvelope;
            case sourceVco1: return sources.vco1;
            case sourceVco2: return sources.vco2;
            case sourceNoise: return sources.noise;
            case sourceSeqPitch: return sources.seqPitch;
            case sourceSeqVelocity: return sources.seqVelocity;
            case sourceTrigger: return sources.trigger;
            case sourceMidiVelocity: return sources.midiVelocity;
            case sourceSeqPan: return sources.seqPan;
            default: return 0.0f;
        }
    }

    /// Scale of destination 1 ... 14 (semitones, octaves, exponents or plain amounts).
    static float destinationScale(int destination) noexcept
    {
        // 48 semitones = 4 octaves for the oscillators, 6 octaves of cutoff, a factor of 16
        // for decay times, a factor of 4 for the step rate, 24 semitones of step pitch.
        static constexpr float scales[numDestinations] = { 0.0f, 48.0f, 48.0f, 1.0f, 1.0f, 1.0f, 6.0f, 1.0f,
                                                           1.0f, 1.0f,  4.0f,  4.0f, 24.0f, 2.0f, 1.0f };
        return destination > 0 && destination < numDestinations ? scales[destination] : 0.0f;
    }

    /// Whether compute takes the value of source 1 ... 10: a slot routes it to a destination.
    bool readsSource(int source) const noexcept
    {
        for (int slot = 0; slot < numSlots; ++slot)
            if (slotSource[slot] == source && slotDestination[slot] > destinationNone
                && slotDestination[slot] < numDestinations)
                return true;
        return false;
    }

    /// Writes the 14 destination offsets of one host sample into outputs.
    void compute(const ModSources& sources, Outputs& outputs) const noexcept
    {
        outputs.fill(0.0f);
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const int source = slotSource[slot];
            const int destination = slotDestination[slot];
            if (source == sourceNone || destination == destinationNone)
                continue;
            // An unknown source contributes 0 but an unknown destination skips the slot.
            float v = sourceValue(source, sources);
            if (destination < 1 || destination >= numDestinations)
                continue;
            v = v * slotAmount[slot];
            outputs[static_cast<std::size_t>(destination - 1)] += v * destinationScale(destination);
        }
    }

    /// The 14 destination offsets of one host sample, by value.
    Outputs compute(const ModSources& sources) const noexcept
    {
        Outputs outputs;
        compute(sources, outputs);
        return outputs;
    }

    int slotSource[numSlots] = {};        ///< source index of each slot, 0 ... 10.
    int slotDestination[numSlots] = {};   ///< destination index of each slot, 0 ... 14.
    float slotAmount[numSlots] = {};      ///< signed amount of each slot, -1 ... 1.
};
