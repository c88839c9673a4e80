// Every text the editor draws is legible in both languages: each character is drawn with a
// typeface that holds its glyph (what the mono fonts lack is drawn with the sans font of the
// same weight), the learn menu's header is drawn with the embedded mono bold typeface, and
// drawing a menu leaves the glyphs of every other text as they were.
// The glyphs are read at the renderer: every glyph drawn is recorded with the typeface of
// the font that draws it, and checked against the font file that typeface was loaded from
// (tests/support/Glyphs.h).

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/Glyphs.h"
#include "tests/support/Ui.h"
#include "ui/HelpTexts.h"
#include "ui/MidiLearnMenu.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

#include <memory>
#include <vector>

namespace
{

using talvo::test::FontFiles;
using talvo::test::GlyphRecorder;
using talvo::ui::TalvoEditor;
using talvo::ui::UiLanguage;

namespace theme = BrevindorTheme;

juce::MidiBuffer controller(int number)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, number, 64), 0);
    return midi;
}

juce::Image snapshot(TalvoEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, scale);
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}

struct EditorText : ::testing::Test
{
    std::vector<juce::String> parameterIds() const
    {
        std::vector<juce::String> ids;
        for (auto* parameter : processor.getParameters())
            ids.push_back(dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID);
        return ids;
    }

    // Draws the learn menu's entries for a parameter as the open menu draws them: the header
    // through the look's section header drawing, the other entries as items.
    void drawLearnMenu(juce::Graphics& g, const juce::String& id, UiLanguage language)
    {
        for (const auto& item : talvo::ui::buildMidiLearnMenuItems(processor.ccMap, id, language))
        {
            if (item.id == talvo::ui::midiLearnMenuId::header)
                editor->look.drawPopupMenuSectionHeader(g, {0, 0, 420, 36}, item.text);
            else
                editor->look.drawPopupMenuItem(g, {0, 0, 420, 24}, false, item.enabled, false, false, false,
                                               item.text, {}, nullptr, nullptr);
        }
    }

    talvo::TalvoAudioProcessor processor;
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(processor);
};

