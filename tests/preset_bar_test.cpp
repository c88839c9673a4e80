// The preset strip: what its display shows, what its chevrons, menu, SAVE, DEL and file
// choosers ask of the preset source, its layout, and the results that arrive after it is gone.
// Menus and file choosers are not opened (they need a desktop): their contents and result
// handlers are exercised instead.

#include <gtest/gtest.h>

#include "tests/support/PresetBarChildren.h"
#include "tests/support/Ui.h"
#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/PresetBar.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using brevindor::PresetBar;
using talvo::test::chevron;
using talvo::test::display;
using talvo::test::installEmbeddedTypefaces;
using talvo::test::mouseEventOn;
using talvo::test::nameEditor;
using talvo::test::question;
using talvo::test::stamp;

// A bank of named presets that records what the bar asks of it. Loads, saves and deletes
// behave like a real source (they move the current index and call onChange); a successful
// import appends and selects the preset but calls no onChange, so that a test sees the bar
// refresh itself after an import.
class FakeSource : public brevindor::PresetSource
{
public:
    // Factory names come first, then user names, so indices below numFactory are the factory ones.
    // currentIndex can be -1 for a bank with nothing selected.
    FakeSource(int factory, int user, int currentIndex) : numFactory(factory), current(currentIndex)
    {
        for (int i = 0; i < factory; ++i)
            names.add("Factory " + juce::String(i + 1));
        for (int i = 0; i < user; ++i)
            names.add("User " + juce::String(i + 1));
    }

    int getNumPresets() override { return names.size(); }
    int getNumFactoryPresets() override { return numFactory; }
    int getCurrentIndex() override { return current; }
    juce::String getPresetName(int index) override
    {
        // An index out of range gives an empty name, and the bar shows that as "(no preset)".
        return juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String();
    }
    juce::String getCurrentPresetName() override { return getPresetName(current); }
    bool isFactoryPreset(int index) override { return index >= 0 && index < numFactory; }

    // Wraps around: with 22 names, stepping back from index 0 gives 21.
    void loadPrevious() override
    {
        ++previousCalls;
        if (!names.isEmpty())
            loadPreset((current + names.size() - 1) % names.size());
    }

    void loadNext() override
    {
        ++nextCalls;
        if (!names.isEmpty())
            loadPreset((current + 1) % names.size());
    }

    // Every requested index is recorded, even an invalid one, but only a valid index changes the
    // selection and reports a change.
    void loadPreset(int index) override
    {
        loaded.push_back(index);
        if (!juce::isPositiveAndBelow(index, names.size()))
            return;
        current = index;
        changed();
    }

    // The name is recorded even when the save fails. A successful save appends the preset at the
    // end and selects it.
    bool saveUserPreset(const juce::String& name) override
    {
        saved.push_back(name);
        if (!saveSucceeds)
            return false;
        names.add(name);
        current = names.size() - 1;
        changed();
        return true;
    }

    // Refuses factory presets and an out-of-range current index, which also covers -1. After a
    // removal the index is clamped, so deleting the last user preset selects the one before it.
    bool deleteCurrentUserPreset() override
    {
        ++deleteCalls;
        if (current < numFactory || current >= names.size())
            return false;
        names.remove(current);
        current = std::min(current, names.size() - 1);
        changed();
        return true;
    }

    // Counts every poll, so tests can see how often the bar asks.
    bool isDirty() override
    {
        ++dirtyPolls;
        return dirty;
    }

    bool canSaveUserPresets() override { return canSave; }
    bool supportsExportImport() override { return exportImport; }

    bool exportPreset(const juce::File& target) override
    {
        exported.push_back(target);
        return true;
    }

    bool importPreset(const juce::File& file) override
    {
        imported.push_back(file);
        if (!importSucceeds)
            return false;
        // Appends and selects without calling changed(), so any update of the bar after an import
        // comes from the bar itself.
        names.add(file.getFileNameWithoutExtension());
        current = names.size() - 1;
        return true;
    }

    juce::String getFileWildcard() override { return "*.xml"; }

    // Whether the bar asked for any change of the bank (loads, saves, deletes, exports, imports).
    bool askedForChanges() const
    {
        // Polls and change notifications are left out. Only calls that would alter the bank or
        // write a file count.
        return previousCalls + nextCalls + deleteCalls > 0 || !loaded.empty() || !saved.empty() || !exported.empty() ||
               !imported.empty();
    }

    juce::StringArray names;
    int numFactory;
    int current;
    // Switches that tests set to change the fake's answers.
    bool dirty = false;
    bool canSave = true;
    bool exportImport = true;
    bool importSucceeds = true;
    bool saveSucceeds = true;

    // Records of what the bar asked for, read by the assertions.
    int previousCalls = 0;
    int nextCalls = 0;
    int deleteCalls = 0;
    int dirtyPolls = 0;
    int changeCalls = 0;
    std::vector<int> loaded;
    std::vector<juce::String> saved;
    std::vector<juce::File> exported;
    std::vector<juce::File> imported;

private:
    // onChange belongs to the source's interface, and the bar sets and clears it. Without a bar it
    // is empty, so nothing is called.
    void changed()
    {
        ++changeCalls;
        if (onChange)
            onChange();
    }
};

