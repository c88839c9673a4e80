// What the editor window draws itself, read from snapshots of the whole window: background,
// section boxes, header icon, the step strip, the modulation slots, the SET rings, the morph
// percentage and the MIDI-learn outline.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/ParameterAccess.h"
#include "tests/support/Ui.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

#include <cstdlib>
#include <memory>

namespace
{

using talvo::test::channelDistance;
using talvo::ui::TalvoEditor;

// A pixel is the expected colour give or take rounding and gradient steps.
::testing::AssertionResult isColour(const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto pixel = image.getPixelAt(x, y);
    if (channelDistance(pixel, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << pixel.toDisplayString(false)
                                         << ", expected " << expected.toDisplayString(false);
}

juce::Colour between(juce::Colour top, juce::Colour bottom, float proportion)
{
    return top.interpolatedWith(bottom, proportion);
}

struct EditorPainting : ::testing::Test
{
    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    talvo::TalvoAudioProcessor processor;
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(processor);
};

TEST_F(EditorPainting, BackgroundSectionsAndInfoPanelHaveTheirColours)
{
    const auto image = snapshot();

    // The background's vertical gradient, on an odd row (without a scan line).
    EXPECT_TRUE(isColour(image, 8, 301, between(juce::Colour(0xff232a33), juce::Colour(0xff151a20), 301.0f / 750.0f)));
    EXPECT_TRUE(
        isColour(image, 1192, 601, between(juce::Colour(0xff232a33), juce::Colour(0xff151a20), 601.0f / 750.0f)));

    // Section boxes: their own gradient from top to bottom of each box.
    const struct
    {
        int x, y, boxTop, boxHeight;
    } sections[] = {
        {18, 201, 96, 136},   // VCO 1, left of its knobs
        {1178, 151, 96, 136}, // MIXER, right of its last knob
        {460, 351, 240, 136}, // VCF, under its mode box
        {1090, 59, 50, 34},   // morph strip, between SET B and its right end
        {112, 729, 432, 310}, // SEQ, between RUN and the RATE caption
    };
    for (const auto& s : sections)
        EXPECT_TRUE(isColour(image, s.x, s.y,
                             between(BrevindorTheme::sectionTop, BrevindorTheme::sectionBottom,
                                     static_cast<float>(s.y - s.boxTop) / static_cast<float>(s.boxHeight))));

    // The info bar's recessed panel shows through the transparent info bar.
    EXPECT_TRUE(isColour(image, 655, 75, BrevindorTheme::panelFill));
}

TEST_F(EditorPainting, TheHeaderIconIsDrawnBesideTheProductNameAndIsOptional)
{
    auto image = snapshot();
    EXPECT_TRUE(isColour(image, 20, 10, juce::Colour(0xff0d1218), 4));    // the icon's dark face
    EXPECT_TRUE(isColour(image, 41, 14, BrevindorTheme::accentLime, 12)); // its envelope's attack line

    editor->headerIcon.reset();
    image = snapshot();
    const auto background = between(juce::Colour(0xff232a33), juce::Colour(0xff151a20), 11.0f / 750.0f);
    EXPECT_TRUE(isColour(image, 20, 11, background));
    EXPECT_TRUE(isColour(image, 41, 15, background, 6)); // a scan line crosses even rows

    // The header's texts still stand right of where the icon was.
    int inked = 0;
    for (int y = 4; y < 42; ++y)
        for (int x = 80; x < 190; ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                ++inked;
    EXPECT_GT(inked, 40);
}

TEST_F(EditorPainting, TheStepStripLightsTheStepThePollSawLast)
{
    const juce::Colour idleDot(0xff1b2026);
    auto image = snapshot();
    EXPECT_TRUE(isColour(image, 168, 447, BrevindorTheme::stepHighlight, 4)); // step 1 at first
    for (int step = 1; step < 8; ++step)
        EXPECT_TRUE(isColour(image, 168 + 133 * step, 447, idleDot, 4)) << "step " << step + 1;

    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    processor.processBlock(audio, midi);
    editor->timerCallback();

    image = snapshot();
    EXPECT_TRUE(isColour(image, 168, 447, idleDot, 4));
    EXPECT_TRUE(isColour(image, 301, 447, BrevindorTheme::stepHighlight, 4));
}

TEST_F(EditorPainting, AModulationSlotWithASourceHasAStrongerBackground)
{
    // Beside a slot's background (x 93 to 355), the MOD box shows bare, and its gradient is
    // vertical, so the bare pixel is what the background is laid over.
    auto image = snapshot();
    const auto bare = image.getPixelAt(90, 390);
    const auto faint = bare.overlaidWith(BrevindorTheme::accentViolet.withAlpha(0.03f));
    const auto strong = bare.overlaidWith(BrevindorTheme::accentViolet.withAlpha(0.1f));
    EXPECT_TRUE(isColour(image, 100, 390, faint, 2));

    talvo::test::setReal(processor, "mod1_src", 1.0f);
    talvo::test::setReal(processor, "mod4_dst", 5.0f); // a destination alone changes nothing
    image = snapshot();
    EXPECT_TRUE(isColour(image, 100, 390, strong, 2));
    EXPECT_TRUE(isColour(image, 100 + 3 * 272, 390, faint, 2));
}

TEST_F(EditorPainting, TheSetRingsBrightenUnderTheMouse)
{
    auto image = snapshot();
    const auto bareA = image.getPixelAt(733, 67), bareB = image.getPixelAt(1027, 67);
    EXPECT_TRUE(isColour(image, 736, 67, bareA.overlaidWith(BrevindorTheme::accentOrange.withAlpha(0.22f)), 3));
    EXPECT_TRUE(isColour(image, 1030, 67, bareB.overlaidWith(BrevindorTheme::snapshotB.withAlpha(0.22f)), 3));

    editor->setHoveredSetTab(editor->setAButton.get());
    image = snapshot();
    EXPECT_TRUE(isColour(image, 736, 67, bareA.overlaidWith(BrevindorTheme::accentOrange.withAlpha(0.55f)), 3));
    EXPECT_TRUE(isColour(image, 1030, 67, bareB.overlaidWith(BrevindorTheme::snapshotB.withAlpha(0.22f)), 3));
}

// The most saturated pixel of the morph percentage's area tells the text's colour.
juce::Colour percentageInk(const juce::Image& image)
{
    juce::Colour ink;
    for (int y = 54; y < 80; ++y)
        for (int x = 960; x < 1004; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getSaturation() * pixel.getBrightness() > ink.getSaturation() * ink.getBrightness())
                ink = pixel;
        }
    return ink;
}

TEST_F(EditorPainting, TheMorphPercentageGoesFromOrangeToVioletWithTheParameter)
{
    talvo::test::setReal(processor, "morph", 0.0f);
    auto ink = percentageInk(snapshot());
    EXPECT_GT(ink.getRed(), ink.getBlue() + 60); // orange

    talvo::test::setReal(processor, "morph", 1.0f);
    ink = percentageInk(snapshot());
    EXPECT_GT(ink.getBlue(), ink.getRed() + 30); // violet
}

TEST_F(EditorPainting, TheLearnOutlineRingsTheArmedControlAndBlinks)
{
    // The cutoff knob spans (36, 264) to (116, 344); the outline's left side runs along x = 34.
    // The outline's top side runs along y = 262.
    auto image = snapshot();
    const auto bare = image.getPixelAt(34, 300), bareTop = image.getPixelAt(76, 262);
    EXPECT_TRUE(isColour(image, 34, 300, image.getPixelAt(30, 300), 2)); // no outline while nothing is armed

    processor.ccMap.armLearn("vcf_cutoff");
    editor->timerCallback();
    image = snapshot();
    EXPECT_TRUE(isColour(image, 34, 300, bare.overlaidWith(BrevindorTheme::learnOutline.withAlpha(0.95f)), 4));
    EXPECT_TRUE(isColour(image, 76, 262, bareTop.overlaidWith(BrevindorTheme::learnOutline.withAlpha(0.95f)), 4));

    for (int tick = 0; tick < 15; ++tick)
        editor->timerCallback();
    image = snapshot();
    EXPECT_TRUE(isColour(image, 34, 300, bare.overlaidWith(BrevindorTheme::learnOutline.withAlpha(0.35f)), 4));

    processor.ccMap.cancelLearn();
    editor->timerCallback();
    image = snapshot();
    EXPECT_TRUE(isColour(image, 34, 300, bare, 2));
}

TEST_F(EditorPainting, PaintsWithoutTheEmbeddedTypefacesToo)
{
    BrevindorTheme::sansTypeface() = nullptr;
    BrevindorTheme::sansBoldTypeface() = nullptr;
    BrevindorTheme::monoTypeface() = nullptr;
    BrevindorTheme::monoBoldTypeface() = nullptr;
    editor->repaint();

    const auto image = snapshot();
    EXPECT_EQ(image.getWidth(), 1200);
    EXPECT_TRUE(isColour(image, 168, 447, BrevindorTheme::stepHighlight, 4));
}

TEST_F(EditorPainting, TheCachedStaticLayerGivesEveryPixelThatDrawingItDirectlyGives)
{
    // States that draw over and beside the static layer: a lit step, a hovered tab, a morph
    // amount, an active modulation slot, and the learn outline around controls next to the
    // lane and bottom-row captions, bright and dim.
    const struct
    {
        const char* learnId;
        int blinkTicks;
    } states[] = {{"", 0}, {"seq_swing", 0}, {"seq_rate", 15}, {"seq_pitch_scale", 0}, {"out_width", 15}};

    talvo::test::setReal(processor, "morph", 0.37f);
    talvo::test::setReal(processor, "mod2_src", 3.0f);
    editor->lastStep = 3;
    editor->setHoveredSetTab(editor->setAButton.get());

    for (const auto& state : states)
    {
        if (juce::String(state.learnId).isEmpty())
            processor.ccMap.cancelLearn();
        else
            processor.ccMap.armLearn(state.learnId);
        editor->learnBlinkTicks = state.blinkTicks;

        for (float scale : {1.0f, 2.0f})
        {
            editor->cacheStaticLayer = false;
            const auto direct = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
            editor->cacheStaticLayer = true;
            const auto cached = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
            const auto cachedAgain = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);

            int differing = 0;
            for (int y = 0; y < direct.getHeight(); ++y)
                for (int x = 0; x < direct.getWidth(); ++x)
                    differing += (direct.getPixelAt(x, y) != cached.getPixelAt(x, y) ? 1 : 0) +
                                 (direct.getPixelAt(x, y) != cachedAgain.getPixelAt(x, y) ? 1 : 0);
            EXPECT_EQ(differing, 0) << state.learnId << " at " << scale << "x";
            EXPECT_EQ(editor->staticLayer.getWidth(), juce::roundToInt(1200 * scale));
        }
    }
}

} // namespace
