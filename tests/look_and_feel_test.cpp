// The kit's look-and-feel: its colour scheme, its fonts, and what its drawing routines put on
// rendered pixels (combo boxes, popup menu items, plain toggle buttons, linear sliders).
// Menus are drawn item by item into images; no menu is opened.

#include <gtest/gtest.h>

#include "tests/support/Ui.h"
#include "ui/kit/BrevindorLookAndFeel.h"
#include "ui/kit/BrevindorTheme.h"

#include <cmath>
#include <cstdlib>

namespace
{

using talvo::test::channelDistance;
using talvo::test::installEmbeddedTypefaces;
using talvo::test::looksLike;

// Copies of the kit colours the scheme table below sets, used to build expected pixel colours.
const juce::Colour accent{0xff378add};
const juce::Colour dim{0xff4a6070};
const juce::Colour brightText{0xffeef4fb};

// An opaque image filled with one colour, to draw on.
juce::Image canvas(int width, int height, juce::Colour background)
{
    // The image is opaque RGB, so overlaidWith on this background predicts what a translucent fill
    // leaves on screen.
    juce::Image image(juce::Image::RGB, width, height, false);
    juce::Graphics g(image);
    g.fillAll(background);
    return image;
}

// Compares exact pixel values with no tolerance, so any antialiased edge makes the image
// non-uniform.
bool isUniform(const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != colour)
                return false;
    return true;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    // Installs the embedded typefaces before each test, because the font and text-ink checks
    // compare against the theme's typefaces; gtest builds a fresh fixture, and so a fresh look,
    // per test.
    void SetUp() override { installEmbeddedTypefaces(); }

    BrevindorLookAndFeel look;
};

// ---- Colour scheme ----------------------------------------------------------------------------

struct SchemeCase
{
    // Printed with a failing comparison so the row that differs can be identified.
    const char* name;
    int colourId;
    juce::Colour colour;
};

TEST_F(LookAndFeelTest, SetsTheKitColoursOverTheDarkScheme)
{
    const SchemeCase scheme[] = {
        {"slider thumb", juce::Slider::thumbColourId, juce::Colour(0xff378add)},
        {"slider track", juce::Slider::trackColourId, juce::Colour(0xff18181c)},
        {"slider background", juce::Slider::backgroundColourId, juce::Colour(0xff18181c)},
        {"toggle tick", juce::ToggleButton::tickColourId, juce::Colour(0xff378add)},
        {"toggle tick disabled", juce::ToggleButton::tickDisabledColourId, juce::Colour(0xff4a6070)},
        {"text button", juce::TextButton::buttonColourId, juce::Colour(0x00000000)},
        {"text button text off", juce::TextButton::textColourOffId, juce::Colour(0xff4a6070)},
        {"text button text on", juce::TextButton::textColourOnId, juce::Colour(0xff378add)},
        {"combo background", juce::ComboBox::backgroundColourId, juce::Colour(0xff14181e)},
        {"combo outline", juce::ComboBox::outlineColourId, juce::Colour(0xff2a2e33)},
        {"combo text", juce::ComboBox::textColourId, juce::Colour(0xffeef4fb)},
        {"combo arrow", juce::ComboBox::arrowColourId, juce::Colour(0xff378add)},
        {"combo focused outline", juce::ComboBox::focusedOutlineColourId, juce::Colour(0xff378add)},
        {"menu background", juce::PopupMenu::backgroundColourId, juce::Colour(0xff0d1218)},
        {"menu text", juce::PopupMenu::textColourId, juce::Colour(0xffeef4fb)},
        {"menu header text", juce::PopupMenu::headerTextColourId, juce::Colour(0xff4a6070)},
        {"menu highlight", juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff378add).withAlpha(0.16f)},
        {"menu highlighted text", juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff378add)},
    };

    // Streaming the entry name into the expectation names the failing colour ID.
    for (const auto& entry : scheme)
        EXPECT_EQ(look.findColour(entry.colourId), entry.colour) << entry.name;

    // Checks that the theme constants hold the same values as the literals above, so the scheme
    // and the theme cannot drift apart.
    EXPECT_EQ(look.findColour(juce::ComboBox::backgroundColourId), BrevindorTheme::controlFill);
    EXPECT_EQ(look.findColour(juce::ComboBox::outlineColourId), BrevindorTheme::controlOutline);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), BrevindorTheme::menuBackground);
}

