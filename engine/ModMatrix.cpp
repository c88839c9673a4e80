/*
 * Writes the slot arrays that compute and readsSource read: clear empties every slot, setSlot
 * fills one.
 */
#include "engine/ModMatrix.h"

void ModMatrix::clear() noexcept
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotSource[slot] = sourceNone;
        slotDestination[slot] = destinationNone;
        slotAmount[slot] = 0.0f;
    }
}

void ModMatrix::setSlot(int slot, int source, int destination, float amount) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;
    // Indices stay unchecked here; compute skips an unknown destination and reads an unknown
    // source as 0.
    slotSource[slot] = source;
    slotDestination[slot] = destination;
    slotAmount[slot] = std::clamp(amount, -1.0f, 1.0f);
}
