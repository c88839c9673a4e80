#include "ui/TalvoEditor.h"

// This file is UTF-8: the Japanese texts are written as they read.

#include "plugin/PluginProcessor.h"
#include "plugin/Settings.h"
#include "ui/HelpTexts.h"
#include "ui/InterfaceLanguage.h"
#include "ui/kit/BrevindorTheme.h"

#include <BinaryData.h>

#include <cmath>

namespace talvo::ui
{

namespace
{

// Font sizes of the editor's own texts.
constexpr float infoBarFontHeight = 14.0f;

// The learn outline alternates between bright and dim every this many polls (half a second).
constexpr int learnBlinkPolls = 15;

// Smaller moves of the applied morph amount leave the markers as they are.
constexpr float morphMarkerThreshold = 0.0005f;

void installThemeTypefaces()
{
    using namespace BrevindorTheme;
    installTypeface(sansTypeface(), TalvoBinaryData::NotoSansJPSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::NotoSansJPSubset_ttfSize));
    installTypeface(sansBoldTypeface(), TalvoBinaryData::NotoSansJPBoldSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::NotoSansJPBoldSubset_ttfSize));
    installTypeface(monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::JetBrainsMonoRegular_ttfSize));
    installTypeface(monoBoldTypeface(), TalvoBinaryData::JetBrainsMonoBoldSubset_ttf,
                    static_cast<std::size_t>(TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize));
}

} // namespace

TalvoEditor::TalvoEditor(TalvoAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner), presetManager(owner.apvts, owner.morphState)
{
    setResizable(false, false);

    // Before anything that makes a font: every editor loads the typefaces anew.
    installThemeTypefaces();

    setLookAndFeel(&look);

    InfoBar::TextProviders providers;
    providers.hoverText = [this](const juce::String& id) { return hoverTextFor(id); };
    providers.defaultText = [] { return defaultInfoText(); };
    providers.tipsOffText = [] { return tipsOffText(); };
    infoBar = std::make_unique<InfoBar>(std::move(providers));
    infoBar->font = BrevindorTheme::sansFont(infoBarFontHeight);
    infoBar->repaint();
    infoBar->setTipsEnabled(globalSettings().getBoolValue(settingsKey::tipsEnabled, true));
    addAndMakeVisible(*infoBar);

    tipsButton = std::make_unique<BrevindorLedButton>("tipsButton", "TIPS", juce::String());
    tipsButton->setClickingTogglesState(true);
    tipsButton->setLedColour(BrevindorTheme::accentCyan);
    tipsButton->setToggleState(infoBar->isTipsEnabled(), juce::dontSendNotification);
    tipsButton->onClick = [this] { onTipsClicked(); };
    addAndMakeVisible(*tipsButton);

    addFader(morphSlider, "morph", BrevindorTheme::accentViolet, juce::Slider::LinearHorizontal);
    morphSlider->onValueChange = [this] { onMorphChanged(); };

    createSetTab(setAButton, "SET A", false);
    createSetTab(setBButton, "SET B", true);

    headerIcon = juce::Drawable::createFromImageData(TalvoBinaryData::talvo_icon_svg,
                                                     static_cast<std::size_t>(TalvoBinaryData::talvo_icon_svgSize));

    presetBar = std::make_unique<brevindor::PresetBar>(presetManager);
    addAndMakeVisible(*presetBar);

    createMainControls();
    createModSlots();
    createSequencerControls();

    addMouseListener(this, true);
    startTimerHz(pollHz);
    setSize(editorWidth, editorHeight);
}

TalvoEditor::~TalvoEditor()
{
    processorRef.ccMap.learning.store(nullptr);
    removeMouseListener(this);
    setLookAndFeel(nullptr);
}

void TalvoEditor::mouseEnter(const juce::MouseEvent& event)
{
    setHoveredSetTab(event.eventComponent);

    for (auto* component = event.eventComponent; component != nullptr && component != this;
         component = component->getParentComponent())
    {
        const auto& id = component->getComponentID();
        if (id.isNotEmpty())
        {
            infoBar->setHoveredParam(id);
            return;
        }
    }
}

void TalvoEditor::mouseExit(const juce::MouseEvent& /*event*/)
{
    setHoveredSetTab(nullptr);
    infoBar->setHoveredParam({});
}

juce::Component* TalvoEditor::findControl(const juce::String& id) const
{
    for (const auto& [controlId, control] : controlsById)
        if (controlId == id)
            return control;
    return nullptr;
}