TEST_F(EditorText, EveryCharacterOfEveryTextInBothLanguagesIsDrawnWithATypefaceHoldingItsGlyph)
{
    juce::Image image(juce::Image::ARGB, 1200, 750, true);
    GlyphRecorder recorder(image);
    juce::Graphics g(recorder);

    // The window as it opens: knob values, labels, choice boxes, tabs, the preset bar.
    editor->paintEntireComponent(g, true);

    for (auto language : {UiLanguage::english, UiLanguage::japanese})
    {
        // The info bar's texts: every help text, the learn message of every parameter, the
        // default and the TIPS-off texts.
        std::vector<juce::String> infoTexts{TalvoEditor::defaultInfoText(language),
                                            TalvoEditor::tipsOffText(language)};
        for (const auto& id : parameterIds())
        {
            infoTexts.push_back(talvo::ui::tipTextFor(id, language));
            infoTexts.push_back(talvo::ui::midiLearnMessage(id, language));
            infoTexts.push_back(editor->hoverTextFor(id));
        }
        for (const auto& text : infoTexts)
        {
            editor->infoBar->setMessage(text);
            editor->infoBar->paintEntireComponent(g, true);
        }

        // The learn menu of every parameter: unbound, then bound to controller 74 and armed
        // (a header with the controller, cancel, clear this one, clear all).
        for (const auto& id : parameterIds())
        {
            processor.ccMap.clearAll();
            drawLearnMenu(g, id, language);

            processor.ccMap.armLearn(id);
            processor.ccMap.processMidi(controller(74));
            processor.ccMap.armLearn(id);
            ASSERT_EQ(processor.ccMap.ccForParameter(id), 74) << id;
            drawLearnMenu(g, id, language);
        }
    }

    // The choice lists of the choice boxes.
    for (auto* parameter : processor.getParameters())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
            for (const auto& text : choice->choices)
                editor->look.drawPopupMenuItem(g, {0, 0, 200, 24}, false, true, false, false, false, text, {},
                                               nullptr, nullptr);

    FontFiles fonts;
    int checked = 0, japanese = 0;
    for (const auto& glyph : recorder.glyphs)
    {
        ASSERT_NE(glyph.typeface, nullptr);
        EXPECT_TRUE(fonts.holds(glyph));
        if (!FontFiles::isEmbedded(*glyph.typeface))
        {
            // The preset bar's badge keeps the framework's default typeface; it draws no
            // character beyond ASCII.
            EXPECT_LE(glyph.character, 0x7e) << "U+" << juce::String::toHexString(static_cast<int>(glyph.character))
                                             << " drawn with " << glyph.typeface->getName();
            continue;
        }
        ++checked;
        japanese += glyph.character >= 0x3000 ? 1 : 0;
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(japanese, 1000);
}

TEST_F(EditorText, TheLearnMenusHeaderIsDrawnWithTheEmbeddedMonoBoldGlyphsAndItsJapaneseWithTheSansBold)
{
    const struct
    {
        UiLanguage language;
        const char* expected;
    } headers[] = {{UiLanguage::english, "CUTOFF — MIDI Unassigned"}, {UiLanguage::japanese, "CUTOFF — MIDI 未割り当て"}};

    for (const auto& header : headers)
    {
        const auto items = talvo::ui::buildMidiLearnMenuItems(processor.ccMap, "vcf_cutoff", header.language);
        ASSERT_EQ(items.front().text, juce::String::fromUTF8(header.expected));

        juce::Image image(juce::Image::ARGB, 420, 36, true);
        GlyphRecorder recorder(image);
        juce::Graphics g(recorder);
        editor->look.drawPopupMenuSectionHeader(g, {0, 0, 420, 36}, items.front().text);

        juce::String drawn;
        for (const auto& glyph : recorder.glyphs)
        {
            drawn += juce::String::charToString(glyph.character);
            const bool latin = glyph.character < 0x3000;
            EXPECT_EQ(glyph.typeface.get(),
                      latin ? theme::monoBoldTypeface().get() : theme::sansBoldTypeface().get())
                << "U+" << juce::String::toHexString(static_cast<int>(glyph.character));
        }
        // Every character but the spaces, in order.
        EXPECT_EQ(drawn, items.front().text.removeCharacters(" "));
        EXPECT_FLOAT_EQ(recorder.getFont().getHeight(), 12.0f);
    }
}

TEST_F(EditorText, DrawingTheLearnMenuLeavesEveryPixelOfTheWindowAsItWas)
{
    // The 12-pixel mono bold labels (TIPS, SEQ, SYNC, RUN, the bottom captions) share the
    // header's family, style and height, and so the framework's glyph cache.
    for (float scale : {1.0f, 2.0f})
    {
        const auto before = snapshot(*editor, scale);

        for (auto language : {UiLanguage::english, UiLanguage::japanese})
        {
            juce::Image menu(juce::Image::ARGB, 420, 36, true);
            juce::Graphics g(menu);
            g.addTransform(juce::AffineTransform::scale(scale));
            drawLearnMenu(g, "vcf_cutoff", language);
        }

        EXPECT_EQ(differingPixels(before, snapshot(*editor, scale)), 0) << "at " << scale << "x";
    }
}

TEST(TextRuns, TheMonoFontsHandWhatTheyLackToTheSansFontOfTheSameWeightAndSize)
{
    talvo::test::installEmbeddedTypefaces();
    const auto japanese = juce::String::fromUTF8("MIDI 未割り当て");
    const struct
    {
        juce::Font font;
        juce::Typeface* fallback;
    } cases[] = {{theme::monoFont(12.0f), theme::sansTypeface().get()},
                 {theme::monoBoldFont(13.0f).withExtraKerningFactor(0.18f), theme::sansBoldTypeface().get()}};

    for (const auto& c : cases)
    {
        const auto runs = theme::textRuns(c.font, japanese);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].text, "MIDI ");
        EXPECT_EQ(runs[0].font, c.font);
        EXPECT_EQ(runs[1].text, japanese.substring(5));
        EXPECT_EQ(runs[1].font.getTypefacePtr().get(), c.fallback);
        EXPECT_FLOAT_EQ(runs[1].font.getHeight(), c.font.getHeight());
        EXPECT_FLOAT_EQ(runs[1].font.getExtraKerningFactor(), c.font.getExtraKerningFactor());

        // Text the font holds is one run: the sans fonts hold the Japanese.
        EXPECT_EQ(theme::textRuns(c.font, juce::String::fromUTF8("CUTOFF — MIDI CC 74")).size(), 1u);
        EXPECT_EQ(theme::textRuns(theme::sansFont(12.0f), japanese).size(), 1u);
    }
}

TEST(TextRuns, TextTheMonoFontHoldsIsDrawnExactlyAsTheFrameworkDrawsIt)
{
    talvo::test::installEmbeddedTypefaces();
    const juce::Rectangle<int> area{3, 2, 90, 20};
    const struct
    {
        const char* text;
        juce::Justification justification;
        bool ellipsis;
    } cases[] = {{"CUTOFF", juce::Justification::centred, false},
                 {"Clear all MIDI assignments (12)", juce::Justification::centredLeft, true},
                 {"-12.5", juce::Justification::centredRight, false}};

    for (const auto& c : cases)
    {
        juce::Image framework(juce::Image::ARGB, 100, 24, true), runs(juce::Image::ARGB, 100, 24, true);
        {
            juce::Graphics g(framework);
            g.setFont(theme::monoFont(12.0f));
            g.setColour(juce::Colours::white);
            g.drawText(c.text, area, c.justification, c.ellipsis);
            g.drawFittedText(c.text, area.translated(0, 2), c.justification, 1, 0.6f);
        }
        {
            juce::Graphics g(runs);
            g.setFont(theme::monoFont(12.0f));
            g.setColour(juce::Colours::white);
            theme::drawText(g, c.text, area, c.justification, c.ellipsis);
            theme::drawFittedText(g, c.text, area.translated(0, 2), c.justification, 1, 0.6f);
        }
        EXPECT_EQ(differingPixels(framework, runs), 0) << c.text;
    }
}

} // namespace