TEST_F(LookAndFeelTest, KeepsTheDarkSchemeForEveryOtherColour)
{
    // A default LookAndFeel_V4 uses the dark colour scheme, which serves as the baseline for every
    // ID the kit does not override.
    juce::LookAndFeel_V4 dark;
    // The IDs come from different enums, so each is cast to int to fit one initializer list.
    for (int colourId :
         {static_cast<int>(juce::Label::textColourId), static_cast<int>(juce::TextEditor::backgroundColourId),
          static_cast<int>(juce::ToggleButton::textColourId), static_cast<int>(juce::TextButton::buttonOnColourId),
          static_cast<int>(juce::ResizableWindow::backgroundColourId)})
        EXPECT_EQ(look.findColour(colourId), dark.findColour(colourId)) << colourId;
}

// ---- Fonts ------------------------------------------------------------------------------------

TEST_F(LookAndFeelTest, MenusAndComboBoxesUseTheMonoFontAt12Pixels)
{
    juce::ComboBox box;
    EXPECT_EQ(look.getPopupMenuFont().getTypefacePtr(), BrevindorTheme::monoTypeface());
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_EQ(look.getComboBoxFont(box).getTypefacePtr(), BrevindorTheme::monoTypeface());
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 12.0f);
}

TEST_F(LookAndFeelTest, ToggleButtonTextGrowsWithTheButtonBetween10And12Pixels)
{
    // The expected height is 0.44 times the button height, clamped to 10 and 12: 22 gives 9.68,
    // raised to 10; 23 gives 10.12; 25 gives 11; 28 gives 12.32, capped at 12.
    const struct
    {
        int buttonHeight;
        float fontHeight;
    } cases[] = {{10, 10.0f}, {22, 10.0f}, {23, 0.44f * 23}, {25, 11.0f}, {27, 0.44f * 27}, {28, 12.0f}, {40, 12.0f}};

    for (const auto& c : cases)
    {
        juce::ToggleButton button("switch");
        button.setSize(80, c.buttonHeight);
        const auto font = look.getToggleButtonFont(button);
        EXPECT_NEAR(font.getHeight(), c.fontHeight, 1.0e-4) << c.buttonHeight;
        EXPECT_EQ(font.getTypefacePtr(), BrevindorTheme::sansTypeface());
    }
}

// ---- Combo boxes ------------------------------------------------------------------------------

TEST_F(LookAndFeelTest, AComboBoxWithNoWidthDrawsNothing)
{
    juce::ComboBox box;
    auto image = canvas(40, 26, juce::Colours::black);
    juce::Graphics g(image);
    // Zero width with the box closed, then zero height with it open: each must return before
    // drawing anything.
    look.drawComboBox(g, 0, 26, false, 0, 0, 0, 0, box);
    look.drawComboBox(g, 40, 0, true, 0, 0, 0, 0, box);
    EXPECT_TRUE(isUniform(image, juce::Colours::black));
}

// An 80 x 26 box has its chevron centred at x = 79.5 - 13 = 66.5, y = 13: the pixel at (66, 14)
// lies on the tip of a downward chevron, the one at (66, 10) on the tip of an upward one.
TEST_F(LookAndFeelTest, AClosedComboBoxPointsItsDimChevronDownInsideItsOwnOutline)
{
    juce::ComboBox box;
    // The box's colour is overridden on the box itself, so the outline check shows it is read from
    // the box rather than from the look's scheme.
    box.setLookAndFeel(&look);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::red);
    const auto fill = BrevindorTheme::controlFill;

    auto image = canvas(80, 26, juce::Colours::black);
    juce::Graphics g(image);
    look.drawComboBox(g, 80, 26, false, 0, 0, 0, 0, box);

    EXPECT_TRUE(looksLike(image.getPixelAt(40, 13), fill));
    // Tolerance 40 allows for the thin outline being antialiased across the top row.
    EXPECT_TRUE(looksLike(image.getPixelAt(40, 0), juce::Colours::red, 40)) << "outline from the box's own colour";
    // When closed, the chevron tip points down and is drawn in the dim colour, not the arrow
    // colour.
    EXPECT_TRUE(looksLike(image.getPixelAt(66, 14), dim, 40));
    EXPECT_TRUE(looksLike(image.getPixelAt(66, 10), fill));
    // Detaches the look so the box keeps no pointer to the fixture's look.
    box.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, AnOpenComboBoxPointsItsChevronUpInTheArrowColourWithAThickFocusedOutline)
{
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setColour(juce::ComboBox::focusedOutlineColourId, juce::Colours::red);
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::yellow);
    const auto fill = BrevindorTheme::controlFill;

    auto image = canvas(80, 26, juce::Colours::black);
    juce::Graphics g(image);
    look.drawComboBox(g, 80, 26, true, 0, 0, 0, 0, box);

    // Only the upward tip is inked, in the box's arrow colour; tolerance 60 allows for the thin
    // stroke's antialiasing.
    EXPECT_TRUE(looksLike(image.getPixelAt(66, 10), juce::Colours::yellow, 60));
    EXPECT_TRUE(looksLike(image.getPixelAt(66, 14), fill));
    // The 1.4 px outline centred half a pixel in covers the whole top row.
    EXPECT_TRUE(looksLike(image.getPixelAt(40, 0), juce::Colours::red, 12));
    box.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, ComboBoxTextSitsLeftOfTheChevronInTheBoxsTextColour)
{
    juce::ComboBox box;
    box.setSize(80, 26);
    box.setColour(juce::ComboBox::textColourId, juce::Colours::orange);
    juce::Label label;

    look.positionComboBoxText(box, label);

    // The label runs from x = 9 to 65, stopping before the chevron at 66.5, and spans y = 1 to 25,
    // one pixel inside the 26-pixel box at top and bottom.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(9, 1, 56, 24));
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 12.0f);
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colours::orange);
    EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::centredLeft));
}