void TalvoEditor::repaintControlOutline(const juce::String& id)
{
    if (id.isEmpty())
        return;
    if (auto* control = findControl(id))
        repaint(getLocalArea(control, control->getLocalBounds()).expanded(4));
}

void TalvoEditor::timerCallback()
{
    const int step = processorRef.engine.getCurrentStep();
    if (step != lastStep)
    {
        lastStep = step;
        repaint(editorArea::stepStrip);
    }

    auto& morph = processorRef.morphState;
    if (setAButton->getToggleState() != morph.hasA)
    {
        setAButton->setToggleState(morph.hasA, juce::dontSendNotification);
        repaint(editorArea::setATab);
    }
    if (setBButton->getToggleState() != morph.hasB)
    {
        setBButton->setToggleState(morph.hasB, juce::dontSendNotification);
        repaint(editorArea::setBTab);
    }

    auto& ccMap = processorRef.ccMap;
    const auto learnId = ccMap.learningParamId();
    if (learnId != lastLearnId)
    {
        repaintControlOutline(lastLearnId);
        lastLearnId = learnId;
        learnBlinkTicks = 0;
        updateLearnMessage();
        repaintControlOutline(lastLearnId);
    }
    else if (learnId.isNotEmpty())
    {
        if (++learnBlinkTicks % learnBlinkPolls == 0)
            repaintControlOutline(learnId);
    }

    if (ccMap.mappingChanged.exchange(false))
    {
        ccMap.save();
        updateLearnMessage();
        repaint();
    }

    const float amount = morph.amount;
    if (std::abs(amount - lastMorphAmount) > morphMarkerThreshold)
    {
        lastMorphAmount = amount;
        updateMorphMarkers();
        repaint(editorArea::morphPercentage);
    }
}

// ---- Info bar texts and the TIPS switch ------------------------------------------------------

juce::String TalvoEditor::hoverTextFor(const juce::String& id) const
{
    if (id.isEmpty() || processorRef.apvts.getParameter(id) == nullptr)
        return {};
    return tipTextFor(id);
}

juce::String TalvoEditor::defaultInfoText()
{
    return juce::String::fromUTF8(
        isEnglishUi() ? "TALVO — Hover over knobs and switches for help. Right-click to assign MIDI CC."
                      : "TALVO — ノブやスイッチにマウスを乗せると説明が出ます。右クリックで MIDI CC を割り当て");
}

juce::String TalvoEditor::tipsOffText()
{
    return juce::String::fromUTF8(isEnglishUi()
                                      ? "TIPS off — Click the TIPS button on the right to restore descriptions."
                                      : "TIPS オフ — 右の TIPS ボタンで説明表示を戻せます");
}

void TalvoEditor::onTipsClicked()
{
    const bool enabled = tipsButton->getToggleState();
    infoBar->setTipsEnabled(enabled);
    auto& settings = globalSettings();
    settings.setValue(settingsKey::tipsEnabled, enabled);
    settings.saveIfNeeded();
}

// ---- MIDI learn ------------------------------------------------------------------------------

void TalvoEditor::registerControl(const juce::String& id, RightClickTarget& target)
{
    auto* control = dynamic_cast<juce::Component*>(&target);
    target.onRightClick = [this, id] { showMidiLearnMenu(id); };
    controlsById.emplace_back(id, control);
}

void TalvoEditor::showMidiLearnMenu(const juce::String& /*id*/) {}

void TalvoEditor::updateLearnMessage()
{
    const auto armed = processorRef.ccMap.learningParamId();
    if (armed.isEmpty())
    {
        infoBar->setMessage({});
        return;
    }

    const auto name = displayNameFor(armed);
    if (isEnglishUi())
        infoBar->setMessage("MIDI Learn: " + name +
                            juce::String::fromUTF8(" — Move a controller to assign (Right-click -> Cancel)"));
    else
        infoBar->setMessage(juce::String::fromUTF8("MIDI ラーン待機中: ") + name +
                            juce::String::fromUTF8(" — コントローラーを動かすと割り当て（右クリック → 中止 で戻る）"));
}

// ---- Snapshots and morph ---------------------------------------------------------------------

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

// ---- Knob value text -------------------------------------------------------------------------

void attachValueFormatter(BrevindorKnob& /*knob*/) {}

} // namespace talvo::ui
