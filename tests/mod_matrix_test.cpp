/*
 * Checks ModMatrix, which routes up to four slots of source, destination and amount into an
 * Outputs array holding destinations 1 to 14 at index destination − 1. setSlot stores a slot.
 * compute reads each slot's source from a ModSources, multiplies it by the slot's amount and the
 * destination's scale, and adds the result into that destination's output. Index 0 means None on
 * both sides. Indices outside the known ranges add nothing.
 */
#include "engine/ModMatrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Slot
{
    int source;
    int destination;
    float amount;
};

// Fills slot i from slots[i], so a routing's position in the vector is its slot index; setSlot's
// range check drops entries past the matrix's slots.
ModMatrix::Outputs run(const std::vector<Slot>& slots, const ModSources& sources)
{
    ModMatrix matrix;
    for (std::size_t i = 0; i < slots.size(); ++i)
        matrix.setSlot(static_cast<int>(i), slots[i].source, slots[i].destination, slots[i].amount);
    return matrix.compute(sources);
}

// Sources where every value is distinct, so a wrong routing shows.
ModSources distinctSources()
{
    ModSources s;
    s.vcfEnvelope = 0.5f;
    s.vcaEnvelope = 0.25f;
    s.vco1 = -0.75f;
    s.vco2 = 0.125f;
    s.noise = -0.0625f;
    // A step pitch of +12 semitones, stored as 0.5; routed to destination 6 with amount 1 it gives
    // 0.5 × 6 = 3.
    s.seqPitch = 12.0f / 24.0f;
    s.seqVelocity = 0.8f;
    s.trigger = 1.0f;
    s.midiVelocity = 100.0f / 127.0f;
    s.seqPan = -0.4f;
    return s;
}
} // namespace

TEST(ModMatrix, EveryDestinationScalesSourceTimesAmountIntoItsUnit)
{
    // Destination index -> scale: semitones, octaves, exponents or plain amounts.
    const float scales[15] = { 0.0f, 48.0f, 48.0f, 1.0f, 1.0f, 1.0f, 6.0f, 1.0f, 1.0f, 1.0f, 4.0f, 4.0f, 24.0f, 2.0f, 1.0f };
    // Only the filter envelope is non-zero, at 1, so each output equals amount × scale;
    // destination 6 with amount −1 gives −6.
    ModSources sources;
    sources.vcfEnvelope = 1.0f;
    for (int destination = 1; destination <= 14; ++destination)
    {
        for (float amount : { 1.0f, -1.0f, 0.5f })
        {
            const auto out = run({ { ModMatrix::sourceVcfEnvelope, destination, amount } }, sources);
            for (int d = 1; d <= 14; ++d)
            {
                // Every other output must stay exactly 0, so a slot that leaks into a neighbouring
                // destination fails.
                const float expected = d == destination ? amount * scales[destination] : 0.0f;
                // The output index is destination − 1, since destination 0 (None) has no output.
                ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(d - 1)], expected)
                    << "routed to " << destination << ", output " << d << ", amount " << amount;
            }
        }
    }
}

TEST(ModMatrix, EachSourceReadsItsOwnValue)
{
    const ModSources sources = distinctSources();
    // Index 0 is None; 1 to 10 read vcfEnvelope, vcaEnvelope, vco1, vco2, noise, seqPitch,
    // seqVelocity, trigger, midiVelocity and seqPan in that order.
    const float expected[11] = { 0.0f,  0.5f, 0.25f, -0.75f, 0.125f, -0.0625f,
                                 0.5f,  0.8f, 1.0f,  100.0f / 127.0f, -0.4f };
    for (int source = 0; source <= 10; ++source)
    {
        EXPECT_FLOAT_EQ(ModMatrix::sourceValue(source, sources), expected[source]) << "source " << source;
        if (source == 0)
            continue;
        // The VCA CV destination has a scale of 1, so with amount 1 its output is the raw source
        // value.
        const auto out = run({ { source, ModMatrix::destinationVcaCv, 1.0f } }, sources);
        EXPECT_FLOAT_EQ(out[ModMatrix::destinationVcaCv - 1], expected[source]) << "source " << source;
    }
    // Indices past 10 or below 0 read as 0.
    EXPECT_EQ(ModMatrix::sourceValue(11, sources), 0.0f);
    EXPECT_EQ(ModMatrix::sourceValue(-1, sources), 0.0f);
}