// The children visible on the bar, by what they show.
juce::StringArray visibleChildren(PresetBar& bar)
{
    // Each visible child is named by the first type it matches, so the result says which mode the
    // bar is in.
    juce::StringArray visible;
    for (auto* component : bar.getChildren())
    {
        if (!component->isVisible())
            continue;
        if (auto* button = dynamic_cast<PresetBar::StampButton*>(component))
            visible.add(button->getText());
        else if (auto* arrow = dynamic_cast<PresetBar::ChevronButton*>(component))
            visible.add(arrow->getText());
        else if (dynamic_cast<PresetBar::LcdDisplay*>(component) != nullptr)
            visible.add("display");
        else if (dynamic_cast<juce::TextEditor*>(component) != nullptr)
            visible.add("name entry");
        else if (dynamic_cast<juce::Label*>(component) != nullptr)
            visible.add("question");
    }
    // Sorting makes the comparison independent of the order of the children.
    visible.sort(true);
    return visible;
}

juce::StringArray sorted(std::initializer_list<const char*> names)
{
    juce::StringArray list;
    for (const auto* name : names)
        list.add(name);
    list.sort(true);
    return list;
}

// The three modes of the bar: browsing, naming a preset to save, and confirming a delete.
const juce::StringArray browsing = sorted({"<", ">", "display", "SAVE", "DEL"});
const juce::StringArray nameEntry = sorted({"<", ">", "name entry", "SAVE", "DEL"});
const juce::StringArray deleteQuestion = sorted({"question", "YES", "NO"});

// The bar in the editor's header place.
std::unique_ptr<PresetBar> makeBar(FakeSource& source)
{
    auto bar = std::make_unique<PresetBar>(source);
    // 884 × 44 is the editor's header place. The layout test derives the display's bounds, (386,
    // 8, 358, 28), from this size.
    bar->setBounds(0, 0, 884, 44);
    return bar;
}

// The pixels of a rendered display that are the accent blue of the star (text anti-aliasing
// of the near-white name never gets this blue).
bool isStarBlue(juce::Colour c)
{
    // Blue must clearly exceed red and green. Anti-aliased near-white text never has such a
    // margin.
    return c.getBlue() > 120 && c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 20;
}

bool isNameWhite(juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150;
}

