#include "ui/KnobCell.h"

#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

namespace talvo::ui
{

namespace
{

// The style whose colour the knob shows until its accent is set; the cell sets it at once.
constexpr int knobStyle = 3;

// Under the knob: the label, then the unit caption.
constexpr int labelTop = 82;
constexpr int labelHeight = 16;
constexpr int unitTop = labelTop + labelHeight;
constexpr int unitHeight = 14;

} // namespace

KnobCell::KnobCell(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                   const juce::String& labelText, juce::Colour sectionColour, int formatCode,
                   const juce::String& unitText)
    : label(labelText), unit(unitText), colour(sectionColour), knob(knobStyle, formatCode)
{
    attachValueFormatter(knob);
    knob.setAccentColour(colour);
    knob.setComponentID(parameterId);
    addAndMakeVisible(knob);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, parameterId, knob);
}

KnobCell::~KnobCell() = default;

void KnobCell::paint(juce::Graphics& g)
{
    BrevindorTheme::drawLabel(g, {0, labelTop, getWidth(), labelHeight}, label, colour);
    BrevindorTheme::drawCaption(g, {0, unitTop, getWidth(), unitHeight}, unit, BrevindorTheme::textSecondary);
}

void KnobCell::resized()
{
    knob.setBounds((getWidth() - knobSize) / 2, 0, knobSize, knobSize);
}

} // namespace talvo::ui
