#include "plugin/SavedState.h"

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

} // namespace talvo
