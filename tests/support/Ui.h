#pragma once
// UI helpers shared by the tests: pixel colours compared with a tolerance, a counter of the
// repaints a component asks for, the embedded typefaces installed as the editor installs them,
// mouse events handed straight to a component, as the mouse would deliver them, and the
// messages posted so far run as the message loop would run them.

#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/BrevindorTheme.h"
#include "tests/support/MessageDispatch.h"

#include <algorithm>
#include <cstdlib>

namespace talvo::test
{

// The largest difference between two colours in any of the red, green and blue channels.
inline int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// A pixel is the expected colour give or take rounding and gradient steps.
inline ::testing::AssertionResult looksLike(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    if (channelDistance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString(false) << " is not "
                                         << expected.toDisplayString(false);
}

// Counts the repaints a component asks for, in place of a window that would paint it.
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
};

// Shows the component and attaches a counter to it; the component owns the counter.
inline RepaintCounter& countRepaints(juce::Component& component)
{
    auto* counter = new RepaintCounter;
    component.setVisible(true);
    component.setCachedComponentImage(counter);
    counter->count = 0; // installing it repaints once
    return *counter;
}

// What the editor does on every construction: the four embedded typefaces go into the theme's
// holders.
inline void installEmbeddedTypefaces()
{
    namespace theme = BrevindorTheme;
    theme::installTypeface(theme::sansTypeface(), TalvoBinaryData::NotoSansJPSubset_ttf,
                           TalvoBinaryData::NotoSansJPSubset_ttfSize);
    theme::installTypeface(theme::sansBoldTypeface(), TalvoBinaryData::NotoSansJPBoldSubset_ttf,
                           TalvoBinaryData::NotoSansJPBoldSubset_ttfSize);
    theme::installTypeface(theme::monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                           TalvoBinaryData::JetBrainsMonoRegular_ttfSize);
    theme::installTypeface(theme::monoBoldTypeface(), TalvoBinaryData::JetBrainsMonoBoldSubset_ttf,
                           TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize);
}

// A mouse event on the component at a position (in its own coordinates), the button having
// gone down at another; it is a drag when the two differ.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::Point<float> downPosition, juce::ModifierKeys mods = {},
                                     juce::Time time = juce::Time::getCurrentTime(), int clicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, time, downPosition, time,
                            clicks, position != downPosition);
}

// A mouse event at the centre of the component, where the button went down too.
inline juce::MouseEvent mouseEventOn(juce::Component& component, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const juce::Point<float> centre(static_cast<float>(component.getWidth()) / 2.0f,
                                    static_cast<float>(component.getHeight()) / 2.0f);
    return mouseEventAt(component, centre, centre, mods, juce::Time::getCurrentTime(), clicks);
}

// A left click at the centre of the component: button down, then up.
inline void click(juce::Component& component)
{
    component.mouseDown(mouseEventOn(component, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    component.mouseUp(mouseEventOn(component));
}

// Runs every message already posted and those they post in turn, as the message loop would
// (a text field's Return, a component's deletion and a modal menu's callback arrive so), up to
// a bound, so that a message that posts itself again cannot hang a test.
inline void dispatchPendingMessages()
{
    for (int guard = 0; guard < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++guard)
    {
    }
}

} // namespace talvo::test
