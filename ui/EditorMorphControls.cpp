// The header's morph controls: the SET A and SET B tabs that capture and clear the two
// snapshots, the morph fader's change handler, and the markers that show snapshot B on the
// knobs while both snapshots are captured.

#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/kit/BrevindorTheme.h"

namespace talvo::ui
{

void TalvoEditor::createSetTab(std::unique_ptr<BrevindorTabButton>& holder, const juce::String& text, bool isSlotB)
{
    holder = std::make_unique<BrevindorTabButton>(text);
    auto& tab = *holder;
    tab.setRadioGroupId(0, juce::sendNotification); // the two tabs are independent of each other
    tab.setClickingTogglesState(false);             // the click handler sets the state
    tab.setColour(juce::ToggleButton::tickColourId, isSlotB ? BrevindorTheme::snapshotB : BrevindorTheme::accentOrange);
    const auto& morph = processorRef.morphState;
    tab.setToggleState(isSlotB ? morph.hasB : morph.hasA, juce::dontSendNotification);
    tab.onClick = [this, isSlotB] { onSetTabClicked(isSlotB); };
    addAndMakeVisible(tab);
}

void TalvoEditor::onSetTabClicked(bool isSlotB)
{
    auto& morph = processorRef.morphState;
    auto& tab = isSlotB ? *setBButton : *setAButton;
    const bool captured = isSlotB ? morph.hasB : morph.hasA;

    // Each click alternates: a captured snapshot is cleared, a missing one is captured.
    if (captured)
        isSlotB ? morph.clearB() : morph.clearA();
    else
        isSlotB ? morph.captureB() : morph.captureA();
    tab.setToggleState(!captured, juce::dontSendNotification);

    updateMorphMarkers();
    repaint();
}

void TalvoEditor::setHoveredSetTab(juce::Component* component)
{
    if (component != setAButton.get() && component != setBButton.get())
        component = nullptr;
    if (component == hoveredSetTab)
        return;

    const auto areaOf = [this](const juce::Component* tab)
    { return tab == setAButton.get() ? editorArea::setATab : editorArea::setBTab; };

    if (hoveredSetTab != nullptr)
        repaint(areaOf(hoveredSetTab));
    hoveredSetTab = component;
    if (component != nullptr)
        repaint(areaOf(component));
}

void TalvoEditor::updateMorphMarkers()
{
    const auto& morph = processorRef.morphState;
    const bool bothCaptured = morph.hasA && morph.hasB;

    for (const auto& [id, knob] : knobsById)
    {
        if (bothCaptured && morph.isTarget(id))
            knob->setMorphMarker(static_cast<double>(morph.getB(id)), BrevindorTheme::snapshotB);
        else
            knob->clearMorphMarker();
    }
}

void TalvoEditor::onMorphChanged()
{
    updateMorphMarkers();
    repaint(editorArea::morphPercentage);
}

} // namespace talvo::ui