TEST_F(LookAndFeelTest, ATinyComboBoxGetsAnEmptyTextLabelRatherThanANegativeOne)
{
    // A 10 x 1 box leaves less room than the insets take, so the label bounds are expected to be
    // clamped to zero rather than go negative.
    juce::ComboBox box;
    box.setSize(10, 1);
    juce::Label label;
    look.positionComboBoxText(box, label);
    EXPECT_EQ(label.getWidth(), 0);
    EXPECT_EQ(label.getHeight(), 0);
}

// ---- Popup menus ------------------------------------------------------------------------------

TEST_F(LookAndFeelTest, MenuItemsAskForTheirTextWidthPlusRoomAndAtLeast24Pixels)
{
    int width = 0, height = 0;
    // A separator asks for 50 x 9 whatever its text and the standard height of 17.
    look.getIdealPopupMenuItemSize("anything", true, 17, width, height);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 9);

    const juce::String text("Learn MIDI CC");
    // Rounds the mono 12-pixel width the same way as the expected size, so the test matches to the
    // pixel.
    const int textWidth = juce::roundToInt(BrevindorTheme::monoFont(12.0f).getStringWidthFloat(text));
    look.getIdealPopupMenuItemSize(text, false, 17, width, height);
    EXPECT_EQ(width, textWidth + 38);
    // With a standard height of 17, the item still asks for the 24-pixel minimum; a standard
    // height of 30 passes through unchanged.
    EXPECT_EQ(height, 24);

    look.getIdealPopupMenuItemSize(text, false, 30, width, height);
    EXPECT_EQ(height, 30);
}

TEST_F(LookAndFeelTest, TheMenuBackgroundIsFramedInTheTranslucentAccent)
{
    auto image = canvas(100, 50, juce::Colours::white);
    juce::Graphics g(image);
    look.drawPopupMenuBackground(g, 100, 50);

    EXPECT_TRUE(looksLike(image.getPixelAt(50, 25), BrevindorTheme::menuBackground));
    // Predicts the frame as 30% accent over the menu background; column 0 and row 49 are the left
    // and bottom edges of the 100 x 50 image.
    const auto frame = BrevindorTheme::menuBackground.overlaidWith(accent.withAlpha(0.3f));
    EXPECT_TRUE(looksLike(image.getPixelAt(0, 25), frame));
    EXPECT_TRUE(looksLike(image.getPixelAt(50, 49), frame));
}

struct MenuItem
{
    // The field order gives the order of the brace initialisers in the tests: separator, active,
    // highlighted, ticked, submenu, text.
    bool isSeparator = false;
    bool isActive = true;
    bool isHighlighted = false;
    bool isTicked = false;
    bool hasSubMenu = false;
    juce::String text;
};

juce::Image drawItem(BrevindorLookAndFeel& look, const MenuItem& item, juce::Rectangle<int> area = {0, 0, 200, 24})
{
    // The canvas reaches the area's right and bottom edges, so an area offset from the origin
    // still fits; no shortcut text, icon or text colour is passed.
    auto image = canvas(area.getRight(), area.getBottom(), BrevindorTheme::menuBackground);
    juce::Graphics g(image);
    look.drawPopupMenuItem(g, area, item.isSeparator, item.isActive, item.isHighlighted, item.isTicked, item.hasSubMenu,
                           item.text, {}, nullptr, nullptr);
    return image;
}

