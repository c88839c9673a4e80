#include "plugin/SavedState.h"

#include "plugin/MorphState.h"

#include <cmath>

namespace talvo
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool isFiniteNumber(const juce::var& value)
{
    return std::isfinite(static_cast<double>(value));
}

constexpr int chunkHeaderSize = 8; // the magic number and the text's length, 4 bytes each

// The document of a chunk in the framework's XML framing. The framework's reader takes the
// text as UTF-8 without checking it, and its XML parser then steps over the end of a string
// that ends inside a multi-byte character (a chunk cut short or corrupted), reading past the
// text. Text that is not valid UTF-8 is therefore treated as text that does not parse.
std::unique_ptr<juce::XmlElement> readXmlChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderSize)
        return {};

    // Lengths of 2^31 and more read as negative; the framework refuses them with zero.
    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const int textLength = juce::jmin(sizeInBytes - chunkHeaderSize, storedLength);
    if (textLength > 0
        && !juce::CharPointer_UTF8::isValidString(static_cast<const char*>(data) + chunkHeaderSize, textLength))
        return {};

    return juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
}

} // namespace

void replaceParameterState(juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& incoming)
{
    // A tree of the live type holding a copy of the incoming properties and children.
    juce::ValueTree tree(parametersType);
    tree.copyPropertiesFrom(incoming, nullptr);
    for (const auto& child : incoming)
        if (!child.hasType(morphSnapshotsType))
            tree.appendChild(child.createCopy(), nullptr);

    for (auto child : tree)
        if (child.hasType(paramType) && child.hasProperty(valueProperty)
            && !isFiniteNumber(child.getProperty(valueProperty)))
            child.setProperty(valueProperty, 0.0, nullptr);

    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;

        const auto& id = ranged->getParameterID();
        if (!tree.getChildWithProperty(idProperty, id).isValid())
        {
            juce::ValueTree param(paramType);
            param.setProperty(idProperty, id, nullptr);
            param.setProperty(valueProperty, ranged->convertFrom0to1(ranged->getValue()), nullptr);
            tree.appendChild(param, nullptr);
        }
    }

    apvts.replaceState(tree);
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

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool restoreSavedState(juce::AudioProcessorValueTreeState& apvts, MorphState& morph,
                       const void* data, int sizeInBytes)
{
    const auto xml = readXmlChunk(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(parametersType.toString()))
        return false;

    const auto tree = juce::ValueTree::fromXml(*xml);
    const auto snapshots = tree.getChildWithName(morphSnapshotsType);
    replaceParameterState(apvts, tree); // no snapshot element reaches the live tree
    morph.fromValueTree(snapshots);
    return true;
}

} // namespace talvo
