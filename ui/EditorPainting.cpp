// Everything the editor window draws itself, under its child components: background,
// header, section frames and titles, the morph strip's texts and rings, the modulation slot
// backgrounds, the sequencer's captions and step strip, and the MIDI-learn outline.
//
// What never changes (background, header, frames, titles and captions) is drawn once per
// scale into an image and copied from there on every paint; the copy is pixel for pixel
// what drawing it directly gives, since the window sits at whole device pixels.

#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/kit/BrevindorTheme.h"

#include <algorithm>
#include <cmath>

namespace talvo::ui
{

namespace
{

using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;
namespace geometry = editorGeometry;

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
constexpr float infoPanelCorner = 4.0f;
const Rect morphLabelArea{676, 50, 56, 34};

// The SET tabs' rings lie half a pixel inside the tabs.
constexpr float ringCorner = 4.0f;
constexpr float hoveredRingAlpha = 0.55f, idleRingAlpha = 0.22f;

// A modulation slot's background: one pixel narrower than its controls at each end, two
// pixels taller above and below them.
constexpr float modBackgroundCorner = 3.0f;
constexpr float activeSlotAlpha = 0.1f, idleSlotAlpha = 0.03f;

RectF modSlotBackground(int slot)
{
    const int left = geometry::modSourceLeft + geometry::modSlotPitch * slot;
    const int right = geometry::modAmountLeft + geometry::modAmountWidth + geometry::modSlotPitch * slot;
    return Rect(left, geometry::modSlotTop, right - left, geometry::modSlotHeight).toFloat().reduced(1.0f, -2.0f);
}

// Each lane's caption and sub-caption, 22 and 40 pixels below the top of its knobs.
struct LaneCaption
{
    const char* caption;
    const char* subCaption;
    const juce::Colour* colour;
    int laneTop;
};

const LaneCaption laneCaptions[] = {
    {"PITCH", "SCALE", &BrevindorTheme::lanePitch, geometry::pitchLaneTop},
    {"VEL", "SCALE", &BrevindorTheme::laneVelocity, geometry::velocityLaneTop},
    {"PAN", "SPREAD", &BrevindorTheme::lanePan, geometry::panLaneTop},
};
constexpr int laneCaptionLeft = 28, laneCaptionWidth = 80;
constexpr int captionOffset = 22, captionHeight = 16, subCaptionOffset = 40, subCaptionHeight = 14;

// The step strip: a dot 14 pixels left of the centre of each step's knob column, its number
// 16 pixels right of the dot.
constexpr int stepDotLeftOfColumnCentre = 14, stepNumberRightOfDot = 16, stepNumberWidth = 24;
constexpr float stepDotSize = 9.0f, stepHaloSize = 16.0f, currentStepHaloAlpha = 0.25f;

int stepDotCentreX(int step)
{
    return geometry::stepKnobLeft + geometry::stepKnobSize / 2 - stepDotLeftOfColumnCentre +
           geometry::stepColumnPitch * step;
}

// The learn outline: the control's bounds grown by 2.
constexpr float outlineGrowth = 2.0f, outlineCorner = 4.0f, outlineThickness = 1.5f;
constexpr float brightOutlineAlpha = 0.95f, dimOutlineAlpha = 0.35f;

// The captions of the sequencer's bottom row, each ending where its control begins and
// centred on it vertically.
struct BottomCaption
{
    const char* text;
    int width;
};

const BottomCaption bottomCaptions[] = {{"RATE", 42},  {"LEN", 34},   {"SWING", 48}, {"DIR", 32},
                                        {"QUANT", 48}, {"RANGE", 48}, {"WIDTH", 48}};
constexpr int bottomCaptionHeight = 24;

} // namespace

void TalvoEditor::paint(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (cacheStaticLayer && std::isfinite(scale) && scale > 0.0f)
    {
        if (staticLayer.isNull() || staticLayerScale != scale || staticLayerIcon != headerIcon.get())
        {
            // Without an alpha channel, as the window's own image: the copy is then a plain one.
            staticLayer = juce::Image(isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                      std::max(1, juce::roundToInt(std::ceil(getWidth() * scale))),
                                      std::max(1, juce::roundToInt(std::ceil(getHeight() * scale))), true);
            juce::Graphics layer(staticLayer);
            layer.addTransform(juce::AffineTransform::scale(scale));
            paintStaticLayer(layer);
            staticLayerScale = scale;
            staticLayerIcon = headerIcon.get();
        }

        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(1.0f / scale));
        g.drawImageAt(staticLayer, 0, 0);
    }
    else
    {
        paintStaticLayer(g);
    }

    paintChangingLayer(g);
}