// The leftmost column in which any pixel differs from the menu background, from `fromX` on.
int firstInkedColumn(const juce::Image& image, int fromX)
{
    // Uses a channel distance over 20 to ignore faint antialiasing; it returns -1 when no column
    // from fromX on is inked.
    for (int x = fromX; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (channelDistance(image.getPixelAt(x, y), BrevindorTheme::menuBackground) > 20)
                return x;
    return -1;
}

TEST_F(LookAndFeelTest, ASeparatorIsAOnePixelLineInsetByEightPixels)
{
    // A 200 x 10 separator puts its line on row 5, covering x = 8 to 191; x = 7 and x = 192 stay
    // clear, as does row 4.
    const auto image = drawItem(look, {true, true, false, false, false, {}}, {0, 0, 200, 10});
    EXPECT_TRUE(looksLike(image.getPixelAt(100, 5), BrevindorTheme::controlOutline));
    EXPECT_TRUE(looksLike(image.getPixelAt(8, 5), BrevindorTheme::controlOutline));
    EXPECT_TRUE(looksLike(image.getPixelAt(7, 5), BrevindorTheme::menuBackground));
    EXPECT_TRUE(looksLike(image.getPixelAt(192, 5), BrevindorTheme::menuBackground));
    EXPECT_TRUE(looksLike(image.getPixelAt(100, 4), BrevindorTheme::menuBackground));
}

TEST_F(LookAndFeelTest, OnlyAnActiveHighlightedItemGetsTheAccentHighlight)
{
    // The highlight is predicted as 16% accent over the background, the same alpha the scheme sets
    // for the highlighted background.
    const auto highlight = BrevindorTheme::menuBackground.overlaidWith(accent.withAlpha(0.16f));

    const auto active = drawItem(look, {false, true, true, false, false, "Item"});
    EXPECT_TRUE(looksLike(active.getPixelAt(5, 4), highlight));
    EXPECT_TRUE(looksLike(active.getPixelAt(1, 4), BrevindorTheme::menuBackground)) << "inset by 3 px";

    // Inactive, with the highlight flag set, must leave the background untouched.
    const auto inactive = drawItem(look, {false, false, true, false, false, "Item"});
    EXPECT_TRUE(looksLike(inactive.getPixelAt(5, 4), BrevindorTheme::menuBackground));
}

// The most strongly inked pixel of a text tells its colour.
juce::Colour inkOf(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts from the background, so any pixel further from it than the best so far replaces it,
    // and blank areas return the background.
    juce::Colour strongest = BrevindorTheme::menuBackground;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (channelDistance(pixel, BrevindorTheme::menuBackground) >
                channelDistance(strongest, BrevindorTheme::menuBackground))
                strongest = pixel;
        }
    return strongest;
}

TEST_F(LookAndFeelTest, ItemTextIsBrightAccentOrDimByTheItemsState)
{
    // The text area starts at x = 15 and keeps the 1-pixel margin at top and bottom of the
    // 24-pixel item.
    const juce::Rectangle<int> textArea(15, 1, 170, 22);
    const auto highlight = BrevindorTheme::menuBackground.overlaidWith(accent.withAlpha(0.16f));

    // Normal text is bright; highlighted text is the full accent drawn over the highlight;
    // inactive text is the dim colour at 60% alpha.
    EXPECT_TRUE(looksLike(inkOf(drawItem(look, {false, true, false, false, false, "MIDI"}), textArea), brightText, 30));
    EXPECT_TRUE(looksLike(inkOf(drawItem(look, {false, true, true, false, false, "MIDI"}), textArea),
                          highlight.overlaidWith(accent), 30));
    EXPECT_TRUE(looksLike(inkOf(drawItem(look, {false, false, false, false, false, "MIDI"}), textArea),
                          BrevindorTheme::menuBackground.overlaidWith(dim.withAlpha(0.6f)), 20));
}

TEST_F(LookAndFeelTest, ATickedItemShowsADotAndMovesItsTextThreePixelsRight)
{
    const auto plain = drawItem(look, {false, true, false, false, false, "MIDI"});
    const auto ticked = drawItem(look, {false, true, false, true, false, "MIDI"});

    // The dot fills the square (10, 9.5, 5, 5) in the text colour.
    EXPECT_TRUE(looksLike(ticked.getPixelAt(12, 11), brightText, 8));
    EXPECT_TRUE(looksLike(plain.getPixelAt(12, 11), BrevindorTheme::menuBackground));

    // Searching the ticked item from x = 16 skips the dot, which ends at x = 15, so the first
    // inked column found is the text's, 3 pixels right of the plain item's.
    EXPECT_EQ(firstInkedColumn(ticked, 16) - firstInkedColumn(plain, 0), 3);
}

