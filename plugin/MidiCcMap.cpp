#include "plugin/MidiCcMap.h"

#include "plugin/FileReading.h"
#include "plugin/Settings.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace
{

constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

juce::String identifierOf(const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
        return withId->paramID;
    return {};
}

// The leading integer of a text as the C library reads one: blanks first, then an optional
// sign and the digits up to the first other character; no digits give 0. Unlike the
// framework's reading it never wraps: a number too long for an int saturates, so it stays
// out of the controller range instead of wrapping back into it.
int leadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr long long limit = std::numeric_limits<int>::max();
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin(limit, value * 10 + (long long)(*p - '0'));
    return (int)(negative ? -value : value);
}

// How often a map looks whether the settings file changed.
constexpr int followIntervalMs = 500;

} // namespace

struct MidiCcMap::Follower : public juce::Timer
{
    explicit Follower(MidiCcMap& mapToUpdate) : map(mapToUpdate) { startTimer(followIntervalMs); }
    ~Follower() override { stopTimer(); }
    void timerCallback() override { map.followSettingsFile(); }

    MidiCcMap& map;
};

MidiCcMap::MidiCcMap() = default;

MidiCcMap::~MidiCcMap() = default;

void MidiCcMap::init(juce::AudioProcessor& processor) { params = processor.getParameters(); }

juce::AudioProcessorParameter* MidiCcMap::findParameter(const juce::String& identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    for (auto* parameter : params)
        if (identifierOf(parameter) == identifier)
            return parameter;
    return nullptr;
}

void MidiCcMap::armLearn(const juce::String& identifier) { learning.store(findParameter(identifier), release); }

void MidiCcMap::cancelLearn() { learning.store(nullptr, release); }

juce::String MidiCcMap::learningParamId() const { return identifierOf(learning.load(acquire)); }

void MidiCcMap::clearParameter(const juce::String& identifier)
{
    if (auto* parameter = findParameter(identifier))
    {
        unbind(parameter);
        std::replace(stored.begin(), stored.end(), parameter, static_cast<juce::AudioProcessorParameter*>(nullptr));
        clearedParameters.addIfNotAlreadyThere(parameter);
    }
}

void MidiCcMap::clearAll()
{
    for (auto& slot : slots)
        slot.store(nullptr, release);
    learning.store(nullptr, release);

    stored.fill(nullptr);
    clearedAll = true;
    clearedParameters.clear();
}

int MidiCcMap::ccForParameter(const juce::String& identifier) const
{
    if (auto* parameter = findParameter(identifier))
        for (int n = 0; n < numControllers; ++n)
            if (slots[(size_t)n].load(acquire) == parameter)
                return n;
    return -1;
}

juce::AudioProcessorParameter* MidiCcMap::parameterForController(int controllerNumber) const
{
    if (controllerNumber < 0 || controllerNumber >= numControllers)
        return nullptr;
    return slots[(size_t)controllerNumber].load(acquire);
}

int MidiCcMap::mappingCount() const
{
    int count = 0;
    for (const auto& slot : slots)
        if (slot.load(acquire) != nullptr)
            ++count;
    return count;
}

bool MidiCcMap::takeMappingChanged() { return mappingChanged.exchange(false, std::memory_order_acq_rel); }

juce::String MidiCcMap::toString() const
{
    juce::StringArray entries;
    for (int n = 0; n < numControllers; ++n)
        if (auto* parameter = slots[(size_t)n].load(acquire))
            entries.add(juce::String(n) + ":" + identifierOf(parameter));
    return entries.joinIntoString(";");
}

MidiCcMap::Bindings MidiCcMap::parse(const juce::String& text) const
{
    Bindings bindings{};

    juce::StringArray tokens;
    tokens.addTokens(text, ";", "");
    for (const auto& token : tokens)
    {
        if (token.isEmpty())
            continue;

        const int n = leadingInteger(token.upToFirstOccurrenceOf(":", false, false));
        auto* parameter = findParameter(token.fromFirstOccurrenceOf(":", false, false));
        if (n < 0 || n >= numControllers || parameter == nullptr)
            continue;

        std::replace(bindings.begin(), bindings.end(), parameter, static_cast<juce::AudioProcessorParameter*>(nullptr));
        bindings[(size_t)n] = parameter;
    }
    return bindings;
}

void MidiCcMap::fromString(const juce::String& text)
{
    clearAll();

    const auto bindings = parse(text);
    for (int n = 0; n < numControllers; ++n)
        slots[(size_t)n].store(bindings[(size_t)n], release);
}

void MidiCcMap::load()
{
    talvo::reloadSettings();
    const auto text = talvo::globalSettings().getValue(talvo::settingsKey::midiMap, {});
    fromString(text);

    // What the file holds is what this map holds: nothing of it is a change of this map's own.
    stored = parse(text);
    clearedAll = false;
    clearedParameters.clear();

    const auto content = talvo::readRegularFile(talvo::settingsFile(), talvo::maxDocumentFileBytes);
    lastFileReadable = content.has_value();
    lastFileContent = content.value_or(juce::MemoryBlock());

    // Following needs the message loop; a map made without one keeps what it loaded.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        follower = std::make_unique<Follower>(*this);
}

