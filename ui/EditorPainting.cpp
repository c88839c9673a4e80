// Everything the editor window draws itself, under its child components: background,
// header, section frames and titles, the morph strip's texts and rings, the modulation slot
// backgrounds, the sequencer's captions and step strip, and the MIDI-learn outline.

#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/kit/BrevindorTheme.h"

#include <algorithm>

namespace talvo::ui
{

namespace
{

using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;

// Colours used only here.
const juce::Colour idleStepDot{0xff1b2026};
const juce::Colour currentStepNumber{0xffe6f5b8};

struct Section
{
    RectF box;
    const char* title; // null for an untitled box
    int titleX, titleBaseline;
    const juce::Colour* titleColour;
};

// clang-format off
const Section sections[] = {
    { {  16,  96,  288, 136 }, "VCO 1",  28,  116, &BrevindorTheme::accentBlue },
    { { 312,  96,  392, 136 }, "VCO 2",  324, 116, &BrevindorTheme::accentBlue },
    { { 712,  96,  472, 136 }, "MIXER",  724, 116, &BrevindorTheme::accentBlue },
    { {  16, 240,  488, 136 }, "VCF",    28,  260, &BrevindorTheme::accentLime },
    { { 512, 240,  224, 136 }, "VCF EG", 524, 260, &BrevindorTheme::accentCyan },
    { { 744, 240,  328, 136 }, "VCA EG", 756, 260, &BrevindorTheme::accentCyan },
    { {1080, 240,  104, 136 }, "OUT",    1092, 260, &BrevindorTheme::accentGrey },
    { {  16, 384, 1168,  40 }, "MOD",    28,  410, &BrevindorTheme::accentViolet },
    { {  16, 432, 1168, 310 }, "SEQ",    28,  452, &BrevindorTheme::accentGrey },
    { { 672,  50,  424,  34 }, nullptr,  0,   0,   nullptr },  // the morph strip
};
// clang-format on

const RectF iconArea{12, 2, 60, 40};
const RectF infoPanel{16, 50, 648, 34};
constexpr float infoPanelCorner = 4.0f;
const Rect morphLabelArea{676, 50, 56, 34};

// The SET tabs' rings lie half a pixel inside the tabs.
constexpr float ringCorner = 4.0f;
constexpr float hoveredRingAlpha = 0.55f, idleRingAlpha = 0.22f;

// A modulation slot's background: one pixel narrower than its controls at each end, two
// pixels taller above and below them.
constexpr int modSlotPitch = 272;
constexpr float modBackgroundLeft = 93.0f, modBackgroundTop = 389.0f;
constexpr float modBackgroundWidth = 262.0f, modBackgroundHeight = 30.0f, modBackgroundCorner = 3.0f;
constexpr float activeSlotAlpha = 0.1f, idleSlotAlpha = 0.03f;

struct LaneCaption
{
    const char* caption;
    const char* subCaption;
    const juce::Colour* colour;
    int top; // 22 pixels below the top of the lane's knobs
};

const LaneCaption laneCaptions[] = {
    {"PITCH", "SCALE", &BrevindorTheme::lanePitch, 484},
    {"VEL", "SCALE", &BrevindorTheme::laneVelocity, 570},
    {"PAN", "SPREAD", &BrevindorTheme::lanePan, 656},
};
constexpr int laneCaptionLeft = 28, laneCaptionWidth = 80;
constexpr int captionHeight = 16, subCaptionOffset = 18, subCaptionHeight = 14;

// The step strip: a dot 14 pixels left of each knob column's centre, the number to its right.
constexpr int numSteps = 8;
constexpr float firstStepDotX = 168.0f, stepPitch = 133.0f, stepDotCentreY = 447.0f;
constexpr float stepDotSize = 9.0f, stepHaloSize = 16.0f, currentStepHaloAlpha = 0.25f;
constexpr int firstStepNumberX = 184, stepNumberTop = 436, stepNumberWidth = 24, stepNumberHeight = 22;

// The learn outline: the control's bounds grown by 2, blinking every 15 polls.
constexpr float outlineGrowth = 2.0f, outlineCorner = 4.0f, outlineThickness = 1.5f;
constexpr int outlineBlinkPolls = 15;
constexpr float brightOutlineAlpha = 0.95f, dimOutlineAlpha = 0.35f;

struct BottomCaption
{
    const char* text;
    Rect area; // ends where its control begins
};

const BottomCaption bottomCaptions[] = {
    {"RATE", {124, 712, 42, 24}},  {"LEN", {252, 712, 34, 24}},   {"SWING", {408, 712, 48, 24}},
    {"DIR", {590, 712, 32, 24}},   {"QUANT", {712, 712, 48, 24}}, {"RANGE", {850, 712, 48, 24}},
    {"WIDTH", {996, 712, 48, 24}},
};

} // namespace

void TalvoEditor::paint(juce::Graphics& g)
{
    BrevindorTheme::drawBackground(g, static_cast<float>(getWidth()), static_cast<float>(getHeight()));

    if (headerIcon != nullptr)
        headerIcon->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);

    BrevindorTheme::drawHeader(g, 32, 2, "TALVO", {196, 4, 60, 14}, juce::String("v") + JucePlugin_VersionString);

    for (const auto& section : sections)
        BrevindorTheme::drawSection(g, section.box);

    BrevindorTheme::drawPanel(g, infoPanel, infoPanelCorner);

