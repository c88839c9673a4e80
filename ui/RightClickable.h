#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace talvo::ui
{

// The right-click hook of a parameter control: the editor installs the control's MIDI-learn
// menu in it once, after making the control. Empty until then.
struct RightClickTarget
{
    virtual ~RightClickTarget() = default;

    std::function<void()> onRightClick;
};

// Wraps a control that knows nothing of right clicks (a kit control or a framework component)
// and adds the hook. A popup-menu press (the right button) calls the hook when one is set and
// is not seen by the control; every other press, and a right press while the hook is empty,
// reaches the control's own mouseDown unchanged, so a left click still opens a choice box's
// list and a left drag still turns a knob. Message thread.
//
// Being the second base, the hook is destroyed before the wrapped control.
template <typename T>
class RightClickable : public T, public RightClickTarget
{
public:
    // Passes every argument on to the control's constructor.
    template <typename... Args>
    explicit RightClickable(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        if (event.mods.isPopupMenu() && onRightClick)
        {
            onRightClick();
            return;
        }

        T::mouseDown(event);
    }
};

} // namespace talvo::ui
