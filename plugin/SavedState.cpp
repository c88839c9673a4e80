#include "plugin/SavedState.h"

#include "plugin/MorphState.h"
#include "plugin/NumberText.h"
#include "plugin/SafeXml.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace talvo
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr int chunkHeaderSize = 8; // the magic number and the text's length, 4 bytes each
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!"

// The document of a chunk in the framework's XML framing, read as the framework reads it (the
// text is the stored length or the bytes after the header, whichever is fewer), but through
// the instrument's bounded document reader.
std::unique_ptr<juce::XmlElement> readXmlChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderSize || juce::ByteOrder::littleEndianInt(data) != chunkMagic)
        return {};

    // Lengths of 2^31 and more read as negative and are refused, as the framework does.
    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const int textLength = juce::jmin(sizeInBytes - chunkHeaderSize, storedLength);
    if (textLength <= 0)
        return {};

    return xml::parseUtf8Document(static_cast<const char*>(data) + chunkHeaderSize, (size_t)textLength);
}

} // namespace

float readNumber(const juce::var& value)
{
    // Compared in double precision first: turning a double beyond the float range into a
    // float is undefined.
    const auto number = static_cast<double>(value);
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        return 0.0f;
    return static_cast<float>(number);
}

void replaceParameterState(juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& incoming)
{
    // A tree of the live type with the incoming properties and the incoming PARAM children,
    // the first of each identifier; a later PARAM with the same identifier is dropped.
    juce::ValueTree tree(parametersType);
    tree.copyPropertiesFrom(incoming, nullptr);

    // The framework binds a parameter to any child whose "id" names it, whatever the child's
    // type, and resets it to its default when that child has no value. Only PARAM children
    // count, so the other children join the live tree after the replacement, each at its
    // place in the incoming order.
    std::vector<std::pair<int, juce::ValueTree>> others;
    std::map<juce::String, std::optional<float>> given; // each PARAM's value as read
    for (const auto& child : incoming)
    {
        if (child.hasType(morphSnapshotsType))
            continue;

        if (!child.hasType(paramType))
        {
            others.emplace_back(tree.getNumChildren() + (int)others.size(), child.createCopy());
            continue;
        }

        std::optional<float> value;
        if (child.hasProperty(valueProperty))
            value = readNumber(child.getProperty(valueProperty));
        if (!given.emplace(child.getProperty(idProperty).toString(), value).second)
            continue;

        auto param = child.createCopy();
        if (value.has_value())
            param.setProperty(valueProperty, *value, nullptr);
        tree.appendChild(param, nullptr);
    }

    const auto parameters = apvts.processor.getParameters();
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || given.count(ranged->getParameterID()) != 0)
            continue;

        juce::ValueTree param(paramType);
        param.setProperty(idProperty, ranged->getParameterID(), nullptr);
        param.setProperty(valueProperty, ranged->convertFrom0to1(ranged->getValue()), nullptr);
        tree.appendChild(param, nullptr);
    }

    apvts.replaceState(tree);
    for (auto& [position, child] : others)
        apvts.state.addChild(child, position, nullptr);

    // The framework leaves a parameter alone when its value, as the parameter tree keeps it,
    // already equals the incoming one, so a switch that a host set to 0.71 keeps that raw
    // value although the state says 1. Every parameter with a PARAM element ends at exactly
    // its value's normalised form, told to the host.
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;

        const auto found = given.find(ranged->getParameterID());
        if (found == given.end())
            continue;

        const auto& value = found->second;
        const float normalised = value.has_value() ? ranged->convertTo0to1(*value) : ranged->getDefaultValue();
        if (ranged->getValue() != normalised)
            ranged->setValueNotifyingHost(normalised);
    }
}

void writeSavedState(juce::AudioProcessorValueTreeState& apvts, const MorphState& morph,
                     juce::MemoryBlock& destination)
{
    auto state = apvts.copyState();

    // Exactly one snapshot element, the current one, even if a tree that carried its own
    // reached the live state.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild(i).hasType(morphSnapshotsType))
            state.removeChild(i, nullptr);
    state.appendChild(morph.toValueTree(), nullptr);

    if (auto xml = createXml(state))
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool restoreSavedState(juce::AudioProcessorValueTreeState& apvts, MorphState& morph,
                       const void* data, int sizeInBytes)
{
    const auto document = readXmlChunk(data, sizeInBytes);
    if (document == nullptr || !document->getTagName().equalsIgnoreCase(parametersType))
        return false;

    const auto tree = xml::toValueTree(*document);
    const auto snapshots = tree.getChildWithName(morphSnapshotsType);
    replaceParameterState(apvts, tree); // no snapshot element reaches the live tree
    morph.fromValueTree(snapshots);
    return true;
}

} // namespace talvo