    for (const auto& section : sections)
        if (section.title != nullptr)
            BrevindorTheme::drawSectionTitle(g, section.titleX, section.titleBaseline, section.title,
                                             *section.titleColour);

    BrevindorTheme::drawLabel(g, morphLabelArea, "MORPH", BrevindorTheme::accentViolet);

    // The SET tabs' rings, brighter under the mouse.
    const auto drawRing = [&](const juce::Component* tab, juce::Colour colour, Rect area)
    {
        g.setColour(
            colour.withAlpha(hoveredSetTab != nullptr && hoveredSetTab == tab ? hoveredRingAlpha : idleRingAlpha));
        g.drawRoundedRectangle(area.toFloat().reduced(0.5f), ringCorner, 1.0f);
    };
    drawRing(setAButton.get(), BrevindorTheme::accentOrange, editorArea::setATab);
    drawRing(setBButton.get(), BrevindorTheme::snapshotB, editorArea::setBTab);

    // The morph amount as the parameter holds it now, from orange (A) to violet (B).
    const auto* morphValue = processorRef.apvts.getRawParameterValue("morph");
    const float morph = morphValue != nullptr ? morphValue->load() : 0.0f;
    g.setColour(BrevindorTheme::accentOrange.interpolatedWith(BrevindorTheme::snapshotB, morph));
    g.setFont(BrevindorTheme::monoFont(12.0f));
    g.drawText(juce::String(juce::roundToInt(morph * 100.0f)) + "%", editorArea::morphPercentage,
               juce::Justification::centred, false);

    // Modulation slots: a faint background, stronger while the slot has a source.
    for (size_t slot = 0; slot < modSourceBoxes.size(); ++slot)
    {
        const bool active = modSourceBoxes[slot]->getSelectedItemIndex() > 0;
        g.setColour(BrevindorTheme::accentViolet.withAlpha(active ? activeSlotAlpha : idleSlotAlpha));
        const float left = modBackgroundLeft + static_cast<float>(modSlotPitch * static_cast<int>(slot));
        g.fillRoundedRectangle(left, modBackgroundTop, modBackgroundWidth, modBackgroundHeight, modBackgroundCorner);
    }

    for (const auto& lane : laneCaptions)
    {
        g.setFont(BrevindorTheme::monoBoldFont(13.0f));
        g.setColour(*lane.colour);
        g.drawText(lane.caption, laneCaptionLeft, lane.top, laneCaptionWidth, captionHeight,
                   juce::Justification::centredLeft, false);

        g.setFont(BrevindorTheme::sansFont(12.0f));
        g.setColour(BrevindorTheme::textSecondary);
        g.drawText(lane.subCaption, laneCaptionLeft, lane.top + subCaptionOffset, laneCaptionWidth, subCaptionHeight,
                   juce::Justification::centredLeft, false);
    }

    // The step strip, the current step lit.
    for (int step = 0; step < numSteps; ++step)
    {
        const float cx = firstStepDotX + stepPitch * static_cast<float>(step);
        const auto dot = RectF(stepDotSize, stepDotSize).withCentre({cx, stepDotCentreY});
        const bool current = step == lastStep;

        if (current)
        {
            g.setColour(BrevindorTheme::stepHighlight.withAlpha(currentStepHaloAlpha));
            g.fillEllipse(RectF(stepHaloSize, stepHaloSize).withCentre({cx, stepDotCentreY}));
            g.setColour(BrevindorTheme::stepHighlight);
            g.fillEllipse(dot);
        }
        else
        {
            g.setColour(idleStepDot);
            g.fillEllipse(dot);
            g.setColour(BrevindorTheme::panelOutline);
            g.drawEllipse(dot, 1.0f);
        }

        g.setColour(current ? currentStepNumber : BrevindorTheme::textSecondary);
        g.setFont(BrevindorTheme::monoBoldFont(13.0f));
        g.drawText(juce::String(step + 1), firstStepNumberX + static_cast<int>(stepPitch) * step, stepNumberTop,
                   stepNumberWidth, stepNumberHeight, juce::Justification::centredLeft, false);
    }

    // The outline of the control awaiting a MIDI controller.
    const auto learnId = processorRef.ccMap.learningParamId();
    if (learnId.isNotEmpty())
    {
        if (auto* control = findControl(learnId))
        {
            const auto r = getLocalArea(control, control->getLocalBounds()).toFloat();
            const RectF grown(r.getX() - outlineGrowth, r.getY() - outlineGrowth,
                              std::max(0.0f, r.getWidth() + 2.0f * outlineGrowth),
                              std::max(0.0f, r.getHeight() + 2.0f * outlineGrowth));
            const bool bright = (learnBlinkTicks / outlineBlinkPolls) % 2 == 0;
            g.setColour(BrevindorTheme::learnOutline.withAlpha(bright ? brightOutlineAlpha : dimOutlineAlpha));
            g.drawRoundedRectangle(grown.getX() + 0.5f, grown.getY() + 0.5f, std::max(0.0f, grown.getWidth() - 1.0f),
                                   std::max(0.0f, grown.getHeight() - 1.0f), outlineCorner, outlineThickness);
        }
    }

    g.setColour(BrevindorTheme::textSecondary);
    g.setFont(BrevindorTheme::monoBoldFont(12.0f));
    for (const auto& caption : bottomCaptions)
        g.drawText(caption.text, caption.area, juce::Justification::centred, false);
}

} // namespace talvo::ui
