#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

// Binds MIDI continuous controllers to parameters. The user arms a parameter for learning
// from the editor; the next controller message that reaches the instrument, on any channel,
// other than a channel-mode message (120 to 127), binds its controller number to that
// parameter, and from then on every message of that controller sets the parameter. A
// parameter is bound to at most one controller: every operation that binds one first removes
// it from all slots.
//
// Threads: the audio thread applies each block's controller messages (processMidi) and
// completes a pending learn; the message thread arms, cancels, clears, reads and saves.
// Each slot and the armed parameter is an atomic pointer of its own (release stores,
// acquire loads), so every reader sees either the old or the new pointer; no locks.
//
// The bindings live in the per-user settings file, not in the saved state, and every instance
// of the instrument on the machine plays the same ones. A processor loads them when it is
// made; a save writes only what this instance changed since its last save (a learn binds one
// parameter, a clear removes one or all) into what the file holds at that moment, under a lock
// shared with other processes; and each map follows the file, re-reading it when it changes.
class MidiCcMap
{
public:
    static constexpr int numControllers = 128;
    // The channel-mode messages 120 to 127 never complete a learn (see processMidi).
    static constexpr int firstChannelModeController = 120;

    MidiCcMap();
    ~MidiCcMap();

    // Copies the processor's flat parameter list. Called once, by the processor's constructor.
    void init(juce::AudioProcessor& processor);

    // The first parameter with this identifier (case-sensitive), or null; the empty
    // identifier gives null.
    juce::AudioProcessorParameter* findParameter(const juce::String& identifier) const;

    // Arms the parameter for learning, replacing any armed before; an identifier that names
    // no parameter cancels the learn.
    void armLearn(const juce::String& identifier);

    // Cancels an armed learn.
    void cancelLearn();

    // The armed parameter's identifier, or the empty string when none is armed.
    juce::String learningParamId() const;

    // Unbinds the parameter from every controller; the armed parameter stays. The next save
    // removes it from the settings file too.
    void clearParameter(const juce::String& identifier);

    // Unbinds every controller and cancels an armed learn. The next save empties the file's
    // bindings, keeping only what this map learns after the clear.
    void clearAll();

    // The lowest controller number bound to the parameter, or -1.
    int ccForParameter(const juce::String& identifier) const;

    // The parameter bound to a controller number, or null (also for numbers outside 0 to 127).
    juce::AudioProcessorParameter* parameterForController(int controllerNumber) const;

    // The number of bound controllers.
    int mappingCount() const;

    // True once after the audio thread has completed a learn: clears the flag.
    bool takeMappingChanged();

    // The bindings as text: "number:identifier" per bound controller in ascending order,
    // joined by ";" (for example "1:vcf_cutoff;74:vcf_reso"); empty without bindings.
    juce::String toString() const;

    // Replaces every binding from the text form and cancels an armed learn, as a clear of all
    // followed by the text's bindings (which the next save writes). Tolerant: empty tokens,
    // numbers outside 0 to 127 and identifiers that name no parameter are skipped and the
    // remaining tokens still bind; a later token for the same parameter or controller wins.
    void fromString(const juce::String& text);

    // Reads the bindings from the settings file (none when the key is missing) and starts
    // following the file.
    void load();

    // Message thread: applies this map's changes since its last save to the bindings the
    // settings file holds now and writes the result at once; the map then holds that result.
    // False when the file could not be written or locked: the changes then stay in this map
    // and are applied again by the next save.
    bool save();

    // Message thread: takes the settings file's bindings when the file changed since this map
    // last saw it, keeping the changes this map has not saved yet. Called twice a second
    // while the map follows the file.
    void followSettingsFile();

    // Audio thread: applies the block's controller messages (status 0xB0 to 0xBF, any channel)
    // to their bound parameters, value / 127 on the parameter's normalised scale, after
    // completing an armed learn with the first of them below controller 120 (the channel-mode
    // messages 120 to 127 pass a learn by, but move a parameter bound to them). The buffer is
    // left as it is. Allocates nothing and takes no lock of its own.
    void processMidi(const juce::MidiBuffer& midi);

private:
    using Bindings = std::array<juce::AudioProcessorParameter*, numControllers>;

    // Removes the parameter from every slot and puts it in the slot of the controller.
    void bind(int controllerNumber, juce::AudioProcessorParameter* parameter);
    void unbind(juce::AudioProcessorParameter* parameter);

    // The bindings of a text form, read as fromString reads it.
    Bindings parse(const juce::String& text) const;

    // Makes the slots the file's bindings with this map's unsaved changes applied, and returns
    // them. `stored` becomes the file's bindings with this map's clears applied, so the learns
    // not yet written still stand out against it.
    Bindings mergeWithStored(const juce::String& fileText);

    // Message thread, around a rewrite of the slots: holdLearns waits for a learn in progress
    // on the audio thread and makes the audio thread hand over any learn until releaseLearns,
    // which completes the first learn handed over.
    void holdLearns();
    void releaseLearns();

    // Message thread only: the bindings as this map last took them from the settings file (or
    // wrote them), with its clears since then applied; a slot that differs from it holds a
    // learn not yet saved.
    Bindings stored{};
    // Clears not yet saved: all bindings, or these parameters.
    bool clearedAll = false;
    juce::Array<juce::AudioProcessorParameter*> clearedParameters;
    // The settings file's text when this map last read it, to notice changes.
    juce::MemoryBlock lastFileContent;
    bool lastFileReadable = false;

    struct Follower;
    std::unique_ptr<Follower> follower;

    // Set by the audio thread while it completes a learn, and by the message thread while it
    // rewrites the slots; see holdLearns.
    std::atomic<bool> learnInProgress{ false };
    std::atomic<bool> rewritingSlots{ false };
    // A learn handed over by the audio thread: controller number * 128 + value, or none.
    static constexpr int noDeferredLearn = -1;
    std::atomic<int> deferredLearn{ noDeferredLearn };

    // The processor's parameters, in its order; the map owns none of them.
    juce::Array<juce::AudioProcessorParameter*> params;

    // Slot n holds the parameter bound to controller number n, or null.
    std::array<std::atomic<juce::AudioProcessorParameter*>, numControllers> slots{};

public:
    // The parameter armed for learning, or null. The editor stores null into it to cancel.
    std::atomic<juce::AudioProcessorParameter*> learning{ nullptr };

    // Set when the audio thread completed a learn; taken by the editor's timer.
    std::atomic<bool> mappingChanged{ false };

    static_assert(std::atomic<juce::AudioProcessorParameter*>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
};
