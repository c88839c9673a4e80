// User text can hold any character. User presets named in Japanese, Cyrillic, emoji and
// rare kanji, mixed with ASCII (their file names in the presets folder), are drawn in the
// preset menu, the preset display, the name field and the delete question with typefaces that
// hold every glyph: the embedded fonts where they hold it, else a font of the system. Names
// typed or pasted into the name field are saved as typed. A colour emoji font that the system
// prefers is passed over for an outline font.
// The glyphs are read at the renderer and checked against the font files themselves
// (tests/support/Glyphs.h); the machine's fonts come from scripts/install-deps.sh.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/Glyphs.h"
#include "tests/support/PresetBarChildren.h"
#include "tests/support/Ui.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/PresetBar.h"
#include "ui/kit/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace
{

using brevindor::PresetBar;
using talvo::test::dispatchPendingMessages;
using talvo::test::display;
using talvo::test::FontFile;
using talvo::test::FontFiles;
using talvo::test::GlyphRecorder;
using talvo::test::nameEditor;
using talvo::test::question;
using talvo::test::stamp;
using talvo::ui::TalvoEditor;

namespace theme = BrevindorTheme;

const char* const userNames[] = {
    "テスト音色 キック",   // kana and kanji of the embedded sans fonts
    "Бочка Жёсткая",       // Cyrillic, in no embedded font
    "Kick 🥁 Boom 💥", // emoji, in an outline font and a colour font of the system
    "撥 Snare ❤️",    // a kanji beyond the embedded ones; a heart and its emoji variation selector
    "Ünïcødé ñ ß Ω",       // Latin and Greek
};

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The component's drawing, every glyph recorded.
std::unique_ptr<GlyphRecorder> recordPainting(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()),
                      true);
    auto recorder = std::make_unique<GlyphRecorder>(image);
    juce::Graphics g(*recorder);
    component.paintEntireComponent(g, true);
    return recorder;
}

struct UserText : ::testing::Test
{
    UserText()
    {
        for (const auto* name : userNames)
            EXPECT_TRUE(editor->presetManager.saveUserPreset(utf8(name))) << name;
    }

    // Every glyph drawn comes from a typeface that holds it, a font of the system only where
    // the embedded sans fonts (which hold the same characters in both weights) lack the
    // character, and the characters drawn are the text's, spaces left out, in order.
    void expectDrawnInFull(const GlyphRecorder& recorder, const juce::String& text)
    {
        for (const auto& glyph : recorder.glyphs)
        {
            EXPECT_TRUE(fonts.holds(glyph));
            if (dynamic_cast<const theme::SystemFallbackTypeface*>(glyph.typeface.get()) != nullptr)
                EXPECT_FALSE(embeddedSans.has(glyph.character))
                    << "U+" << juce::String::toHexString(static_cast<int>(glyph.character)).toUpperCase()
                    << " is drawn with " << glyph.typeface->getName() << " though the embedded sans holds it";
        }
        EXPECT_EQ(recorder.drawnText(), text.removeCharacters(" "));
    }

    void selectPreset(const juce::String& name)
    {
        auto& presets = editor->presetManager;
        for (int index = 0; index < presets.getNumPresets(); ++index)
            if (presets.getPresetName(index) == name)
                return presets.loadPreset(index);
        FAIL() << "no preset is named " << name;
    }

    talvo::TalvoAudioProcessor processor;
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(processor);
    PresetBar& bar = *editor->presetBar;
    FontFiles fonts;
    const FontFile embeddedSans{TalvoBinaryData::NotoSansJPSubset_ttf, TalvoBinaryData::NotoSansJPSubset_ttfSize};
};

TEST_F(UserText, TheUserPresetsAreFilesNamedAsTheirNames)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Brevindor/TALVO/Presets");
    for (const auto* name : userNames)
        EXPECT_TRUE(folder.getChildFile(utf8(name) + ".xml").existsAsFile()) << name;
}

TEST_F(UserText, ThePresetMenuDrawsEveryNameWithTypefacesHoldingItsGlyphs)
{
    // Each item as the open menu lays it out and draws it, at its ideal width.
    PresetBar::MenuLook look;
    const auto options = juce::PopupMenu::Options().withStandardItemHeight(22);
    int userItems = 0;
    const auto menu = bar.createPresetMenu();
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSeparator || item.isSectionHeader)
            continue;
        SCOPED_TRACE(item.text);

        int width = 0, height = 0;
        look.getIdealPopupMenuItemSizeWithOptions(item.text, false, 22, width, height, options);
        juce::Image image(juce::Image::ARGB, width, height, true);
        GlyphRecorder recorder(image);
        juce::Graphics g(recorder);
        look.drawPopupMenuItemWithOptions(g, {0, 0, width, height}, false, item, options);

        expectDrawnInFull(recorder, item.text);
        userItems += item.text.startsWith("U") ? 1 : 0;
    }
    EXPECT_EQ(userItems, static_cast<int>(std::size(userNames)));
}

TEST_F(UserText, TheDisplayDrawsEveryNameWithTypefacesHoldingItsGlyphs)
{
    auto& lcd = display(bar);
    for (const auto* name : userNames)
    {
        SCOPED_TRACE(name);
        selectPreset(utf8(name));
        ASSERT_EQ(lcd.getNameText(), utf8(name));
        expectDrawnInFull(*recordPainting(lcd), lcd.getBadgeText() + utf8(name));
    }
}