void TalvoEditor::paintStaticLayer(juce::Graphics& g) const
{
    BrevindorTheme::drawBackground(g, static_cast<float>(getWidth()), static_cast<float>(getHeight()));

    if (headerIcon != nullptr)
        headerIcon->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);

    BrevindorTheme::drawHeader(g, 32, 2, "TALVO", {196, 4, 60, 14}, juce::String("v") + JucePlugin_VersionString);

    for (const auto& section : sections)
        BrevindorTheme::drawSection(g, section.box);

    BrevindorTheme::drawPanel(g, editorArea::infoBar.toFloat(), infoPanelCorner);

    for (const auto& section : sections)
        if (section.title != nullptr)
            BrevindorTheme::drawSectionTitle(g, section.titleX, section.titleBaseline, section.title,
                                             *section.titleColour);

    BrevindorTheme::drawLabel(g, morphLabelArea, "MORPH", BrevindorTheme::accentViolet);

    for (const auto& lane : laneCaptions)
    {
        g.setFont(BrevindorTheme::monoBoldFont(13.0f));
        g.setColour(*lane.colour);
        BrevindorTheme::drawText(g, lane.caption,
                                 Rect(laneCaptionLeft, lane.laneTop + captionOffset, laneCaptionWidth, captionHeight),
                                 juce::Justification::centredLeft, false);

        g.setFont(BrevindorTheme::sansFont(12.0f));
        g.setColour(BrevindorTheme::textSecondary);
        g.drawText(lane.subCaption, laneCaptionLeft, lane.laneTop + subCaptionOffset, laneCaptionWidth,
                   subCaptionHeight, juce::Justification::centredLeft, false);
    }

    const juce::Component* const bottomRow[] = {seqRateBox.get(),     seqLengthFader.get(), seqSwingFader.get(),
                                                seqDirBox.get(),      seqQuantizeBox.get(), seqPitchRangeBox.get(),
                                                outWidthFader.get()};
    static_assert(std::size(bottomRow) == std::size(bottomCaptions));
    g.setColour(BrevindorTheme::textSecondary);
    g.setFont(BrevindorTheme::monoBoldFont(12.0f));
    for (size_t i = 0; i < std::size(bottomCaptions); ++i)
    {
        if (bottomRow[i] == nullptr)
            continue;
        const auto control = bottomRow[i]->getBounds();
        const auto& caption = bottomCaptions[i];
        BrevindorTheme::drawText(g, caption.text,
                                 Rect(control.getX() - caption.width, control.getCentreY() - bottomCaptionHeight / 2,
                                      caption.width, bottomCaptionHeight),
                                 juce::Justification::centred, false);
    }
}

void TalvoEditor::paintChangingLayer(juce::Graphics& g) const
{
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
    BrevindorTheme::drawText(g, juce::String(juce::roundToInt(morph * 100.0f)) + "%", editorArea::morphPercentage,
                             juce::Justification::centred, false);

    // Modulation slots: a faint background, stronger while the slot has a source.
    for (size_t slot = 0; slot < modSourceBoxes.size(); ++slot)
    {
        const bool active = modSourceBoxes[slot]->getSelectedItemIndex() > 0;
        g.setColour(BrevindorTheme::accentViolet.withAlpha(active ? activeSlotAlpha : idleSlotAlpha));
        g.fillRoundedRectangle(modSlotBackground(static_cast<int>(slot)), modBackgroundCorner);
    }

    // The step strip, the current step lit.
    const auto strip = editorArea::stepStrip;
    const auto stripCentreY = static_cast<float>(strip.getCentreY());
    for (int step = 0; step < geometry::numSteps; ++step)
    {
        const int dotX = stepDotCentreX(step);
        const auto cx = static_cast<float>(dotX);
        const auto dot = RectF(stepDotSize, stepDotSize).withCentre({cx, stripCentreY});
        const bool current = step == lastStep;

        if (current)
        {
            g.setColour(BrevindorTheme::stepHighlight.withAlpha(currentStepHaloAlpha));
            g.fillEllipse(RectF(stepHaloSize, stepHaloSize).withCentre({cx, stripCentreY}));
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
        BrevindorTheme::drawText(g, juce::String(step + 1),
                                 Rect(dotX + stepNumberRightOfDot, strip.getY(), stepNumberWidth, strip.getHeight()),
                                 juce::Justification::centredLeft, false);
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
            const bool bright = (learnBlinkTicks / geometry::learnBlinkPolls) % 2 == 0;
            g.setColour(BrevindorTheme::learnOutline.withAlpha(bright ? brightOutlineAlpha : dimOutlineAlpha));
            g.drawRoundedRectangle(grown.getX() + 0.5f, grown.getY() + 0.5f, std::max(0.0f, grown.getWidth() - 1.0f),
                                   std::max(0.0f, grown.getHeight() - 1.0f), outlineCorner, outlineThickness);
        }
    }
}

} // namespace talvo::ui