TEST_F(LookAndFeelTest, AnItemWithASubmenuDrawsAnArrowAtItsRightEnd)
{
    // The arrow's tip is at (186 + 1.8, 12) in a 200 x 24 item.
    const auto withSubmenu = drawItem(look, {false, true, false, false, true, "Bind"});
    const auto without = drawItem(look, {false, true, false, false, false, "Bind"});
    // A channel distance over 80 means the arrow is solidly inked at that pixel, not just touched
    // by antialiasing.
    EXPECT_GT(channelDistance(withSubmenu.getPixelAt(187, 11), BrevindorTheme::menuBackground), 80);
    EXPECT_TRUE(looksLike(without.getPixelAt(187, 11), BrevindorTheme::menuBackground));
}

TEST_F(LookAndFeelTest, AnItemTooSmallForItsContentsIsDrawnWithoutFailing)
{
    // The three calls use a 4 x 2 item with every decoration set, a 4 x 2 separator, and a
    // zero-size area at (1, 1); the test passes if each returns normally.
    auto small = canvas(4, 2, BrevindorTheme::menuBackground);
    juce::Graphics g(small);
    look.drawPopupMenuItem(g, {0, 0, 4, 2}, false, true, true, true, true, "Item", {}, nullptr, nullptr);
    look.drawPopupMenuItem(g, {0, 0, 4, 2}, true, true, false, false, false, {}, {}, nullptr, nullptr);
    look.drawPopupMenuItem(g, {1, 1, 0, 0}, false, true, true, true, true, "Item", {}, nullptr, nullptr);
}

// ---- Toggle buttons ---------------------------------------------------------------------------

juce::Image drawToggle(BrevindorLookAndFeel& look, juce::ToggleButton& button, bool hovered, bool down,
                       juce::Colour background = juce::Colours::black)
{
    // The button takes its tick colours from the look, as it would under the editor.
    button.setLookAndFeel(&look);
    // The canvas matches the button's size; the inner scope destroys the Graphics before the look
    // is detached and the image returned.
    auto image = canvas(button.getWidth(), button.getHeight(), background);
    {
        juce::Graphics g(image);
        look.drawToggleButton(g, button, hovered, down);
    }
    button.setLookAndFeel(nullptr);
    return image;
}

// Pixels of the LED's row drawn in the full tick colour: the LED's diameter less the two
// half-covered edge pixels. The frame on the left edge is left out.
int fullyLitPixelsOnRow(const juce::Image& image, int row)
{
    // Starts at x = 2 to skip the frame on the left edge; a channel distance of 12 or less counts
    // as the full tick colour.
    int count = 0;
    for (int x = 2; x < 20; ++x)
        count += channelDistance(image.getPixelAt(x, row), accent) <= 12 ? 1 : 0;
    return count;
}

TEST_F(LookAndFeelTest, TheToggleLedGrowsWithTheButtonBetween5And8Pixels)
{
    const struct
    {
        int height;
        int diameter;
    } cases[] = {{10, 5}, {26, 7}, {40, 8}};

    for (const auto& c : cases)
    {
        juce::ToggleButton button;
        button.setSize(80, c.height);
        button.setToggleState(true, juce::dontSendNotification);
        const auto image = drawToggle(look, button, false, false);
        // The sampled row is height / 2 - 1: 4, 12 and 19 for heights 10, 26 and 40, so for 26 the
        // row must hold 6 fully lit pixels.
        EXPECT_EQ(fullyLitPixelsOnRow(image, c.height / 2 - 1) + 1, c.diameter) << c.height;
    }
}

TEST_F(LookAndFeelTest, AnOnButtonIsFilledAndFramedInItsTickColourWithALitLed)
{
    juce::ToggleButton button;
    button.setSize(80, 26);
    button.setToggleState(true, juce::dontSendNotification);
    const auto image = drawToggle(look, button, false, false);

    // LED of diameter 7 centred at (10, 13).
    EXPECT_TRUE(looksLike(image.getPixelAt(9, 12), accent, 4));
    // The body of an on button is 12% accent over the background, sampled at (70, 20), well away
    // from the LED and the frame.
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 20), juce::Colours::black.overlaidWith(accent.withAlpha(0.12f))));
    // Tolerance 10 allows for the 1.4 px frame only partly covering the top row.
    EXPECT_TRUE(looksLike(image.getPixelAt(40, 0), accent, 10)) << "1.4 px frame";
}