// The first and last columns of x = left .. right - 1 in which some pixel of the rows
// top .. bottom - 1 has a colour; (-1, -1) when none has.
std::pair<int, int> columnsWhere(const juce::Image& image, juce::Rectangle<int> area,
                                 const std::function<bool(juce::Colour)>& holds)
{
    // Both values stay -1 when no column matches.
    int first = -1;
    int last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (holds(image.getPixelAt(x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                // One match is enough for a column, so the scan moves on to the next one.
                break;
            }
    return {first, last};
}

// The name area of a display of the bar's normal size (358 x 28), inside the frame.
const juce::Rectangle<int> nameArea{56, 2, 294, 24};

// The mean of the three channels, used to compare the top and bottom of a gradient.
float brightness(juce::Colour c)
{
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f;
}

} // namespace

// ---- Display ----------------------------------------------------------------------------

TEST(PresetBarDisplay, TheBadgeNumbersThePresetInItsBankAndShowsDashesWithoutOne)
{
    struct Case
    {
        int index;
        const char* badge;
    };
    // Factory presets are numbered F + index + 1 in two digits, and user presets U + (index - 20)
    // + 1. The digits grow as needed: index 119 gives U100. Any negative index gives dashes.
    const Case cases[] = {{-1, "---"}, {-5, "---"}, {0, "F01"}, {8, "F09"}, {19, "F20"}, {20, "U01"}, {119, "U100"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        FakeSource source(20, 100, c.index);
        auto bar = makeBar(source);
        EXPECT_EQ(display(*bar).getBadgeText(), c.badge);
    }
}

TEST(PresetBarDisplay, ShowsTheCurrentNameAndNoPresetWhenItIsEmpty)
{
    FakeSource source(20, 1, 20);
    auto bar = makeBar(source);
    EXPECT_EQ(display(*bar).getNameText(), "User 1");

    // Changed without onChange: the display reads the source again each time it is asked.
    source.current = -1;
    EXPECT_EQ(display(*bar).getNameText(), "(no preset)");
}

TEST(PresetBarDisplay, UnsavedChangesPutABlueStarJustAfterTheName)
{
    // The three names cover Latin, Japanese text with an emoji, and Cyrillic, so the star's
    // position is checked with fonts of different widths.
    installEmbeddedTypefaces();
    // Names drawn in one font, and in the embedded and the system's fallback fonts.
    for (const auto* name : {"Factory 1", "キック 🥁", "Бочка"})
    {
        SCOPED_TRACE(name);
        FakeSource source(20, 0, 0);
        source.names.set(0, juce::String::fromUTF8(name));
        auto bar = makeBar(source);
        auto& lcd = display(*bar);
        // In the 884 × 44 bar the display sits at x = 358 + 28 and y = (44 - 28)/2.
        ASSERT_EQ(lcd.getBounds(), juce::Rectangle<int>(386, 8, 358, 28));

        const auto clean = lcd.createComponentSnapshot(lcd.getLocalBounds());
        EXPECT_GE(columnsWhere(clean, nameArea, isNameWhite).first, nameArea.getX());
        // With dirty false, no pixel of the name area may be star-blue.
        EXPECT_EQ(columnsWhere(clean, nameArea, isStarBlue).first, -1);

        // The snapshot repaints, so isDirty is read again and the star appears.
        source.dirty = true;
        const auto dirty = lcd.createComponentSnapshot(lcd.getLocalBounds());
        const auto drawnName = columnsWhere(dirty, nameArea, isNameWhite);
        const auto star = columnsWhere(dirty, nameArea, isStarBlue);
        ASSERT_GE(drawnName.first, nameArea.getX());
        ASSERT_GT(star.first, drawnName.second) << "the star follows the name";
        // The star's first column comes within 10 pixels after the last column of the name.
        EXPECT_LE(star.first - drawnName.second, 10) << "about 4 pixels after the name's end";
    }
}

TEST(PresetBarDisplay, ALongDirtyNameIsShortenedAndTheStarStaysInsideTheNameArea)
{
    installEmbeddedTypefaces();
    FakeSource source(0, 1, 0);
    source.names.set(0, juce::String::repeatedString("Very long preset name ", 10));
    source.dirty = true;
    auto bar = makeBar(source);
    auto& lcd = display(*bar);

    const auto image = lcd.createComponentSnapshot(lcd.getLocalBounds());
    const auto name = columnsWhere(image, nameArea, isNameWhite);
    const auto star = columnsWhere(image, nameArea, isStarBlue);

    // The last 16 pixels of the name area (56 to 350) are the star's.
    ASSERT_GE(name.first, nameArea.getX());
    // The shortened name must stop at 334, leaving 334..350 for the star.
    EXPECT_LE(name.second, 334);
    EXPECT_GE(star.first, 334);
    EXPECT_LT(star.second, 350);
}

TEST(PresetBarDisplay, ADisplayNarrowerThanTheBadgeDrawsNoName)
{
    installEmbeddedTypefaces();
    FakeSource source(0, 1, 0);
    auto bar = makeBar(source);
    auto& lcd = display(*bar);
    // 30 pixels leave no room beside the badge, so not a single pixel of the snapshot may be
    // name-white.
    lcd.setSize(30, 28);

    const auto image = lcd.createComponentSnapshot(lcd.getLocalBounds());
    EXPECT_EQ(columnsWhere(image, image.getBounds(), isNameWhite).first, -1);
}

TEST(PresetBarDisplay, HoveringBrightensTheFrameUntilThePointerLeaves)
{
    FakeSource source(20, 0, 0);
    auto bar = makeBar(source);
    auto& lcd = display(*bar);
    // Samples the frame's top edge at x = 100, away from the badge.
    const auto frameAt = [&lcd] { return lcd.createComponentSnapshot(lcd.getLocalBounds()).getPixelAt(100, 0); };

    const auto idle = frameAt();
    lcd.mouseEnter(mouseEventOn(lcd));
    EXPECT_TRUE(lcd.isHovered());
    const auto hovered = frameAt();
    lcd.mouseExit(mouseEventOn(lcd));
    EXPECT_FALSE(lcd.isHovered());

    EXPECT_GT(hovered.getBlue(), idle.getBlue() + 20);
    // Exact equality: leaving must restore the idle frame completely.
    EXPECT_EQ(frameAt(), idle);
}

// ---- Buttons ----------------------------------------------------------------------------

TEST(PresetBarButtons, DelIsAmberWhenEnabledAndGreyWithAFaintFrameWhenDisabled)
{
    installEmbeddedTypefaces();
    FakeSource source(20, 1, 20);
    auto bar = makeBar(source);
    auto& del = stamp(*bar, "DEL");
    ASSERT_TRUE(del.isEnabled());

    const auto render = [&del] { return del.createComponentSnapshot(del.getLocalBounds()); };
    const auto enabled = render();
    // Selecting a factory preset through the source disables DEL through the bar's onChange
    // handler.
    source.loadPreset(0);
    ASSERT_FALSE(del.isEnabled());
    const auto disabled = render();

    // Row 1 lies in the coloured stripe at the top of the stamp.
    const auto enabledStripe = enabled.getPixelAt(25, 1);
    EXPECT_GT(enabledStripe.getRed(), 180);
    EXPECT_GT(enabledStripe.getRed(), enabledStripe.getBlue() + 100) << "amber";

    const auto disabledStripe = disabled.getPixelAt(25, 1);
    EXPECT_GT(disabledStripe.getBlue(), disabledStripe.getRed()) << "grey-blue";
    EXPECT_LT(disabledStripe.getRed(), 100);

    // The frame's left edge, below the stripe: 0.65 of the accent blue against 0.3.
    EXPECT_GT(enabled.getPixelAt(0, 14).getBlue(), disabled.getPixelAt(0, 14).getBlue() + 30);
}

TEST(PresetBarButtons, PressingAStampSwapsItsGradientAndThinsItsStripe)
{
    installEmbeddedTypefaces();
    FakeSource source(20, 0, 0);
    auto bar = makeBar(source);
    auto& save = stamp(*bar, "SAVE");

    // Paints into a transparent image with the button not highlighted, so only the pressed state
    // differs between the two renders.
    const auto render = [&save](bool down)
    {
        juce::Image image(juce::Image::ARGB, save.getWidth(), save.getHeight(), true);
        juce::Graphics g(image);
        save.paintButton(g, false, down);
        return image;
    };
    const auto up = render(false);
    const auto pressed = render(true);

    // Row 2 is in the stripe only when the button is up, so the stripe is 3 pixels tall when up
    // and 2 when pressed.
    EXPECT_TRUE(isStarBlue(up.getPixelAt(25, 2))) << "a 3-pixel stripe";
    EXPECT_FALSE(isStarBlue(pressed.getPixelAt(25, 2))) << "a 2-pixel stripe";
    EXPECT_TRUE(isStarBlue(pressed.getPixelAt(25, 1)));

    // Lighter at the top than at the bottom, the other way round while pressed.
    EXPECT_GT(brightness(up.getPixelAt(3, 5)), brightness(up.getPixelAt(3, 24)));
    EXPECT_LT(brightness(pressed.getPixelAt(3, 5)), brightness(pressed.getPixelAt(3, 24)));
}

TEST(PresetBarButtons, TheChevronsStepToThePreviousAndNextPreset)
{
    FakeSource source(20, 2, 0);
    auto bar = makeBar(source);

    // Calls the click handler directly. The fake wraps from index 0 to 21, the second user preset.
    chevron(*bar, "<").onClick();
    EXPECT_EQ(source.previousCalls, 1);
    EXPECT_EQ(source.current, 21) << "the fake wraps to the last preset";
    EXPECT_EQ(display(*bar).getBadgeText(), "U02");

    // Index 21 plus one wraps to 0 in a bank of 22.
    chevron(*bar, ">").onClick();
    EXPECT_EQ(source.nextCalls, 1);
    EXPECT_EQ(display(*bar).getBadgeText(), "F01");
}

TEST(PresetBarButtons, SaveIsEnabledWhenTheSourceCanSaveAndDelOnlyForAPresetThatIsNotAFactoryOne)
{
    struct Case
    {
        const char* name;
        bool canSave;
        int current;
        bool saveEnabled;
        bool deleteEnabled;
    };
    // With no current preset (-1), DEL is still enabled: only a factory preset or a bank that
    // cannot save disables it.
    const Case cases[] = {
        {"factory preset", true, 0, true, false},    {"last factory preset", true, 19, true, false},
        {"user preset", true, 20, true, true},       {"no preset", true, -1, true, true},
        {"read-only bank", false, 20, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSource source(20, 1, c.current);
        source.canSave = c.canSave;
        auto bar = makeBar(source);
        EXPECT_EQ(stamp(*bar, "SAVE").isEnabled(), c.saveEnabled);
        EXPECT_EQ(stamp(*bar, "DEL").isEnabled(), c.deleteEnabled);
    }
}

TEST(PresetBarButtons, DelFollowsEveryChangeOfTheCurrentPresetThatTheSourceReports)
{
    FakeSource source(20, 1, 0);
    auto bar = makeBar(source);
    auto& del = stamp(*bar, "DEL");
    ASSERT_FALSE(del.isEnabled());

    // Each load notifies through onChange, and the bar updates DEL on every notification.
    source.loadPreset(20);
    EXPECT_TRUE(del.isEnabled());
    source.loadPreset(3);
    EXPECT_FALSE(del.isEnabled());
}

// ---- Layout -----------------------------------------------------------------------------

TEST(PresetBarLayout, TheRowEndsAtTheRightEdgeAndIsCentredWhenTheBarIsTallerThan36)
{
    struct Case
    {
        int width, height;
        int rowY, rowHeight, displayWidth, left;
    };
    // The row is d + 168 wide, so the width minus that leaves the left edge: 884 - 358 - 168 =
    // 358. Bars up to 36 tall use their full height for the row. Taller bars get a 28-pixel row
    // centred vertically, so 37 gives y = 4.
    const Case cases[] = {
        {884, 44, 8, 28, 358, 358}, // the editor's header place
        {884, 36, 0, 36, 358, 358}, {884, 37, 4, 28, 358, 358}, {300, 28, 0, 28, 120, 12},
        {200, 20, 0, 20, 120, -88}, // the group keeps its minimum width and leaves on the left
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        FakeSource source(20, 0, 0);
        PresetBar bar(source);
        bar.setBounds(0, 0, c.width, c.height);
        const int d = c.displayWidth;
        const int y = c.rowY;
        const int h = c.rowHeight;

        // The chevron is 22 wide with a gap of 6, so the display starts at left + 28.
        EXPECT_EQ(chevron(bar, "<").getBounds(), juce::Rectangle<int>(c.left, y, 22, h));
        EXPECT_EQ(display(bar).getBounds(), juce::Rectangle<int>(c.left + 28, y, d, h));
        // The name entry covers the display, inset by 1 pixel at the top and at the bottom.
        EXPECT_EQ(nameEditor(bar).getBounds(), juce::Rectangle<int>(c.left + 28, y + 1, d, h - 2));
        EXPECT_EQ(chevron(bar, ">").getBounds(), juce::Rectangle<int>(c.left + d + 34, y, 22, h));
        // The second chevron is followed by a gap of 6, then 50-pixel stamps with a 6-pixel gap
        // between them.
        EXPECT_EQ(stamp(bar, "SAVE").getBounds(), juce::Rectangle<int>(c.left + d + 62, y, 50, h));
        EXPECT_EQ(stamp(bar, "DEL").getBounds(), juce::Rectangle<int>(c.left + d + 118, y, 50, h));
        // The question spans from the first chevron to just past the second one, in place of the
        // chevrons and the display.
        EXPECT_EQ(question(bar).getBounds(), juce::Rectangle<int>(c.left, y, d + 62, h));

        // YES and NO: right of the question, inside the bar.
        const auto yes = stamp(bar, "YES").getBounds();
        const auto no = stamp(bar, "NO").getBounds();
        EXPECT_EQ(yes.getWidth(), 50);
        EXPECT_EQ(no.getWidth(), 50);
        EXPECT_GE(yes.getX(), question(bar).getRight());
        EXPECT_GE(no.getX(), yes.getRight());
        // NO ends at the bar's right edge in every case, even when the row overflows on the left.
        EXPECT_EQ(no.getRight(), c.width);
    }
}

// ---- Menu -------------------------------------------------------------------------------

namespace
{

struct MenuLine
{
    int id;
    juce::String text;
    bool ticked, enabled, separator, header;
};

// Copies each item's fields in menu order, so tests can check positions by index.
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        lines.push_back(
            {item.itemID, item.text, item.isTicked, item.isEnabled, item.isSeparator, item.isSectionHeader});
    }
    return lines;
}

} // namespace

TEST(PresetBarMenu, AFactoryOnlyBankListsItsPresetsThenExportAndImport)
{
    FakeSource source(20, 0, 4);
    auto bar = makeBar(source);
    // The menu is built without being shown, because showing it needs a desktop.
    const auto lines = linesOf(bar->createPresetMenu());

    // A header, 20 presets, a separator, Export and Import give 24 lines. The USER section is
    // missing when there are no user presets.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_TRUE(lines[0].header);
    EXPECT_EQ(lines[0].text, "FACTORY");
    for (int i = 0; i < 20; ++i)
    {
        const auto& line = lines[static_cast<size_t>(i + 1)];
        // Factory items use IDs 1..20 (index + 1), user items start at 1001, and Export and Import
        // are 2001 and 2002.
        EXPECT_EQ(line.id, i + 1);
        EXPECT_EQ(line.text, "F" + juce::String(i + 1).paddedLeft('0', 2) + "  Factory " + juce::String(i + 1));
        EXPECT_TRUE(line.enabled);
        // Only the current preset, index 4, is ticked.
        EXPECT_EQ(line.ticked, i == 4);
    }
    EXPECT_TRUE(lines[21].separator);
    EXPECT_EQ(lines[22].id, 2001);
    EXPECT_EQ(lines[22].text, "Export current...");
    EXPECT_EQ(lines[23].id, 2002);
    EXPECT_EQ(lines[23].text, "Import...");
    EXPECT_FALSE(lines[22].ticked || lines[23].ticked);
    for (const auto& line : lines)
        EXPECT_NE(line.text, "USER");
}

TEST(PresetBarMenu, UserPresetsFollowUnderUserWithTheCurrentOneTicked)
{
    FakeSource source(20, 3, 20);
    auto bar = makeBar(source);
    const auto lines = linesOf(bar->createPresetMenu());

    // FACTORY, 20 items, separator, USER, 3 items, separator, export, import.
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_TRUE(lines[21].separator);
    EXPECT_TRUE(lines[22].header);
    EXPECT_EQ(lines[22].text, "USER");
    EXPECT_EQ(lines[23].id, 1001);
    EXPECT_EQ(lines[23].text, "U01  User 1");
    EXPECT_TRUE(lines[23].ticked);
    EXPECT_EQ(lines[25].id, 1003);
    EXPECT_EQ(lines[25].text, "U03  User 3");
    EXPECT_FALSE(lines[25].ticked);
    for (int i = 1; i <= 20; ++i)
        EXPECT_FALSE(lines[static_cast<size_t>(i)].ticked);
    EXPECT_TRUE(stamp(*bar, "DEL").isEnabled());
}

TEST(PresetBarMenu, WithoutExportAndImportTheMenuEndsWithTheLastPreset)
{
    FakeSource source(20, 2, 0);
    source.exportImport = false;
    auto bar = makeBar(source);
    const auto lines = linesOf(bar->createPresetMenu());

    ASSERT_FALSE(lines.empty());
    // 1002 is the second user preset. Without export and import there is no trailing separator.
    EXPECT_EQ(lines.back().id, 1002);
    EXPECT_FALSE(lines.back().separator);
}

TEST(PresetBarMenu, AnEmptyBankStillShowsTheFactoryHeader)
{
    FakeSource source(0, 0, -1);
    auto bar = makeBar(source);
    const auto lines = linesOf(bar->createPresetMenu());

    // FACTORY, a separator, Export and Import: the header stays even with no factory presets.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "FACTORY");
    EXPECT_TRUE(lines[1].separator);
}

// Only 999 user IDs (1001..1999) exist below the export ID, so of 1200 user presets only the first
// 999 are listed.
TEST(PresetBarMenu, AHugeUserBankNeverListsAPresetUnderTheExportOrImportId)
{
    FakeSource source(20, 1200, 0);
    auto bar = makeBar(source);
    const auto lines = linesOf(bar->createPresetMenu());

    int userItems = 0;
    for (const auto& line : lines)
    {
        if (line.text.startsWith("U") && !line.header)
        {
            ++userItems;
            EXPECT_LE(line.id, 1999);
        }
    }
    EXPECT_EQ(userItems, 999);
    EXPECT_EQ(lines.back().id, 2002);
    EXPECT_EQ(lines[lines.size() - 2].id, 2001);
}

TEST(PresetBarMenu, AChoiceLoadsItsPresetAndOtherResultsDoNothing)
{
    struct Case
    {
        int result;
        int expectedLoad; // -1: nothing loaded
    };
    // IDs 1..1000 load index ID - 1, and 1001..1999 load 20 + (ID - 1001): 1999 loads 1018. Zero
    // (a dismissed menu), negative values and IDs from 2000 on load nothing. 2001 and 2002 are
    // left out because they open file choosers.
    const Case cases[] = {
        {0, -1},    {-3, -1},     {1, 0},     {20, 19},   {1000, 999}, {1001, 20},
        {1003, 22}, {1999, 1018}, {2000, -1}, {2003, -1}, {5000, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        FakeSource source(20, 3, 0);
        auto bar = makeBar(source);
        bar->handlePresetMenuResult(c.result);

        if (c.expectedLoad < 0)
        {
            EXPECT_FALSE(source.askedForChanges());
        }
        else
        {
            ASSERT_EQ(source.loaded.size(), 1u);
            EXPECT_EQ(source.loaded.front(), c.expectedLoad);
        }
    }
}

TEST(PresetBarMenu, TheMenuCallbackPassesTheChoiceToTheBar)
{
    FakeSource source(20, 3, 0);
    auto bar = makeBar(source);
    // 1002 is the second user preset, index 21.
    bar->makePresetMenuCallback()(1002);

    ASSERT_EQ(source.loaded.size(), 1u);
    EXPECT_EQ(source.loaded.front(), 21);
    EXPECT_EQ(display(*bar).getBadgeText(), "U02");
}

// ---- Saving -----------------------------------------------------------------------------

TEST(PresetBarSave, SaveOpensAnEmptyNameEntryOverTheDisplay)
{
    FakeSource source(20, 0, 0);
    auto bar = makeBar(source);
    auto& editor = nameEditor(*bar);
    // Text left over from an earlier entry must be cleared when SAVE opens the entry.
    editor.setText("left over", false);

    stamp(*bar, "SAVE").onClick();

    EXPECT_EQ(visibleChildren(*bar), nameEntry);
    EXPECT_TRUE(editor.getText().isEmpty());
}

TEST(PresetBarSave, ReturnSavesTheTrimmedNameAndBlanksSaveNothing)
{
    struct Case
    {
        const char* typed;
        const char* expectedSaved; // nullptr: nothing saved
    };
    // Whitespace is trimmed at both ends only, so the double space inside "Deep  Kick" is kept. A
    // name that trims to nothing closes the entry without asking the source.
    const Case cases[] = {
        {"Bass", "Bass"}, {"  Bass \t ", "Bass"}, {"Deep  Kick", "Deep  Kick"}, {"", nullptr}, {"   ", nullptr}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        FakeSource source(20, 0, 0);
        auto bar = makeBar(source);
        stamp(*bar, "SAVE").onClick();
        nameEditor(*bar).setText(c.typed, false);

        nameEditor(*bar).onReturnKey();

        EXPECT_EQ(visibleChildren(*bar), browsing);
        if (c.expectedSaved == nullptr)
        {
            EXPECT_TRUE(source.saved.empty());
        }
        else
        {
            ASSERT_EQ(source.saved.size(), 1u);
            EXPECT_EQ(source.saved.front(), c.expectedSaved);
            EXPECT_EQ(display(*bar).getNameText(), c.expectedSaved);
            // The fake selects the new preset, a user one, so DEL becomes enabled.
            EXPECT_TRUE(stamp(*bar, "DEL").isEnabled()) << "the saved user preset is current";
        }
    }
}

TEST(PresetBarSave, AFailedSaveKeepsTheNameEntryOpenInRedAndTheNextEntryStartsBlue)
{
    FakeSource source(20, 1, 3);
    source.saveSucceeds = false;
    auto bar = makeBar(source);
    auto& editor = nameEditor(*bar);
    stamp(*bar, "SAVE").onClick();
    const auto usualFrame = editor.findColour(juce::TextEditor::focusedOutlineColourId);
    editor.setText("Bass", false);

    // Return is only the entry's callback, called directly. The fake records the name and then
    // refuses the save.
    editor.onReturnKey();

    ASSERT_EQ(source.saved.size(), 1u);
    EXPECT_EQ(visibleChildren(*bar), nameEntry) << "the display would show the old preset as if saved";
    EXPECT_EQ(editor.getText(), "Bass");
    // The entry stays open with the typed name and a red outline. The current preset keeps its
    // index 3.
    EXPECT_EQ(editor.findColour(juce::TextEditor::focusedOutlineColourId), brevindor::PresetBarColours::alarmRed);
    EXPECT_EQ(source.getCurrentIndex(), 3);

    editor.onEscapeKey();
    EXPECT_EQ(visibleChildren(*bar), browsing);

    source.saveSucceeds = true;
    stamp(*bar, "SAVE").onClick();
    // Opening the entry again must bring back the usual outline colour.
    EXPECT_EQ(editor.findColour(juce::TextEditor::focusedOutlineColourId), usualFrame);
    editor.setText("Bass", false);
    editor.onReturnKey();
    EXPECT_EQ(visibleChildren(*bar), browsing);
    EXPECT_EQ(display(*bar).getNameText(), "Bass");
}

TEST(PresetBarSave, EscapeOrLosingTheFocusClosesTheNameEntryWithoutSaving)
{
    for (const bool escape : {true, false})
    {
        SCOPED_TRACE(escape ? "escape" : "focus lost");
        FakeSource source(20, 0, 0);
        auto bar = makeBar(source);
        stamp(*bar, "SAVE").onClick();
        nameEditor(*bar).setText("Bass", false);

        if (escape)
            nameEditor(*bar).onEscapeKey();
        else
            nameEditor(*bar).onFocusLost();

        EXPECT_EQ(visibleChildren(*bar), browsing);
        EXPECT_TRUE(source.saved.empty());
    }
}

// ---- Deleting ---------------------------------------------------------------------------

TEST(PresetBarDelete, DelAsksAboutTheCurrentPresetAndYesDeletesIt)
{
    FakeSource source(20, 2, 21);
    auto bar = makeBar(source);
    EXPECT_EQ(visibleChildren(*bar), browsing);

    stamp(*bar, "DEL").onClick();
    EXPECT_EQ(visibleChildren(*bar), deleteQuestion);
    // The question quotes the current preset's name between two spaces on each side.
    EXPECT_EQ(question(*bar).getText(), "DELETE  \"User 2\"  ?");
    EXPECT_EQ(source.deleteCalls, 0);

    // YES asks the source to delete. The fake then moves to index 20, "User 1", and the bar
    // returns to browsing.
    stamp(*bar, "YES").onClick();
    EXPECT_EQ(source.deleteCalls, 1);
    EXPECT_EQ(visibleChildren(*bar), browsing);
    EXPECT_EQ(display(*bar).getNameText(), "User 1");
}

TEST(PresetBarDelete, NoGoesBackWithoutDeleting)
{
    FakeSource source(20, 2, 21);
    auto bar = makeBar(source);

    stamp(*bar, "DEL").onClick();
    stamp(*bar, "NO").onClick();

    EXPECT_EQ(source.deleteCalls, 0);
    EXPECT_EQ(visibleChildren(*bar), browsing);
    EXPECT_TRUE(stamp(*bar, "DEL").isEnabled());
}

TEST(PresetBarDelete, AFactoryPresetIsNeverOfferedForDeletion)
{
    FakeSource source(20, 2, 7);
    auto bar = makeBar(source);
    ASSERT_FALSE(stamp(*bar, "DEL").isEnabled());

    // The bar checks on its own that the preset is a factory one, not only through the button's
    // enabled state.
    stamp(*bar, "DEL").onClick(); // as if the disabled button were clicked anyway

    EXPECT_EQ(visibleChildren(*bar), browsing);
    EXPECT_EQ(source.deleteCalls, 0);
}

TEST(PresetBarDelete, WithNoCurrentPresetTheQuestionNamesNoPreset)
{
    FakeSource source(20, 2, -1);
    auto bar = makeBar(source);
    ASSERT_TRUE(stamp(*bar, "DEL").isEnabled());

    stamp(*bar, "DEL").onClick();
    EXPECT_EQ(question(*bar).getText(), "DELETE  \"(no preset)\"  ?");

    // The fake refuses an index of -1, yet the bar still goes back to browsing.
    stamp(*bar, "YES").onClick(); // the source refuses: the bar just goes back
    EXPECT_EQ(source.deleteCalls, 1);
    EXPECT_EQ(visibleChildren(*bar), browsing);
}

TEST(PresetBarDelete, TheQuestionReplacesAnOpenNameEntry)
{
    FakeSource source(20, 1, 20);
    auto bar = makeBar(source);
    stamp(*bar, "SAVE").onClick();

    // DEL while naming a preset hides the name entry and asks the question instead.
    stamp(*bar, "DEL").onClick();
    EXPECT_EQ(visibleChildren(*bar), deleteQuestion);
    stamp(*bar, "NO").onClick();
    EXPECT_EQ(visibleChildren(*bar), browsing);
}

// ---- Export and import ------------------------------------------------------------------

namespace
{

// A scratch folder under the test process's temporary home, removed at the end.
struct ScratchFolder
{
    // getNonexistentChildFile picks a name that does not exist yet, so folders from separate runs
    // do not clash.
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("presetbar", "");
};

} // namespace

TEST(PresetBarFiles, TheChoosersStartInTheDocumentsFolderOrTheHomeFolderWhenThereIsNone)
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Relies on the test home having no documents folder. The folder is deleted at the end so that
    // this holds for later tests as well.
    ASSERT_FALSE(documents.exists()) << "the test home starts without a documents folder";

    EXPECT_EQ(PresetBar::getChooserStartFolder(), home);

    ASSERT_TRUE(documents.createDirectory());
    EXPECT_EQ(PresetBar::getChooserStartFolder(), documents);
    documents.deleteRecursively();
}

TEST(PresetBarFiles, ExportProposesTheCurrentNameAsALegalFileName)
{
    struct Case
    {
        const char* name;
        const char* proposed;
    };
    // Characters illegal in file names are dropped ("a/b:c" becomes "abc"), and an empty name
    // becomes "preset". The proposal sits in the chooser's start folder.
    const Case cases[] = {{"Deep Kick", "Deep Kick"}, {"a/b:c", "abc"}, {"", "preset"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSource source(0, 1, 0);
        source.names.set(0, c.name);
        auto bar = makeBar(source);
        EXPECT_EQ(bar->getProposedExportFile(), PresetBar::getChooserStartFolder().getChildFile(c.proposed));
    }
}

TEST(PresetBarFiles, TheChooserFlagsAskForASaveDialogWithOverwriteWarningAndAnOpenDialog)
{
    // The combined flag values are pinned as plain integers, so any change to the chooser flags
    // fails here.
    EXPECT_EQ(PresetBar::exportChooserFlags, 134);
    EXPECT_EQ(PresetBar::importChooserFlags, 5);
}

TEST(PresetBarFiles, AnExportChoiceIsWrittenByTheSourceAndACancelledOneIsNot)
{
    ScratchFolder scratch;
    FakeSource source(20, 0, 0);
    auto bar = makeBar(source);

    // An empty File is what a cancelled chooser delivers, and nothing may be exported.
    bar->handleExportResult(juce::File());
    EXPECT_TRUE(source.exported.empty());

    const auto target = scratch.folder.getChildFile("sound");
    // The callback hands the chosen file on to the source unchanged.
    bar->makeExportCallback()(target);
    ASSERT_EQ(source.exported.size(), 1u);
    EXPECT_EQ(source.exported.front(), target);
    EXPECT_EQ(source.current, 0) << "exporting changes no selection";
}

TEST(PresetBarFiles, OnlyAnExistingFileIsImportedAndASuccessRefreshesDel)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("Kick.xml");
    ASSERT_TRUE(file.replaceWithText("<PARAMETERS/>"));

    {
        SCOPED_TRACE("nothing chosen, a missing file, a folder");
        FakeSource source(20, 0, 0);
        auto bar = makeBar(source);
        // An empty choice, a file that does not exist and a folder must never reach the source.
        bar->handleImportResult(juce::File());
        bar->handleImportResult(scratch.folder.getChildFile("missing.xml"));
        bar->handleImportResult(scratch.folder);
        EXPECT_TRUE(source.imported.empty());
    }
    {
        SCOPED_TRACE("a refused file");
        FakeSource source(20, 0, 0);
        source.importSucceeds = false;
        auto bar = makeBar(source);
        bar->handleImportResult(file);
        ASSERT_EQ(source.imported.size(), 1u);
        // The fake refuses, so the current preset stays the factory one and DEL stays disabled.
        EXPECT_FALSE(stamp(*bar, "DEL").isEnabled());
    }
    {
        SCOPED_TRACE("an imported file");
        FakeSource source(20, 0, 0);
        auto bar = makeBar(source);
        bar->makeImportCallback()(file);
        ASSERT_EQ(source.imported.size(), 1u);
        EXPECT_EQ(source.imported.front(), file);
        // The fake imports without onChange, so these results require the bar to refresh itself
        // after a successful import.
        EXPECT_TRUE(stamp(*bar, "DEL").isEnabled()) << "the imported user preset is current";
        EXPECT_EQ(display(*bar).getNameText(), "Kick");
    }
}

// ---- Lifetime ---------------------------------------------------------------------------

TEST(PresetBarLifetime, TheBarPollsTheDirtyFlagEightTimesASecond)
{
    FakeSource source(20, 0, 0);
    auto bar = makeBar(source);
    EXPECT_TRUE(bar->isTimerRunning());
    // 125 ms is eight polls a second.
    EXPECT_EQ(bar->getTimerInterval(), 125);

    const int before = source.dirtyPolls;
    bar->timerCallback();
    EXPECT_EQ(source.dirtyPolls, before + 1);
    // A tick only reads isDirty and asks for nothing else.
    EXPECT_FALSE(source.askedForChanges()) << "the timer only polls";
}

TEST(PresetBarLifetime, TheSourceCallbackBelongsToTheBarWhileItExists)
{
    FakeSource source(20, 1, 0);
    {
        auto bar = makeBar(source);
        EXPECT_TRUE(static_cast<bool>(source.onChange));
    }
    // Destroying the bar must clear the callback, or the source would call into a destroyed bar.
    EXPECT_FALSE(static_cast<bool>(source.onChange));
    // This load selects a user preset while no bar exists. The next bar must read that state when
    // it is built.
    source.loadPreset(20); // with no bar, nothing is called

    auto second = makeBar(source);
    EXPECT_TRUE(static_cast<bool>(source.onChange));
    EXPECT_TRUE(stamp(*second, "DEL").isEnabled());
}

TEST(PresetBarLifetime, ResultsArrivingAfterTheBarIsGoneDoNothing)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("Kick.xml");
    ASSERT_TRUE(file.replaceWithText("<PARAMETERS/>"));

    FakeSource source(20, 3, 20);
    auto bar = makeBar(source);
    // Copies of every callback are taken while the bar exists, as a menu, chooser or editor would
    // hold them.
    const auto menuResult = bar->makePresetMenuCallback();
    const auto exportResult = bar->makeExportCallback();
    const auto importResult = bar->makeImportCallback();
    stamp(*bar, "SAVE").onClick();
    nameEditor(*bar).setText("Bass", false);
    const auto returnKey = nameEditor(*bar).onReturnKey;
    const auto escapeKey = nameEditor(*bar).onEscapeKey;
    const auto focusLost = nameEditor(*bar).onFocusLost;

    // The bar is destroyed before any of the copied callbacks runs.
    bar.reset();

    menuResult(1);
    menuResult(2001);
    exportResult(file);
    importResult(file);
    returnKey();
    escapeKey();
    focusLost();
    // No callback that runs after the bar is gone may reach the source.
    EXPECT_FALSE(source.askedForChanges());
}