TEST(ModMatrix, RoutingTableGivesTheExpectedOffsets)
{
    struct Case
    {
        const char* name;
        std::vector<Slot> slots;
        int output; // destination index whose output is checked
        float expected;
    };
    const ModSources sources = distinctSources();
    // Worked sums from distinctSources: the shared destination gives 0.5·48 − 0.25·48 +
    // 0.125·0.5·48 = 15; seq rate gives 0.8 × −0.5 × 2 = −0.8; with destination None skipped, only
    // 0.5 × 0.5 × 6 = 1.5 reaches output 6. The 1.3 pan sum shows that compute does not clamp
    // totals.
    const std::vector<Case> cases = {
        { "filter envelope at 0.5 opens the cutoff by 3 octaves", { { 1, 6, 1.0f } }, 6, 3.0f },
        { "step pitch +12 semitones raises the cutoff by 3 octaves", { { 6, 6, 1.0f } }, 6, 3.0f },
        { "two trigger slots to pan add up before any clamp", { { 8, 14, 0.7f }, { 8, 14, 0.6f } }, 14, 1.3f },
        { "slots with the same destination add up", { { 1, 1, 1.0f }, { 2, 1, -1.0f }, { 4, 1, 0.5f } }, 1,
          0.5f * 48.0f - 0.25f * 48.0f + 0.125f * 0.5f * 48.0f },
        { "seq rate doubles source times amount", { { 7, 13, -0.5f } }, 13, -0.8f },
        { "decay exponent of the amplifier envelope", { { 2, 11, 1.0f } }, 11, 1.0f },
        { "step pan to pan", { { 10, 14, 1.0f } }, 14, -0.4f },
        { "source None is skipped", { { 0, 6, 1.0f } }, 6, 0.0f },
        { "destination None is skipped", { { 1, 0, 1.0f }, { 1, 6, 0.5f } }, 6, 1.5f },
        { "unknown source 11 contributes nothing", { { 11, 6, 1.0f } }, 6, 0.0f },
        { "negative source contributes nothing", { { -3, 6, 1.0f } }, 6, 0.0f },
        { "amount 0 contributes nothing", { { 1, 6, 0.0f } }, 6, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(run(c.slots, sources)[static_cast<std::size_t>(c.output - 1)], c.expected) << c.name;
}

TEST(ModMatrix, UnknownDestinationsLeaveEveryOutputAtZero)
{
    const ModSources sources = distinctSources();
    for (int destination : { 15, 99, -1 })
    {
        // Two slots of opposite sign to the same unknown destination: any non-zero output means an
        // unknown destination was written somewhere.
        const auto out = run({ { 1, destination, 1.0f }, { 8, destination, -1.0f } }, sources);
        for (float v : out)
            EXPECT_EQ(v, 0.0f) << "destination " << destination;
    }
}

TEST(ModMatrix, EmptyMatrixOutputsZeroEverywhere)
{
    ModMatrix matrix;
    ModMatrix::Outputs out;
    // Filled with 5 first, which proves compute overwrites every output instead of adding to it.
    out.fill(5.0f);
    matrix.compute(distinctSources(), out);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST(ModMatrix, MidiVelocityActsAtFullValueBeforeAnyNote)
{
    // A default ModSources has midiVelocity 1, so 0.25 × 1 × 48 reaches out[0] as 12.
    const ModSources fresh;
    const auto out = run({ { ModMatrix::sourceMidiVelocity, ModMatrix::destinationVco1Freq, 0.25f } }, fresh);
    EXPECT_FLOAT_EQ(out[0], 12.0f);
}

TEST(ModMatrix, SetSlotClampsTheAmountAndIgnoresSlotsOutOfRange)
{
    ModMatrix matrix;
    matrix.setSlot(0, 1, 6, 1.7f);
    matrix.setSlot(1, 2, 7, -3.0f);
    // The amount is clamped to −1..1: 1.7 becomes 1 and −3 becomes −1.
    EXPECT_EQ(matrix.slotAmount[0], 1.0f);
    EXPECT_EQ(matrix.slotAmount[1], -1.0f);

    // Slots 4 and −1 lie outside the four slots and must leave every slot unchanged.
    matrix.setSlot(4, 3, 3, 0.5f);
    matrix.setSlot(-1, 3, 3, 0.5f);
    const int sources[4] = { 1, 2, 0, 0 };
    const int destinations[4] = { 6, 7, 0, 0 };
    for (int slot = 0; slot < ModMatrix::numSlots; ++slot)
    {
        EXPECT_EQ(matrix.slotSource[slot], sources[slot]);
        EXPECT_EQ(matrix.slotDestination[slot], destinations[slot]);
    }

    // Indices are stored as given, even those no choice list reaches.
    matrix.setSlot(3, 11, 15, 0.2f);
    EXPECT_EQ(matrix.slotSource[3], 11);
    EXPECT_EQ(matrix.slotDestination[3], 15);
}

TEST(ModMatrix, ClearEmptiesEverySlot)
{
    ModMatrix matrix;
    for (int slot = 0; slot < ModMatrix::numSlots; ++slot)
        matrix.setSlot(slot, 1, 6, 1.0f);
    matrix.clear();
    ModSources sources;
    // With the filter envelope at 1, any slot left routed to destination 6 would show 6 there.
    sources.vcfEnvelope = 1.0f;
    for (float v : matrix.compute(sources))
        EXPECT_EQ(v, 0.0f);
    for (int slot = 0; slot < ModMatrix::numSlots; ++slot)
    {
        EXPECT_EQ(matrix.slotSource[slot], 0);
        EXPECT_EQ(matrix.slotDestination[slot], 0);
        EXPECT_EQ(matrix.slotAmount[slot], 0.0f);
    }
}
