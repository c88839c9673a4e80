// The editor's look: the kit's look with its own fonts for combo boxes and labels.

#include <gtest/gtest.h>

#include "tests/support/Ui.h"
#include "ui/TalvoLook.h"
#include "ui/kit/BrevindorTheme.h"

namespace
{

using talvo::test::installEmbeddedTypefaces;

// Each test gets the four embedded typefaces before its body runs, so the look's fonts can be
// compared with the theme's holders.
class TalvoLookTest : public ::testing::Test
{
protected:
    void SetUp() override { installEmbeddedTypefaces(); }

    talvo::ui::TalvoLook look;
};

TEST_F(TalvoLookTest, TheSubOscillatorShapeBoxTakesTheSmallerMonoFont)
{
    const struct
    {
        const char* componentID;
        float height;
    } cases[] = {{"sub_shape", 12.0f}, {"vco1_wave", 13.0f}, {"", 13.0f}, {"SUB_SHAPE", 13.0f}};

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setComponentID(c.componentID);
        const auto font = look.getComboBoxFont(box);
        EXPECT_FLOAT_EQ(font.getHeight(), c.height) << c.componentID;
        EXPECT_EQ(font.getTypefacePtr(), BrevindorTheme::monoTypeface()) << c.componentID;
    }
}

TEST_F(TalvoLookTest, EveryLabelIsDrawnInTheSansFontAt13Pixels)
{
    juce::Label label;
    const auto font = look.getLabelFont(label);
    EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    EXPECT_EQ(font.getTypefacePtr(), BrevindorTheme::sansTypeface());
}

TEST_F(TalvoLookTest, AComboBoxUnderTheLookStoresItsOwnFontInItsLabelButDrawsInTheLabelFont)
{
    juce::ComboBox box;
    box.setComponentID("sub_shape");
    box.setLookAndFeel(&look);
    box.setBounds(0, 0, 80, 26);
    box.addItemList({"Sub Sin", "Sub Sqr"}, 1);
    box.setSelectedId(1, juce::dontSendNotification);

    // The combo box's text field is its first child.
    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(9, 1, 56, 24));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 12.0f);
    // The label itself stores 12, yet the look it draws under answers 13 for it.
    EXPECT_FLOAT_EQ(label->getLookAndFeel().getLabelFont(*label).getHeight(), 13.0f);

    // Detaches the look before the box goes out of scope.
    box.setLookAndFeel(nullptr);
}

// A plain kit look built here is the reference; three colour IDs from three component kinds are
// compared.
TEST_F(TalvoLookTest, KeepsTheKitColourScheme)
{
    BrevindorLookAndFeel kit;
    for (int colourId : {static_cast<int>(juce::ComboBox::backgroundColourId),
                         static_cast<int>(juce::PopupMenu::highlightedBackgroundColourId),
                         static_cast<int>(juce::ToggleButton::tickColourId)})
        EXPECT_EQ(look.findColour(colourId), kit.findColour(colourId));
}

} // namespace