TEST_F(LookAndFeelTest, AnOnButtonThatIsDisabledShowsOnlyTheLedRingInTheIdleOutlineColour)
{
    juce::ToggleButton button;
    button.setSize(80, 26);
    button.setToggleState(true, juce::dontSendNotification);
    button.setEnabled(false);
    const auto image = drawToggle(look, button, false, false);

    // A disabled on button fills with the dim colour at 12%, and the LED's centre shows that fill
    // too.
    const auto boxFill = juce::Colours::black.overlaidWith(dim.withAlpha(0.12f));
    EXPECT_TRUE(looksLike(image.getPixelAt(9, 12), boxFill)) << "no filled LED, no glow";
    // With the LED centred at x = 10 and radius 3.5, the ring's left edge falls at 6.5, so pixel 6
    // lies on it.
    EXPECT_TRUE(looksLike(image.getPixelAt(6, 12), BrevindorTheme::toggleOutline, 30)) << "the LED ring";
    EXPECT_TRUE(looksLike(image.getPixelAt(70, 20), boxFill));
}

TEST_F(LookAndFeelTest, AnOffButtonIsOutlinedOnlyAndFilledWhilePressed)
{
    juce::ToggleButton button;
    button.setSize(80, 26);

    const auto idle = drawToggle(look, button, false, false);
    // Idle and off leaves the body untouched; only the outline, in the toggle outline colour,
    // reaches the top row.
    EXPECT_TRUE(looksLike(idle.getPixelAt(70, 20), juce::Colours::black));
    EXPECT_TRUE(looksLike(idle.getPixelAt(40, 0), juce::Colours::black.overlaidWith(BrevindorTheme::toggleOutline), 8));

    const auto pressed = drawToggle(look, button, true, true);
    // Pressed while off fills the body with 20% accent.
    EXPECT_TRUE(looksLike(pressed.getPixelAt(70, 20), juce::Colours::black.overlaidWith(accent.withAlpha(0.2f))));
}

TEST_F(LookAndFeelTest, AToggleButtonWithNoSizeDrawsNothing)
{
    // The button is never sized, so it is 0 x 0, and drawing must leave the canvas unchanged even
    // when on, hovered and pressed.
    juce::ToggleButton button("switch");
    button.setToggleState(true, juce::dontSendNotification);
    auto image = canvas(10, 10, juce::Colours::black);
    juce::Graphics g(image);
    look.drawToggleButton(g, button, true, true);
    EXPECT_TRUE(isUniform(image, juce::Colours::black));
}

// ---- Linear sliders ---------------------------------------------------------------------------

TEST_F(LookAndFeelTest, LinearSlidersAreDrawnAsTheBaseDrawsThemExceptInAnEmptyArea)
{
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setSize(100, 20);
    // The value is set on the slider, but the drawing calls below take their position, 50 of 0 to
    // 100, from their own arguments.
    slider.setValue(slider.getMaximum() / 2.0);

    auto ours = canvas(100, 20, juce::Colours::black);
    auto base = canvas(100, 20, juce::Colours::black);
    {
        juce::Graphics g(ours);
        look.drawLinearSlider(g, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f, juce::Slider::LinearBar, slider);
        juce::Graphics gb(base);
        // The qualified name calls the base class routine directly, bypassing the override, to
        // give the reference image.
        look.juce::LookAndFeel_V4::drawLinearSlider(gb, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f, juce::Slider::LinearBar,
                                                    slider);
    }
    // Guards against a trivial pass: if neither routine drew anything, the two images would still
    // match.
    EXPECT_FALSE(isUniform(ours, juce::Colours::black));
    // ASSERT_EQ stops at the first differing pixel rather than reporting up to 2000.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(ours.getPixelAt(x, y), base.getPixelAt(x, y)) << x << ", " << y;

    auto empty = canvas(100, 20, juce::Colours::black);
    juce::Graphics g(empty);
    // A zero-width horizontal slider and a zero-height vertical one must each draw nothing.
    look.drawLinearSlider(g, 0, 0, 0, 20, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    look.drawLinearSlider(g, 0, 0, 100, 0, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    EXPECT_TRUE(isUniform(empty, juce::Colours::black));
}

} // namespace