TEST_F(UserText, ANameTypedOrPastedIntoTheNameFieldIsDrawnWithTypefacesHoldingItsGlyphsAndSavedAsTyped)
{
    auto& field = nameEditor(bar);
    for (const bool pasted : {false, true})
        for (const auto* name : userNames)
        {
            const auto typed = utf8(name) + (pasted ? " pasted" : " typed");
            SCOPED_TRACE(typed);
            stamp(bar, "SAVE").onClick();
            ASSERT_TRUE(field.isVisible());

            if (pasted)
            {
                field.insertTextAtCaret(typed); // as a paste or an input method hands it over
            }
            else
            {
                for (auto character = typed.getCharPointer(); !character.isEmpty();)
                {
                    const auto c = character.getAndAdvance();
                    field.keyPressed(juce::KeyPress(static_cast<int>(c), {}, c));
                }
            }

            EXPECT_EQ(field.getText(), typed);
            EXPECT_EQ(field.getFont(), theme::sansBoldFont(12.5f)) << "the font of new text stays the field's own";
            expectDrawnInFull(*recordPainting(field), typed);

            field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            dispatchPendingMessages();
            EXPECT_FALSE(field.isVisible());
            EXPECT_EQ(editor->presetManager.getCurrentPresetName(), typed);
        }
}

TEST_F(UserText, TheDeleteQuestionDrawsEveryNameWithTypefacesHoldingItsGlyphs)
{
    auto& deleteQuestion = question(bar);
    for (const auto* name : userNames)
    {
        SCOPED_TRACE(name);
        selectPreset(utf8(name));
        stamp(bar, "DEL").onClick();
        ASSERT_TRUE(deleteQuestion.isVisible());
        expectDrawnInFull(*recordPainting(deleteQuestion), deleteQuestion.getText());
        stamp(bar, "NO").onClick();
    }
}

// A font configuration of the machine's own, with the colour emoji font put first for
// sans-serif text, in place for one test.
class ColourEmojiFirst
{
public:
    ColourEmojiFirst()
    {
        configuration.getFile().replaceWithText(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="strong"><family>sans-serif</family><prefer><family>Noto Color Emoji</family></prefer></alias>
</fontconfig>
)");
        ::setenv("FONTCONFIG_FILE", configuration.getFile().getFullPathName().toRawUTF8(), 1);
        FcInitReinitialize();
        theme::releaseSystemTypefaces();
    }

    ~ColourEmojiFirst()
    {
        ::unsetenv("FONTCONFIG_FILE");
        FcInitReinitialize();
        theme::releaseSystemTypefaces();
    }

    // The file the system's font configuration itself picks for sans-serif text holding the
    // character.
    static juce::String systemChoiceFor(juce::juce_wchar character)
    {
        auto* pattern = FcPatternCreate();
        auto* characters = FcCharSetCreate();
        FcCharSetAddChar(characters, static_cast<FcChar32>(character));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        juce::String path;
        if (auto* match = FcFontMatch(nullptr, pattern, &result))
        {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
                path = juce::String::fromUTF8(reinterpret_cast<const char*>(file));
            FcPatternDestroy(match);
        }
        FcCharSetDestroy(characters);
        FcPatternDestroy(pattern);
        return path;
    }

private:
    juce::TemporaryFile configuration{".conf"};
};

TEST(SystemFonts, AColourEmojiFontThatTheSystemPrefersIsPassedOverForAnOutlineFont)
{
    talvo::test::installEmbeddedTypefaces();
    const ColourEmojiFirst colourFirst;
    constexpr juce::juce_wchar drum = 0x1f941;
    ASSERT_TRUE(ColourEmojiFirst::systemChoiceFor(drum).endsWith("NotoColorEmoji.ttf"))
        << "the system's own choice is the colour font: " << ColourEmojiFirst::systemChoiceFor(drum);

    const auto text = utf8("Kick 🥁");
    const auto runs = theme::textRuns(theme::sansBoldFont(12.5f), text);
    ASSERT_EQ(runs.size(), 2u);
    auto* face = dynamic_cast<theme::SystemFallbackTypeface*>(runs[1].font.getTypefacePtr().get());
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->getFile().getFileName().contains("Color")) << face->getFile().getFullPathName();

    juce::Image image(juce::Image::ARGB, 120, 24, true);
    GlyphRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        g.setFont(theme::sansBoldFont(12.5f));
        g.setColour(juce::Colours::white);
        theme::drawText(g, text, juce::Rectangle<int>{0, 0, 120, 24}, juce::Justification::centredLeft, false);
    }
    FontFiles fonts;
    ASSERT_EQ(recorder.drawnText(), text.removeCharacters(" "));
    for (const auto& glyph : recorder.glyphs)
        EXPECT_TRUE(fonts.holds(glyph));

    // Looked up once: the same face draws it next time.
    EXPECT_EQ(theme::textRuns(theme::sansBoldFont(20.0f), text)[1].font.getTypefacePtr().get(), face);
}

} // namespace
