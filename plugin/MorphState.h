#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace talvo
{

// Snapshots A and B of the instrument's continuous parameters and the blend between them.
//
// The targets are the float parameters other than "morph". Whenever "morph" changes, from
// the host or the editor, its listener stores the new amount and marks a blend as pending; on
// the message thread, the processor's timer runs the pending blend shortly afterwards
// (handleUpdateNowIfNeeded), which sets every target to the straight-line blend of its two
// snapshot values, in the parameter's real units, while both snapshots are captured. Several
// changes before the blend runs give one blend with the last amount.
//
// Threads: the listener runs on whichever thread sets "morph" (the audio thread when the host
// automates it or a controller bound to it moves) and touches nothing but two atomics: it
// neither posts a message nor takes a lock. Everything else, the flags, the amount and the
// snapshots included, belongs to the message thread; callers on another thread hold the
// framework's message-manager lock.
class MorphState : public juce::AudioProcessorParameter::Listener
{
public:
    MorphState() = default;
    ~MorphState() override;

    // Binds to the parameter tree (dropping an earlier binding): listens to "morph", collects
    // the targets in the processor's parameter order, fills both snapshots with the current
    // values, clears both flags and takes the amount from "morph".
    void attach(juce::AudioProcessorValueTreeState& tree);

    // Stops listening to "morph" and drops a pending blend; the snapshots and targets stay.
    // The processor's destructor calls it while it holds the message-manager lock.
    void detach();

    // Copies every target's current value into the snapshot and marks it captured.
    void captureA();
    void captureB();

    // Marks the snapshot not captured; its values stay.
    void clearA();
    void clearB();

    // Whether the identifier names one of the targets ("morph" and the choice, switch and
    // integer parameters never do).
    bool isTarget(const juce::String& identifier) const;

    // A target's value in snapshot A or B, in real units; 0 when the identifier is no target.
    float getA(const juce::String& identifier) const;
    float getB(const juce::String& identifier) const;

    // The targets' identifiers, in target order.
    const std::vector<juce::String>& getTargetIds() const { return targetIds; }

    // The "MORPH_SNAPSHOTS" element of a saved state: the flags, the amount and both values of
    // every target.
    juce::ValueTree toValueTree() const;

    // Restores from a saved state, after its parameters were restored. A valid tree gives the
    // snapshots (a missing or non-finite value falls back to the target's current value), the
    // flags and the amount, writes the amount to "morph" and drops the blend that write marks,
    // so the restored values stay. An invalid tree (a state saved without snapshots) resets
    // both snapshots to the current values, clears the flags and takes the amount from "morph".
    void fromValueTree(const juce::ValueTree& tree);

    // Stores the new amount and marks the blend as pending; any thread, atomics only.
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // Message thread: runs the blend with the last amount stored, if one is pending.
    void handleUpdateNowIfNeeded();

    // Drops a pending blend, so values just written by a restore or a preset load stay.
    void cancelPendingUpdate();

    // Whether a change of "morph" left a blend that has not run yet.
    bool isUpdatePending() const;

private:
    void blend();

    float currentValue(size_t target) const;
    void copyCurrentValuesInto(float* snapshot) const;
    float snapshotValue(const float* snapshot, const juce::String& identifier) const;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::RangedAudioParameter* morphParam = nullptr;
    std::atomic<float> pendingMorph { 0.0f };          // real value of "morph" last reported, 0..1
    std::atomic<bool> updatePending { false };         // set after pendingMorph, taken by the blend
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    std::vector<std::atomic<float>*> targetValues;     // the targets' raw (real) values
    std::vector<juce::String> targetIds;               // the targets' identifiers, same order
    std::unique_ptr<float[]> snapshotA, snapshotB;     // one real value per target

public:
    bool hasA = false;    // snapshot A captured
    bool hasB = false;    // snapshot B captured
    float amount = 0.0f;  // the morph amount last applied or restored, 0..1

private:
    bool applying = false; // true while the blend is being written

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorphState)
};

} // namespace talvo
