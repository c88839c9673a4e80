#include "plugin/MidiCcMap.h"

#include "plugin/Settings.h"

#include <limits>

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

} // namespace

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
        unbind(parameter);
}

void MidiCcMap::clearAll()
{
    for (auto& slot : slots)
        slot.store(nullptr, release);
    learning.store(nullptr, release);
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

void MidiCcMap::fromString(const juce::String& text)
{
    clearAll();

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

        bind(n, parameter);
    }
}

void MidiCcMap::load() { fromString(talvo::globalSettings().getValue(talvo::settingsKey::midiMap, {})); }

void MidiCcMap::save() const
{
    auto& settings = talvo::globalSettings();
    settings.setValue(talvo::settingsKey::midiMap, toString());
    settings.saveIfNeeded();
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

        if (auto* armed = learning.load(acquire))
        {
            bind(n, armed);
            learning.store(nullptr, release);
            mappingChanged.store(true, release);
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

void MidiCcMap::unbind(const juce::AudioProcessorParameter* parameter)
{
    for (auto& slot : slots)
        if (slot.load(acquire) == parameter)
            slot.store(nullptr, release);
}
