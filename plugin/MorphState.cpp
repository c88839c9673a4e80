/*
 * Keeps two snapshot arrays, sized and filled in attach, that run parallel to targetIds and
 * targetValues, so one index names the same target in all four. Values enter the snapshots only
 * from the parameter tree's raw atomics. They leave only through blend, as normalised writes with
 * setValueNotifyingHost, or through toValueTree. The morph listener and the blend meet only at
 * pendingMorph and updatePending: the listener stores the amount and then sets the flag, and
 * handleUpdateNowIfNeeded clears the flag before blend reads the amount. Saved per-target
 * properties are named by prefixing the target identifier with a_ or b_.
 */
#include "plugin/MorphState.h"

#include "plugin/SavedState.h"

#include <algorithm>
#include <cmath>

namespace talvo
{
namespace
{
// Flag and amount property names of the saved element; per-target values sit beside them, e.g.
// target vco1_freq gives a_vco1_freq and b_vco1_freq, so they never clash with these.
const juce::Identifier hasAProperty { "hasA" };
const juce::Identifier hasBProperty { "hasB" };
const juce::Identifier morphProperty { "morph" };

// Used both to find the parameter to listen to and to keep that parameter out of the targets.
const juce::String morphId { "morph" };

juce::Identifier snapshotAProperty(const juce::String& identifier) { return "a_" + identifier; }
juce::Identifier snapshotBProperty(const juce::String& identifier) { return "b_" + identifier; }

// A stored number as saved states read numbers (text that is not a finite number reads as 0),
// or the fallback when the property is absent.
float readStored(const juce::ValueTree& tree, const juce::Identifier& property, float fallback)
{
    return tree.hasProperty(property) ? readNumber(tree.getProperty(property)) : fallback;
}

// NaN or infinity becomes 0, any other value is limited to 0..1, e.g. 1.3 gives 1 and -0.2 gives
// 0.
float clampAmount(float value)
{
    return std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
}

} // namespace

MorphState::~MorphState()
{
    detach();
}

void MorphState::attach(juce::AudioProcessorValueTreeState& tree)
{
    // Detaching first removes the listener from any earlier morph parameter, so attaching again
    // never leaves a second registration.
    detach();
    targetValues.clear();
    targetIds.clear();

    apvts = &tree;
    morphParam = tree.getParameter(morphId);
    if (morphParam != nullptr)
    {
        morphParam->addListener(this);
        // getValue is normalised, so it is converted to real units here, as the listener does,
        // before it seeds pendingMorph and, at the end, amount.
        pendingMorph.store(morphParam->convertFrom0to1(morphParam->getValue()), std::memory_order_relaxed);
    }

    for (auto* parameter : tree.processor.getParameters())
    {
        // Choice, switch and int parameters fail the cast and are skipped, and so is morph itself,
        // so a blend never writes the parameter that drives it.
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*>(parameter);
        if (floatParameter == nullptr || floatParameter->getParameterID() == morphId)
            continue;

        const auto& identifier = floatParameter->getParameterID();
        // A parameter without a raw value gets no entry in either vector, so the two stay the same
        // length and share indices.
        if (auto* raw = tree.getRawParameterValue(identifier))
        {
            targetValues.push_back(raw);
            targetIds.push_back(identifier);
        }
    }

    // Seeding both snapshots with the current values means getA, getB and toValueTree return real
    // values even before any capture.
    snapshotA = std::make_unique<float[]>(targetValues.size());
    snapshotB = std::make_unique<float[]>(targetValues.size());
    copyCurrentValuesInto(snapshotA.get());
    copyCurrentValuesInto(snapshotB.get());
    hasA = false;
    hasB = false;
    amount = pendingMorph.load(std::memory_order_relaxed);
}

void MorphState::detach()
{
    // The listener goes first, so nothing can mark another blend once the pending one is
    // dropped.
    if (morphParam != nullptr)
        morphParam->removeListener(this);
    morphParam = nullptr;
    cancelPendingUpdate();
}

void MorphState::captureA()
{
    copyCurrentValuesInto(snapshotA.get());
    hasA = true;
}

void MorphState::captureB()
{
    copyCurrentValuesInto(snapshotB.get());
    hasB = true;
}

// A blend needs both flags, so clearing either one stops blends while keeping the stored values
// for a later capture of the other.
void MorphState::clearA() { hasA = false; }

void MorphState::clearB() { hasB = false; }

bool MorphState::isTarget(const juce::String& identifier) const
{
    return std::find(targetIds.begin(), targetIds.end(), identifier) != targetIds.end();
}

float MorphState::getA(const juce::String& identifier) const { return snapshotValue(snapshotA.get(), identifier); }

float MorphState::getB(const juce::String& identifier) const { return snapshotValue(snapshotB.get(), identifier); }

juce::ValueTree MorphState::toValueTree() const
{
    juce::ValueTree tree(morphSnapshotsType);
    tree.setProperty(hasAProperty, hasA, nullptr);
    tree.setProperty(hasBProperty, hasB, nullptr);
    tree.setProperty(morphProperty, static_cast<double>(amount), nullptr);

    for (size_t i = 0; i < targetIds.size(); ++i)
    {
        tree.setProperty(snapshotAProperty(targetIds[i]), static_cast<double>(snapshotA[i]), nullptr);
        tree.setProperty(snapshotBProperty(targetIds[i]), static_cast<double>(snapshotB[i]), nullptr);
    }
    return tree;
}

void MorphState::fromValueTree(const juce::ValueTree& tree)
{
    // Without targets there is nothing to restore into, and the flags and amount keep whatever
    // they held.
    if (targetIds.empty())
        return;

    // No snapshot element in the saved state: nothing from before the restore survives, and the
    // amount follows the morph parameter as it now stands.
    if (!tree.isValid())
    {
        copyCurrentValuesInto(snapshotA.get());
        copyCurrentValuesInto(snapshotB.get());
        hasA = false;
        hasB = false;
        amount = morphParam != nullptr ? clampAmount(morphParam->convertFrom0to1(morphParam->getValue())) : 0.0f;
        return;
    }

    for (size_t i = 0; i < targetIds.size(); ++i)
    {
        // Into the target's range, as a parameter's value would be.
        const auto* parameter = apvts != nullptr ? apvts->getParameter(targetIds[i]) : nullptr;
        const auto clamp = [parameter](float value)
        {
            return parameter != nullptr ? parameter->getNormalisableRange().getRange().clipValue(value) : value;
        };
        const float current = currentValue(i);
        // For vco1_freq, whose range is 5 to 5000 Hz, a stored 9000 clamps to 5000, and a missing
        // a_vco1_freq reads as the target's current value.
        snapshotA[i] = clamp(readStored(tree, snapshotAProperty(targetIds[i]), current));
        snapshotB[i] = clamp(readStored(tree, snapshotBProperty(targetIds[i]), current));
    }
    // A missing flag reads as false, so such a tree leaves blending off even when its values were
    // read.
    hasA = static_cast<bool>(tree.getProperty(hasAProperty, false));
    hasB = static_cast<bool>(tree.getProperty(hasBProperty, false));
    amount = clampAmount(readStored(tree, morphProperty, 0.0f));

    // Lets the host and the editor see the restored amount; the listener this triggers stores the
    // same amount in pendingMorph.
    if (morphParam != nullptr)
        morphParam->setValueNotifyingHost(morphParam->convertTo0to1(amount));

    // The write above marked a blend; the values just restored are to stay.
    cancelPendingUpdate();
}

void MorphState::parameterValueChanged(int, float newValue)
{
    // newValue is normalised; converting it here lets blend use it as a real amount directly.
    if (morphParam != nullptr)
        pendingMorph.store(morphParam->convertFrom0to1(newValue), std::memory_order_relaxed);
    // Released after the amount, so the blend that takes the flag reads this amount or a later one.
    updatePending.store(true, std::memory_order_release);
}

void MorphState::parameterGestureChanged(int, bool) {}

void MorphState::handleUpdateNowIfNeeded()
{
    // The flag is taken and cleared in one step, so a change that arrives while blend runs sets it
    // again and is blended on the next call rather than lost.
    if (updatePending.exchange(false, std::memory_order_acquire))
        blend();
}

void MorphState::cancelPendingUpdate() { updatePending.store(false, std::memory_order_relaxed); }

bool MorphState::isUpdatePending() const { return updatePending.load(std::memory_order_relaxed); }

void MorphState::blend()
{
    // The amount is recorded even when no blend follows, so a save made after moving morph without
    // both snapshots still holds the latest amount.
    const float t = clampAmount(pendingMorph.load(std::memory_order_relaxed));
    amount = t;

    // applying stops a nested call from writing the targets while a blend is already writing them.
    if (apvts == nullptr || targetIds.empty() || applying || !hasA || !hasB)
        return;

    applying = true;
    for (size_t i = 0; i < targetIds.size(); ++i)
    {
        const float a = snapshotA[i];
        const float b = snapshotB[i];
        // Straight-line blend in real units: a = 110 Hz, b = 1000 Hz and t = 0.25 give 890 * 0.25
        // + 110 = 332.5 Hz; t = 0 gives a and t = 1 gives b.
        const float v = (b - a) * t + a;
        if (auto* parameter = apvts->getParameter(targetIds[i]))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(v));
    }
    applying = false;
}

float MorphState::currentValue(size_t target) const
{
    return targetValues[target]->load(std::memory_order_relaxed);
}

void MorphState::copyCurrentValuesInto(float* snapshot) const
{
    for (size_t i = 0; i < targetValues.size(); ++i)
        snapshot[i] = currentValue(i);
}

float MorphState::snapshotValue(const float* snapshot, const juce::String& identifier) const
{
    const auto found = std::find(targetIds.begin(), targetIds.end(), identifier);
    // A non-target identifier gives 0, as does any lookup before attach, when targetIds is empty.
    return found != targetIds.end() ? snapshot[std::distance(targetIds.begin(), found)] : 0.0f;
}

} // namespace talvo
