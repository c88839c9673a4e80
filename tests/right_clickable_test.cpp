// The right-click hook that every parameter control carries: a right press goes to the hook
// when one is set, every other press to the control itself.

#include <gtest/gtest.h>

#include "ui/RightClickable.h"

namespace
{

using talvo::ui::RightClickable;

// A control that counts the presses it sees.
class PressCounter : public juce::Component
{
public:
    // Counts each press and records whether the framework classed it as a popup-menu press, so the
    // test can see that a press reaching the control arrived with its modifiers unchanged.
    void mouseDown(const juce::MouseEvent& event) override
    {
        ++presses;
        lastWasPopupMenu = event.mods.isPopupMenu();
    }

    int presses = 0;
    bool lastWasPopupMenu = false;
};

// Mouse-button flags only, with no keyboard modifiers; of the two, only rightButton counts as a
// popup-menu press.
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Presses the component the way the framework does: through the listener interface.
void press(juce::Component& component, juce::ModifierKeys buttons)
{
    const juce::Point<float> at { 4.0f, 4.0f };
    const auto now = juce::Time::getCurrentTime();
    // Event time and mouse-down time are both now, the down position is the event position, the
    // click count is 1 and the event is not a drag.
    const juce::MouseEvent event { juce::Desktop::getInstance().getMainMouseSource(),
                                   at,
                                   buttons,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::MouseInputSource::defaultRotation,
                                   juce::MouseInputSource::defaultTiltX,
                                   juce::MouseInputSource::defaultTiltY,
                                   &component,
                                   &component,
                                   now,
                                   at,
                                   now,
                                   1,
                                   false };
    // The cast makes the call go through the virtual MouseListener interface, as the framework's
    // dispatch does, so it reaches the most derived mouseDown.
    static_cast<juce::MouseListener&>(component).mouseDown(event);
}

} // namespace

TEST(RightClickable, ARightPressGoesToTheHookAndEveryOtherPressToTheControl)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys buttons;
        bool hookSet;
        int expectedHookCalls;
        int expectedControlPresses;
    };
    // A right press reaches the control only when no hook is set; a left press always reaches it,
    // hook or not.
    const Case cases[] = {
        { "right press, hook set", rightButton, true, 1, 0 },
        { "right press, no hook", rightButton, false, 0, 1 },
        { "left press, hook set", leftButton, true, 0, 1 },
        { "left press, no hook", leftButton, false, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh control for each case, so neither presses nor the hook carry over from one case
        // to the next.
        RightClickable<PressCounter> control;
        int hookCalls = 0;
        if (c.hookSet)
            control.onRightClick = [&hookCalls] { ++hookCalls; };

        press(control, c.buttons);

        EXPECT_EQ(hookCalls, c.expectedHookCalls);
        EXPECT_EQ(control.presses, c.expectedControlPresses);
        // The popup flag is checked only when the control actually received the press.
        if (control.presses > 0)
        {
            EXPECT_EQ(control.lastWasPopupMenu, c.buttons.isPopupMenu());
        }
    }
}

TEST(RightClickable, AWrappedChoiceBoxOpensItsListOnALeftClickOnly)
{
    // Given bounds so the box can show its list; the right press must call the hook and leave the
    // list closed, and the left press must then open it without calling the hook again.
    RightClickable<juce::ComboBox> box("vcf_mode");
    box.addItemList({ "LP", "HP" }, 1);
    box.setBounds(0, 0, 80, 20);
    int hookCalls = 0;
    box.onRightClick = [&hookCalls] { ++hookCalls; };

    press(box, rightButton);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(box.isPopupActive());

    press(box, leftButton);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(box.isPopupActive());
}

TEST(RightClickable, PassesItsArgumentsToTheControlAndStartsWithoutAHook)
{
    // Both arguments go to the juce::Label constructor as its name and its text.
    RightClickable<juce::Label> label("vcf_cutoff", "CUTOFF");

    EXPECT_EQ(label.getName(), juce::String("vcf_cutoff"));
    EXPECT_EQ(label.getText(), juce::String("CUTOFF"));
    // An unset hook is an empty std::function, which tests false.
    EXPECT_FALSE(label.onRightClick);

    // The editor finds the component from its hook when it registers a control.
    talvo::ui::RightClickTarget& target = label;
    // Seen through its RightClickTarget base, the label can be cast back to Component and gives
    // the same address.
    EXPECT_EQ(dynamic_cast<juce::Component*>(&target), &label);
}