bool MidiCcMap::save()
{
    auto& lock = talvo::settingsFileLock();
    if (!lock.enter(talvo::settingsLockTimeoutMs))
        return false;

    auto& settings = talvo::globalSettings();
    talvo::reloadSettings();
    const auto fileText = settings.getValue(talvo::settingsKey::midiMap, {});
    const auto merged = mergeWithStored(fileText);

    juce::StringArray entries;
    for (int n = 0; n < numControllers; ++n)
        if (auto* parameter = merged[(size_t)n])
            entries.add(juce::String(n) + ":" + identifierOf(parameter));
    const auto mergedText = entries.joinIntoString(";");

    bool written = true;
    if (mergedText != fileText)
    {
        settings.setValue(talvo::settingsKey::midiMap, mergedText);
        written = talvo::saveSettings();
    }

    if (written)
    {
        stored = merged;
        clearedAll = false;
        clearedParameters.clear();
    }

    lock.exit();
    return written;
}

void MidiCcMap::followSettingsFile()
{
    const auto content = talvo::readRegularFile(talvo::settingsFile(), talvo::maxDocumentFileBytes);
    if (content.has_value() == lastFileReadable && (!lastFileReadable || *content == lastFileContent))
        return;

    lastFileReadable = content.has_value();
    lastFileContent = content.value_or(juce::MemoryBlock());

    talvo::reloadSettings();
    mergeWithStored(talvo::globalSettings().getValue(talvo::settingsKey::midiMap, {}));
}

MidiCcMap::Bindings MidiCcMap::mergeWithStored(const juce::String& fileText)
{
    auto base = parse(fileText);
    if (clearedAll)
        base.fill(nullptr);
    for (auto* parameter : clearedParameters)
        std::replace(base.begin(), base.end(), parameter, static_cast<juce::AudioProcessorParameter*>(nullptr));

    holdLearns();

    // A slot that differs from what was stored holds a learn of this map's: it moves its
    // parameter to its controller, whatever the file says about either.
    auto merged = base;
    for (int n = 0; n < numControllers; ++n)
    {
        auto* learned = slots[(size_t)n].load(acquire);
        if (learned != nullptr && learned != stored[(size_t)n])
        {
            std::replace(merged.begin(), merged.end(), learned, static_cast<juce::AudioProcessorParameter*>(nullptr));
            merged[(size_t)n] = learned;
        }
    }

    for (int n = 0; n < numControllers; ++n)
        slots[(size_t)n].store(merged[(size_t)n], release);

    releaseLearns();

    stored = base;
    return merged;
}

void MidiCcMap::holdLearns()
{
    // The flag is raised first and the audio thread's flag read second, while the audio thread
    // does the reverse (all sequentially consistent): either it sees this flag and hands its
    // learn over, or this thread sees its flag and waits for the learn to finish.
    rewritingSlots.store(true);
    while (learnInProgress.load())
        std::this_thread::yield();
}

void MidiCcMap::releaseLearns()
{
    rewritingSlots.store(false);

    // A learn handed over while the slots were rewritten completes here, as the audio thread
    // would have completed it: the binding, the parameter set from the message's value, the
    // changed flag.
    const int deferred = deferredLearn.exchange(noDeferredLearn);
    if (deferred == noDeferredLearn)
        return;
    if (auto* armed = learning.exchange(nullptr))
    {
        bind(deferred / 128, armed);
        mappingChanged.store(true, release);
        armed->setValueNotifyingHost((float)(deferred % 128) / 127.0f);
    }
}

void MidiCcMap::processMidi(const juce::MidiBuffer& midi)
{
    for (const auto event : midi)
    {
        // Read in place: nothing is copied, whatever the event's length. A controller message
        // has a status byte and two data bytes; anything shorter, or a data byte with its top
        // bit set, is no controller message and passes over.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const int n = event.data[1];
        const int value = event.data[2];
        if (n >= numControllers || value > 127)
            continue;

        // Controllers 120 to 127 are the channel-mode messages (all sound off, all notes off
        // and the like), which many hosts send by themselves whenever the transport stops: they
        // never complete a learn, which waits for a controller the user moves. A binding to one
        // of them (from the settings file) still applies below.
        if (n < firstChannelModeController && learning.load(acquire) != nullptr)
        {
            // While the message thread rewrites the slots, the learn is handed to it instead of
            // made here: see holdLearns.
            learnInProgress.store(true);
            const bool handedOver = rewritingSlots.load();
            if (handedOver)
            {
                int none = noDeferredLearn;
                deferredLearn.compare_exchange_strong(none, n * 128 + value);
            }
            else if (auto* armed = learning.exchange(nullptr))
            {
                bind(n, armed);
                mappingChanged.store(true, release);
            }
            learnInProgress.store(false, release);

            if (handedOver)
                continue;
        }

        if (auto* parameter = slots[(size_t)n].load(acquire))
            parameter->setValueNotifyingHost((float)value / 127.0f);
    }
}

void MidiCcMap::bind(int controllerNumber, juce::AudioProcessorParameter* parameter)
{
    unbind(parameter);
    slots[(size_t)controllerNumber].store(parameter, release);
}

void MidiCcMap::unbind(juce::AudioProcessorParameter* parameter)
{
    // Empties only a slot that still holds this parameter: a learn that the other thread
    // completes into the same slot in the meantime stays.
    for (auto& slot : slots)
    {
        auto* expected = parameter;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel, acquire);
    }
}
