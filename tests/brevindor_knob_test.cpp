// The rotary knob: its value text for every format code, what drags, the wheel and double
// clicks do to its value, the inline value editor (the number it opens with and reads in the
// unit the knob shows, commit, cancel, clamping, text that is no number, and its deletion
// through the message queue), the morph marker's repaints and a few pixels of its dial.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "tests/support/CommaLocale.h"
#include "tests/support/Ui.h"
#include "ui/kit/BrevindorKnob.h"
#include "ui/kit/BrevindorTheme.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace
{

using talvo::test::dispatchPendingMessages;
using talvo::test::mouseEventAt;
using talvo::test::mouseEventOn;
using talvo::test::ScopedCommaLocale;

// Builds, through the support helper, an event of a left-button press on the given component.
juce::MouseEvent pressOn(juce::Component& component)
{
    return mouseEventOn(component, juce::ModifierKeys::leftButtonModifier);
}

// Builds an event with no modifiers and a click count of 2, as the knob's mouseDoubleClick sees a
// double click.
juce::MouseEvent doubleClickOn(juce::Component& component)
{
    return mouseEventOn(component, {}, 2);
}

// Counts the repaints a component asks for while it is off screen.
struct RepaintProbe : juce::CachedComponentImage
{
    // Counts every invalidation, whole or partial. Each repaint the component requests lands here.
    int repaints = 0;

    // paint draws nothing, so the probe only counts and never renders the component.
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++repaints;
        return false;
    }
    void releaseResources() override {}
};

// Attaches a probe to a visible component; the component owns it.
RepaintProbe& attachProbe(juce::Component& component)
{
    // Made visible first, because repaint requests of a hidden component do not reach its cached
    // image.
    component.setVisible(true);
    auto* probe = new RepaintProbe();
    component.setCachedComponentImage(probe);
    // Reset after attaching, so a test's counts start at zero.
    probe->repaints = 0; // attaching invalidates once
    return *probe;
}

void installMonoTypeface()
{
    BrevindorTheme::installTypeface(BrevindorTheme::monoTypeface(), TalvoBinaryData::JetBrainsMonoRegular_ttf,
                                    TalvoBinaryData::JetBrainsMonoRegular_ttfSize);
}

// The knob drawn four times larger, so that a sampled point lies well inside a stroke.
constexpr float snapshotScale = 4.0f;

// Snapshot at four times scale, read through pixelAt with the same scale.
juce::Image snapshotOf(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, snapshotScale);
}

// Multiplies by the scale before truncating, so the point (40, 7.75) reads image pixel (160, 31).
juce::Colour pixelAt(const juce::Image& image, juce::Point<float> point)
{
    return image.getPixelAt(static_cast<int>(point.x * snapshotScale), static_cast<int>(point.y * snapshotScale));
}

// Passes when each of the four channels differs by at most the tolerance.
bool near(juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs(actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

// The point of an 80 x 80 knob's arcs at an angle (radians clockwise from twelve o'clock):
// r = 37, arc thickness 2.5, arc radius 32.25.
juce::Point<float> arcPoint(float angle)
{
    // For example, angle 0 gives (40, 7.75), and 0.4 rad lands right of twelve o'clock on the same
    // circle.
    constexpr float arcRadius = 32.25f;
    return {40.0f + arcRadius * std::sin(angle), 40.0f - arcRadius * std::cos(angle)};
}

// The body colour of the dial behind the arcs.
const juce::Colour body{0xff1e1e28};
// The track is drawn at 0.9 alpha, so an untouched track pixel is its blend over the body.
// trackOnBody computes that blend for near() to compare against.
const juce::Colour track = juce::Colour(0xff28283a).withMultipliedAlpha(0.9f);
const juce::Colour trackOnBody = body.overlaidWith(track);

// ---- Value text --------------------------------------------------------------------------

struct TextCase
{
    int code;
    double minimum;
    double maximum;
    double value;
    const char* expected;
};

// Each case builds a fresh knob in that format. 2.96 rounds to "3" while 2.94 keeps "2.9". 2.5 ms
// rounds up to "3 ms". Hertz under 10 take two decimals, yet 9.999 shows "10.00 Hz", so the
// decimals follow the value before rounding. Bipolar percentages are of the larger end's
// magnitude: 0.5 on 0..2 shows "+25%". Codes 9 and -1 expect one fixed decimal.
TEST(BrevindorKnob, ShowsItsValueAsTextByItsFormatCode)
{
    const TextCase cases[] = {
        {BrevindorKnob::plain, 0.0, 10.0, 2.96, "3"},
        {BrevindorKnob::plain, 0.0, 10.0, 2.94, "2.9"},
        {BrevindorKnob::plain, -10.0, 10.0, -4.0, "-4"},
        {BrevindorKnob::milliseconds, 0.0, 1000.0, 12.4, "12 ms"},
        {BrevindorKnob::milliseconds, 0.0, 1000.0, 2.5, "3 ms"},
        {BrevindorKnob::percent, 0.0, 100.0, 50.0, "50 %"},
        {BrevindorKnob::decibels, -24.0, 24.0, 0.0, "0.0 dB"},
        {BrevindorKnob::decibels, -24.0, 24.0, -3.0, "-3.0 dB"},
        {BrevindorKnob::decibels, -24.0, 24.0, 2.5, "+2.5 dB"},
        {BrevindorKnob::hertz, 1.0, 20000.0, 440.0, "440 Hz"},
        {BrevindorKnob::hertz, 1.0, 20000.0, 9.5, "9.50 Hz"},
        {BrevindorKnob::hertz, 1.0, 20000.0, 9.999, "10.00 Hz"},
        {BrevindorKnob::hertz, 1.0, 20000.0, 10.0, "10 Hz"},
        {BrevindorKnob::twoDecimals, 0.0, 1.0, 0.25, "0.25"},
        {BrevindorKnob::rateName, -5.0, 20.0, 3.4, "1/4"},
        {BrevindorKnob::rateName, -5.0, 20.0, 2.5, "1/4"},
        {BrevindorKnob::rateName, -5.0, 20.0, -2.0, "1/1"},
        {BrevindorKnob::rateName, -5.0, 20.0, 12.0, "1/16T"},
        {BrevindorKnob::percentOfRange, 0.0, 1.0, 0.7, "70%"},
        {BrevindorKnob::percentOfRange, 20.0, 20000.0, 20.0, "0%"},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, -0.5, "-50%"},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, 0.5, "+50%"},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, 0.004, "0%"},
        {BrevindorKnob::bipolarPercent, 0.0, 2.0, 0.5, "+25%"},
        {9, 0.0, 10.0, 2.34, "2.3"},
        {-1, 0.0, 10.0, 7.0, "7.0"},
    };

    for (const auto& c : cases)
    {
        BrevindorKnob knob(3, c.code);
        knob.setRange(c.minimum, c.maximum);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob.currentValueText(), juce::String(c.expected))
            << "code " << c.code << ", value " << c.value << " on " << c.minimum << ".." << c.maximum;
    }
}

// An empty range reads "0%" for any value instead of dividing by a zero width. A value below a
// range starting at 0 also reads "0%". Rate names stay in their table for huge magnitudes and NaN:
// the low end and NaN give "1/1", the high end "1/16T".
TEST(BrevindorKnob, ValueTextsStayDefinedOnAnEmptyRangeAndForValuesOutsideTheTable)
{
    // A slider refuses an empty range, so these are checked on the text function itself.
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::percentOfRange, 0.5, 0.5, 0.5), "0%");
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::percentOfRange, 0.5, 0.5, 3.0), "0%");
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::bipolarPercent, 0.0, 0.0, 0.0), "0%");
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::bipolarPercent, 0.0, 1.0, -0.5), "0%");

    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::rateName, 0.0, 8.0, 1.0e12), "1/16T");
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::rateName, 0.0, 8.0, -1.0e12), "1/1");
    EXPECT_EQ(BrevindorKnob::formatValue(BrevindorKnob::rateName, 0.0, 8.0, std::numeric_limits<double>::quiet_NaN()),
              "1/1");
}

TEST(BrevindorKnob, AValueFormatterWinsOverEveryFormatCode)
{
    // A formatter set after the value still decides the text for every code from 0 to 9.
    // String(value, 3) gives "0.500".
    for (int code = 0; code <= 9; ++code)
    {
        BrevindorKnob knob(3, code);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.5, juce::dontSendNotification);
        knob.setValueFormatter([](double value) { return "v=" + juce::String(value, 3); });
        EXPECT_EQ(knob.currentValueText(), "v=0.500") << "code " << code;
    }
}

// ---- Colours -----------------------------------------------------------------------------

TEST(BrevindorKnob, TheAccentIsTheCustomColourWhenSetElseTheStyleColour)
{
    // The seven style colours, indexed by style. Styles outside 0..6, tried at -1 and 7, fall back
    // to style 0's colour.
    const juce::uint32 styles[] = {0xffc5f536, 0xfff5a623, 0xff36d6e7, 0xff94a3b8, 0xffa78bfa, 0xff2dd4bf, 0xff4a6070};
    for (int style = 0; style < 7; ++style)
        EXPECT_EQ(BrevindorKnob::styleColour(style).getARGB(), styles[style]) << "style " << style;

    EXPECT_EQ(BrevindorKnob::styleColour(-1).getARGB(), 0xffc5f536u);
    EXPECT_EQ(BrevindorKnob::styleColour(7).getARGB(), 0xffc5f536u);

    BrevindorKnob knob(1, BrevindorKnob::plain);
    EXPECT_EQ(knob.accentColour().getARGB(), 0xfff5a623u);
    // A custom accent replaces the style colour. One with alpha 0 counts as unset, so style 1's
    // colour returns.
    knob.setAccentColour(juce::Colour(0xff378add));
    EXPECT_EQ(knob.accentColour().getARGB(), 0xff378addu);
    knob.setAccentColour(juce::Colour(0x00378add));
    EXPECT_EQ(knob.accentColour().getARGB(), 0xfff5a623u);
}

// ---- Mouse -------------------------------------------------------------------------------

TEST(BrevindorKnob, AVerticalDragTurnsTheKnobAndStopsAtTheEnds)
{
    BrevindorKnob knob(3, BrevindorKnob::percentOfRange);
    knob.setBounds(0, 0, 80, 80);
    knob.setRange(0.0, 1.0);
    knob.setValue(0.0, juce::dontSendNotification);
    int changes = 0;
    // Counts value-change callbacks. Setup used dontSendNotification, so only the drags add to it.
    knob.onValueChange = [&] { ++changes; };

    const juce::Point<float> start(40.0f, 40.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    knob.mouseDown(mouseEventAt(knob, start, start, left));
    // A full turn takes 250 pixels of upward travel.
    knob.mouseDrag(mouseEventAt(knob, {40.0f, -85.0f}, start, left));
    EXPECT_NEAR(knob.getValue(), 0.5, 1e-9);
    EXPECT_EQ(knob.currentValueText(), "50%");

    // 940 pixels up would pass the end, so the value stops at 1. changes is 2, one for each drag
    // that moved the value.
    knob.mouseDrag(mouseEventAt(knob, {40.0f, -900.0f}, start, left));
    EXPECT_DOUBLE_EQ(knob.getValue(), 1.0);
    knob.mouseUp(mouseEventAt(knob, {40.0f, -900.0f}, start, {}));
    EXPECT_EQ(changes, 2);

    knob.mouseDown(mouseEventAt(knob, start, start, left));
    // A drag 860 pixels down from a fresh press brings the value back and stops at 0.
    knob.mouseDrag(mouseEventAt(knob, {40.0f, 900.0f}, start, left));
    knob.mouseUp(mouseEventAt(knob, {40.0f, 900.0f}, start, {}));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.0);
}

TEST(BrevindorKnob, TheWheelStepsTheKnobBySmallFractionsOfItsRange)
{
    BrevindorKnob knob(3, BrevindorKnob::plain);
    knob.setBounds(0, 0, 80, 80);
    knob.setRange(0.0, 10.0);
    knob.setValue(5.0, juce::dontSendNotification);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    const juce::Point<float> centre(40.0f, 40.0f);
    // Each wheel event is given a later time than the one before, so each counts as a separate
    // wheel move.
    auto time = juce::Time::getCurrentTime();

    knob.mouseWheelMove(mouseEventAt(knob, centre, centre, {}, time), wheel);
    // On 0..10, a delta of 0.5 moves 0.5 x 0.15 x 10 = 0.75, so 5 becomes 5.75. A delta of -1 then
    // takes 1.5 off, giving 4.25. -20 would go 30 below and stops at 0.
    EXPECT_NEAR(knob.getValue(), 5.75, 1e-6); // 0.15 of the range per unit of wheel travel

    wheel.deltaY = -1.0f;
    time += juce::RelativeTime::milliseconds(50);
    knob.mouseWheelMove(mouseEventAt(knob, centre, centre, {}, time), wheel);
    EXPECT_NEAR(knob.getValue(), 4.25, 1e-6);

    wheel.deltaY = -20.0f;
    time += juce::RelativeTime::milliseconds(50);
    knob.mouseWheelMove(mouseEventAt(knob, centre, centre, {}, time), wheel);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.0);
}

// ---- Inline value editor -----------------------------------------------------------------

// A knob in a parent, as the editor places it.
struct BrevindorKnobInParent : ::testing::Test
{
    // The parent hosts the editor as the knob's sibling. It is 400 x 300, with the knob at (100,
    // 50), so editor bounds are in parent coordinates.
    juce::Component parent;
    BrevindorKnob knob{3, BrevindorKnob::percentOfRange};
    int changes = 0;

    void SetUp() override
    {
        parent.setBounds(0, 0, 400, 300);
        knob.setBounds(100, 50, 80, 80);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.7, juce::dontSendNotification);
        knob.setAccentColour(juce::Colour(0xff36d6e7));
        parent.addAndMakeVisible(knob);
        // Assigned last, so only the changes a test makes are counted.
        knob.onValueChange = [this] { ++changes; };
    }

    void TearDown() override
    {
        // Closes without committing and drains the queue, so an editor deleted through the queue
        // is gone before the parent and knob are destroyed.
        knob.closeValueEditor(false);
        dispatchPendingMessages();
    }

    juce::TextEditor& openEditor()
    {
        // Returns the editor after checking that both the open flag and the pointer show it open.
        knob.mouseDoubleClick(doubleClickOn(knob));
        EXPECT_TRUE(knob.valueEditorOpen);
        EXPECT_NE(knob.valueEditor, nullptr);
        return *knob.valueEditor;
    }
};

TEST_F(BrevindorKnobInParent, ADoubleClickOpensAnEditorOverTheKnobHoldingTheNumberItShowsInItsUnit)
{
    ASSERT_EQ(knob.currentValueText(), "70%");
    auto& editor = openEditor();

    // The text is the number the knob shows without its unit, "70" for "70%". It opens fully
    // selected, so typing replaces it.
    EXPECT_EQ(editor.getText(), "70");
    EXPECT_EQ(editor.getHighlightedText(), "70");
    EXPECT_EQ(editor.getParentComponent(), &parent);
    EXPECT_TRUE(editor.isVisible());
    // The editor keeps the knob's x and width and is 20 high, centred on the knob's height: 50 +
    // (80 - 20) / 2 = 80.
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(100, 80, 80, 20));
    EXPECT_EQ(editor.findColour(juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff36d6e7u);
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId).getARGB(), 0xff1e1e28u);
    // While the editor is open, the click listener holds both the knob and the editor.
    EXPECT_EQ(knob.clickListener.knob, &knob);
    EXPECT_EQ(knob.clickListener.editor, &editor);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.7) << "a double click does not reset the value";
    EXPECT_EQ(changes, 0);
}

TEST_F(BrevindorKnobInParent, TheEditorOfASmallKnobIsWidenedAroundItsCentre)
{
    // A 40-wide knob at (10, 10) gets a 54-wide editor centred on x 30, so 30 - 27 = 3. It is
    // centred vertically at 10 + (40 - 20) / 2 = 20.
    knob.setBounds(10, 10, 40, 40);
    knob.setValue(0.5, juce::dontSendNotification);
    auto& editor = openEditor();
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(3, 20, 54, 20));
    EXPECT_EQ(editor.getText(), "50");
}

TEST_F(BrevindorKnobInParent, ASecondDoubleClickWhileEditingOpensNoSecondEditor)
{
    auto& editor = openEditor();
    knob.mouseDoubleClick(doubleClickOn(knob));
    EXPECT_EQ(knob.valueEditor, &editor);
    // The knob and the single editor, and no other child.
    EXPECT_EQ(parent.getNumChildComponents(), 2);
}

TEST(BrevindorKnob, ADisabledOrParentlessKnobOpensNoEditor)
{
    // With no parent there is nowhere to put the editor, so a double click changes nothing.
    BrevindorKnob parentless(3, BrevindorKnob::plain);
    parentless.setBounds(0, 0, 80, 80);
    parentless.mouseDoubleClick(doubleClickOn(parentless));
    EXPECT_FALSE(parentless.valueEditorOpen);
    EXPECT_EQ(parentless.valueEditor, nullptr);

    juce::Component parent;
    BrevindorKnob disabled(3, BrevindorKnob::plain);
    disabled.setBounds(0, 0, 80, 80);
    parent.addAndMakeVisible(disabled);
    // A disabled knob inside a parent opens no editor either; the parent still holds only the
    // knob.
    disabled.setEnabled(false);
    disabled.mouseDoubleClick(doubleClickOn(disabled));
    EXPECT_FALSE(disabled.valueEditorOpen);
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

// A knob in a parent with its value editor open, as a double click leaves it.
struct OpenKnob
{
    juce::Component parent;
    BrevindorKnob knob;
    int changes = 0;

    // interval defaults to 0, an unstepped range. The double click at the end of construction
    // leaves the editor open for the test.
    OpenKnob(int code, double minimum, double maximum, double value, double interval = 0.0) : knob(3, code)
    {
        knob.setBounds(0, 0, 80, 80);
        knob.setRange(minimum, maximum, interval);
        knob.setValue(value, juce::dontSendNotification);
        parent.addAndMakeVisible(knob);
        knob.onValueChange = [this] { ++changes; };
        knob.mouseDoubleClick(doubleClickOn(knob));
    }

    // Closes without committing and drains the queue, so the editor, deleted through the queue, is
    // gone before the parent is destroyed.
    ~OpenKnob()
    {
        knob.closeValueEditor(false);
        dispatchPendingMessages();
    }

    // Types the text key by key over the selected number, as the keyboard types it, and
    // presses Return.
    void typeAndReturn(const char* text)
    {
        ASSERT_NE(knob.valueEditor, nullptr);
        auto& editor = *knob.valueEditor;
        // Walks the UTF-8 text one code point at a time and sends each as a key press carrying
        // that character. The editor's own input handling then replaces the selected number, as it
        // would for a user, unlike setText.
        for (auto character = juce::CharPointer_UTF8(text); !character.isEmpty();)
        {
            const auto typed = character.getAndAdvance();
            editor.keyPressed(juce::KeyPress(static_cast<int>(typed), {}, typed));
        }
        // Checks that the text reached the editor exactly as given before Return is pressed.
        ASSERT_EQ(editor.getText(), juce::String::fromUTF8(text));
        editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        dispatchPendingMessages();
    }
};

struct TypedCase
{
    const char* typed;
    double minimum;
    // nullopt marks text that must not commit. The value stays at 0.7 and no change is sent.
    std::optional<double> expected; // none: the value stays 0.7
};

TEST(BrevindorKnob, ReturnCommitsTheTypedPercentageOfAPercentKnobClampedIntoTheRange)
{
    // A knob showing its value as a percentage of its range takes percentages, with or without
    // the percent sign; text that is no number, or in another unit, leaves the value.
    const TypedCase cases[] = {
        {"25", 0.0, 0.25},
        {"35", 0.0, 0.35},
        {"40 %", 0.0, 0.4},
        {"40%", 0.0, 0.4},
        {"12,5", 0.0, 0.125},
        {"40%", 0.2, 0.52},
        {"150", 0.0, 1.0},
        {"-5", 0.0, 0.0},
        {"1e999", 0.0, 1.0},
        {"abc", 0.0, std::nullopt},
        {"", 0.0, std::nullopt},
        {"nan", 0.2, std::nullopt},
        {"0.4 ms", 0.0, std::nullopt},
        {"2 kHz", 0.0, std::nullopt},
    };

    for (const auto& c : cases)
    {
        OpenKnob open(BrevindorKnob::percentOfRange, c.minimum, 1.0, 0.7);
        ASSERT_NE(open.knob.valueEditor, nullptr);
        // A SafePointer shows whether the editor object has been deleted once the queue has run.
        juce::Component::SafePointer<juce::TextEditor> editor(open.knob.valueEditor);
        // setText puts the whole string in at once, so these cases skip the key-by-key input path.
        editor->setText(c.typed);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        dispatchPendingMessages();

        EXPECT_DOUBLE_EQ(open.knob.getValue(), c.expected.value_or(0.7))
            << "typed \"" << c.typed << "\" on " << c.minimum << "..1";
        // Exactly one change for a commit and none for rejected text. In every case the editor is
        // closed, deleted, and no longer a child.
        EXPECT_EQ(open.changes, c.expected ? 1 : 0) << "typed \"" << c.typed << "\"";
        EXPECT_FALSE(open.knob.valueEditorOpen);
        EXPECT_EQ(editor.getComponent(), nullptr) << "the editor is deleted once the queue has run";
        EXPECT_EQ(open.parent.getNumChildComponents(), 1);
    }
}

TEST(BrevindorKnob, EachFormatTakesNumbersInTheUnitItShowsWithOrWithoutTheUnit)
{
    // Its own texts among them: what the knob shows can be typed back as it reads.
    struct Case
    {
        int code;
        double minimum, maximum;
        const char* typed;
        std::optional<double> expected; // none: the value stays where it was
    };
    // "2k" and "2,5kHz" read as 2000 and 2500 Hz. "50000" stops at 20000, and "40 %" on a Hz knob
    // is no number there. 40 % of 0..0.75 is 0.3. "-50%" on a bipolar -24..12 knob is -12, half
    // the larger end. "1.5 s" reads as 1500 ms, and "0,5" ms stops at the 2 ms minimum. Rate names
    // take "1/8T" as 6, a lowercase "t" too, and a bare "3" as that step. "1/5" is no name.
    const Case cases[] = {
        {BrevindorKnob::hertz, 20.0, 20000.0, "2000", 2000.0},
        {BrevindorKnob::hertz, 20.0, 20000.0, "2k", 2000.0},
        {BrevindorKnob::hertz, 20.0, 20000.0, "2 kHz", 2000.0},
        {BrevindorKnob::hertz, 20.0, 20000.0, "2,5kHz", 2500.0},
        {BrevindorKnob::hertz, 20.0, 20000.0, "440 Hz", 440.0},
        {BrevindorKnob::hertz, 0.1, 20.0, "9.50 Hz", 9.5},
        {BrevindorKnob::hertz, 20.0, 20000.0, "40 %", std::nullopt},
        {BrevindorKnob::hertz, 20.0, 20000.0, "abc", std::nullopt},
        {BrevindorKnob::hertz, 20.0, 20000.0, "50000", 20000.0},
        {BrevindorKnob::percentOfRange, 0.0, 0.75, "40", 0.3},
        {BrevindorKnob::percentOfRange, 0.0, 1.0, "70%", 0.7},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, "-25", -0.25},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, "+40 %", 0.4},
        {BrevindorKnob::bipolarPercent, -24.0, 12.0, "-50%", -12.0},
        {BrevindorKnob::bipolarPercent, -1.0, 1.0, "+50%", 0.5},
        {BrevindorKnob::milliseconds, 2.0, 8000.0, "250ms", 250.0},
        {BrevindorKnob::milliseconds, 2.0, 8000.0, "12 ms", 12.0},
        {BrevindorKnob::milliseconds, 2.0, 8000.0, "1.5 s", 1500.0},
        {BrevindorKnob::milliseconds, 2.0, 8000.0, "0,5", 2.0},
        {BrevindorKnob::milliseconds, 2.0, 8000.0, "3 dB", std::nullopt},
        {BrevindorKnob::decibels, -24.0, 12.0, "-6 dB", -6.0},
        {BrevindorKnob::decibels, -24.0, 12.0, "-6", -6.0},
        {BrevindorKnob::decibels, -24.0, 12.0, "+2,5dB", 2.5},
        {BrevindorKnob::decibels, -24.0, 12.0, "+2.5 dB", 2.5},
        {BrevindorKnob::decibels, -24.0, 12.0, "-3.0 dB", -3.0},
        {BrevindorKnob::decibels, -24.0, 12.0, "-6 Hz", std::nullopt},
        {BrevindorKnob::percent, 0.0, 100.0, "40 %", 40.0},
        {BrevindorKnob::percent, 0.0, 100.0, "50", 50.0},
        {BrevindorKnob::plain, -24.0, 24.0, "-7", -7.0},
        {BrevindorKnob::plain, -24.0, 24.0, "2.9", 2.9},
        {BrevindorKnob::plain, -24.0, 24.0, "7 st", std::nullopt},
        {BrevindorKnob::twoDecimals, 0.0, 2.0, "1,25", 1.25},
        {BrevindorKnob::twoDecimals, 0.0, 2.0, "0.25", 0.25},
        {BrevindorKnob::rateName, 0.0, 8.0, "1/8T", 6.0},
        {BrevindorKnob::rateName, 0.0, 8.0, "1/16t", 8.0},
        {BrevindorKnob::rateName, 0.0, 8.0, "3", 3.0},
        {BrevindorKnob::rateName, 0.0, 8.0, "1/5", std::nullopt},
    };

    for (const auto& c : cases)
    {
        // Each knob starts a quarter along its range, for example 5015 on 20..20000, so a commit
        // and a rejected text leave different values.
        const double start = c.minimum + 0.25 * (c.maximum - c.minimum);
        OpenKnob open(c.code, c.minimum, c.maximum, start);
        open.typeAndReturn(c.typed);
        EXPECT_DOUBLE_EQ(open.knob.getValue(), c.expected.value_or(start))
            << "code " << c.code << ", typed \"" << c.typed << "\"";
        EXPECT_FALSE(open.knob.valueEditorOpen);
    }
}

TEST(BrevindorKnob, ATypedDecimalCommaReadsAsADecimalPoint)
{
    // One separator, point or comma, is the decimal one; with both kinds, the last is, and the
    // others group thousands; a second separator of one kind alone is no number.
    const TypedCase cases[] = {
        {"0,5", 0.0, 0.5},
        {"0.5", 0.0, 0.5},
        {"-1,25", 0.0, -1.25},
        {"+0,25", 0.0, 0.25},
        {",5", 0.0, 0.5},
        {"1,000", 0.0, 1.0},
        {"1.000,5", 0.0, 1000.5},
        {"1,000.5", 0.0, 1000.5},
        {"1.234.567,8", 0.0, 1234567.8},
        {"1,5e3", 0.0, 1500.0},
        {"  0,75", 0.0, 0.75},
        {"0,5,5", 0.0, std::nullopt},
        {"1.000.000", 0.0, std::nullopt},
        {"x0,5", 0.0, std::nullopt},
        {"2,5 ms", 0.0, std::nullopt},
    };

    for (const auto& c : cases)
    {
        // The range of plus or minus 2e6 holds 1234567.8, so no case is changed by clamping.
        OpenKnob open(BrevindorKnob::plain, -2.0e6, 2.0e6, 0.7);
        open.typeAndReturn(c.typed);
        EXPECT_DOUBLE_EQ(open.knob.getValue(), c.expected.value_or(0.7)) << "typed \"" << c.typed << "\"";
        EXPECT_FALSE(open.knob.valueEditorOpen);
    }
}

// The knob formats as the editor attaches them to their parameters, with their ranges and steps,
// and values to try on each.
struct FieldFormat
{
    // The name labels failure messages. interval is the step handed to setRange, where 0 means
    // unstepped.
    const char* name;
    int code;
    double minimum, maximum, interval;
};

const FieldFormat fieldFormats[] = {
    {"Hz", BrevindorKnob::hertz, 20.0, 20000.0, 0.1},
    {"Hz, no step", BrevindorKnob::hertz, 5.0, 5000.0, 0.0},
    {"% of range", BrevindorKnob::percentOfRange, 0.0, 1.0, 0.01},
    {"% of range, no step", BrevindorKnob::percentOfRange, 0.0, 0.75, 0.0},
    {"bipolar %", BrevindorKnob::bipolarPercent, -1.0, 1.0, 0.01},
    {"bipolar %, no step", BrevindorKnob::bipolarPercent, -24.0, 12.0, 0.0},
    {"ms", BrevindorKnob::milliseconds, 0.5, 2000.0, 0.1},
    {"dB", BrevindorKnob::decibels, -24.0, 12.0, 0.1},
    {"%", BrevindorKnob::percent, 0.0, 100.0, 0.0},
    {"semitones", BrevindorKnob::plain, -24.0, 24.0, 0.0},
    {"two decimals", BrevindorKnob::twoDecimals, 0.0, 2.0, 0.01},
    {"steps", BrevindorKnob::rateName, 0.0, 8.0, 1.0},
};

TEST(BrevindorKnob, TheFieldOpensWithTheNumberTheKnobShowsWithTheFewestDecimalsThatGiveItBack)
{
    // format indexes fieldFormats. 0.33 on a 0.01-stepped percent knob opens as "33". 0.3 of
    // 0..0.75 opens as "40". -6 on -24..12 bipolar opens as "-25". Rate knobs open with the step's
    // name, "1/8T" for 6.
    const struct
    {
        int format; // index into fieldFormats
        double value;
        const char* expected;
    } cases[] = {
        {0, 1200.0, "1200"}, {0, 1234.5, "1234.5"}, {0, 20.3, "20.3"}, {1, 5.5, "5.5"},   {2, 0.75, "75"},
        {2, 0.33, "33"},     {2, 0.2, "20"},        {3, 0.3, "40"},    {4, -0.25, "-25"}, {4, 0.5, "50"},
        {4, 0.0, "0"},       {5, -6.0, "-25"},      {6, 250.0, "250"}, {6, 2.5, "2.5"},   {7, -6.0, "-6"},
        {7, 2.5, "2.5"},     {8, 40.0, "40"},       {9, 7.0, "7"},     {9, -2.5, "-2.5"}, {10, 1.25, "1.25"},
        {11, 6.0, "1/8T"},   {11, 0.0, "1/1"},
    };

    for (const auto& c : cases)
    {
        const auto& format = fieldFormats[c.format];
        OpenKnob open(format.code, format.minimum, format.maximum, c.value, format.interval);
        ASSERT_NE(open.knob.valueEditor, nullptr);
        EXPECT_EQ(open.knob.valueEditor->getText(), c.expected) << format.name << " at " << c.value;
    }
}

TEST(BrevindorKnob, TheFieldsOpeningTextReadBackGivesTheValueBitForBitInEveryFormat)
{
    // Over the whole range of every format, on its steps and between: the text the field opens
    // with, read as typed and applied as a commit applies it, is the very value it opened on.
    juce::Random random(104);
    for (const auto& format : fieldFormats)
    {
        BrevindorKnob knob(3, format.code);
        knob.setRange(format.minimum, format.maximum, format.interval);
        // How the slider snaps, as setRange set it up.
        const juce::NormalisableRange<double> snapped(format.minimum, format.maximum, format.interval);
        int tried = 0;
        for (int i = 0; i <= 400; ++i)
        {
            // Indices 0..200 cover the range in even 0.005 steps. 201..400 draw random proportions
            // between them. That makes 401 values per format, which tried confirms.
            const double proportion = i <= 200 ? i / 200.0 : random.nextDouble();
            knob.setValue(format.minimum + proportion * (format.maximum - format.minimum), juce::dontSendNotification);
            // Read back after setValue because the slider may already have snapped the value onto
            // a step.
            const double value = knob.getValue();
            const auto text = knob.editableValueText();
            const auto typed = BrevindorKnob::valueOfTypedText(format.code, format.minimum, format.maximum, text);
            ASSERT_TRUE(typed.has_value()) << format.name << ": \"" << text << "\"";
            const double committed = snapped.snapToLegalValue(*typed);
            // memcmp compares the doubles bit for bit. A difference in the last bit, or 0.0
            // against -0.0, fails where == would not.
            EXPECT_EQ(std::memcmp(&committed, &value, sizeof value), 0)
                << format.name << ": " << juce::String(value, 17) << " opens as \"" << text << "\", which gives "
                << juce::String(committed, 17);
            ++tried;
        }
        EXPECT_EQ(tried, 401);
    }
}

TEST(BrevindorKnob, ReturnOnAnUntouchedFieldLeavesTheValueAsItWasAndSendsNoChange)
{
    // Formerly the field offered one decimal of the value: 75 % came back as 80 %, 33 % as 30 %.
    for (const auto& format : fieldFormats)
        for (const double proportion : {0.0, 0.33, 0.75, 0.123456789, 1.0})
        {
            const double wanted = format.minimum + proportion * (format.maximum - format.minimum);
            OpenKnob open(format.code, format.minimum, format.maximum, wanted, format.interval);
            const double value = open.knob.getValue();
            ASSERT_NE(open.knob.valueEditor, nullptr);
            open.knob.valueEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            dispatchPendingMessages();
            const double after = open.knob.getValue();
            EXPECT_EQ(std::memcmp(&value, &after, sizeof value), 0) << format.name << " at " << value;
            EXPECT_EQ(open.changes, 0) << format.name << " at " << value;
        }
}

TEST(BrevindorKnob, UnderADecimalCommaLocaleTheValueTheEditorOpensWithCommitsUnchanged)
{
    // A host may make a decimal-comma locale the process's own; the field's texts do not follow it.
    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();

    for (const double value : {0.7, -1.5, 1234.5})
    {
        OpenKnob open(BrevindorKnob::plain, -2000.0, 2000.0, value);
        ASSERT_NE(open.knob.valueEditor, nullptr);
        const auto opened = open.knob.valueEditor->getText();
        // The opening text must read back to exactly the value. Committing it must leave the
        // knob's value equal to it.
        EXPECT_EQ(BrevindorKnob::valueOfTypedText(BrevindorKnob::plain, -2000.0, 2000.0, opened), value)
            << "opened with \"" << opened << "\"";
        open.knob.valueEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        dispatchPendingMessages();

        EXPECT_EQ(open.knob.getValue(), value) << "opened with \"" << opened << "\"";
    }
}

TEST_F(BrevindorKnobInParent, EscapeLeavesTheValueAndRemovesTheEditor)
{
    // Escape discards "0.1": the value and change count stay, and the editor is removed from the
    // parent.
    juce::Component::SafePointer<juce::TextEditor> editor(&openEditor());
    editor->setText("0.1");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    dispatchPendingMessages();

    EXPECT_DOUBLE_EQ(knob.getValue(), 0.7);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(knob.valueEditorOpen);
    EXPECT_EQ(knob.valueEditor, nullptr);
    // After the queue runs, the editor object itself is gone as well as the knob's pointer to it.
    EXPECT_EQ(editor.getComponent(), nullptr);
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

TEST_F(BrevindorKnobInParent, ClosingRemovesTheEditorAtOnceAndDeletesItOnlyThroughTheMessageQueue)
{
    juce::Component::SafePointer<juce::TextEditor> editor(&openEditor());
    editor->setText("30");
    // A committing close applies 30 % at once, so the value reads 0.3 before the queue runs.
    knob.closeValueEditor(true);

    EXPECT_DOUBLE_EQ(knob.getValue(), 0.3);
    EXPECT_NE(editor.getComponent(), nullptr) << "still alive: closing may run inside its own callback";
    // The editor is detached from the parent and its Return, Escape and focus-lost handlers are
    // cleared. The click listener forgets knob and editor, so nothing can call back into the knob
    // while the editor waits for deletion.
    EXPECT_EQ(editor->getParentComponent(), nullptr);
    EXPECT_FALSE(editor->onReturnKey);
    EXPECT_FALSE(editor->onEscapeKey);
    EXPECT_FALSE(editor->onFocusLost);
    EXPECT_EQ(knob.clickListener.knob, nullptr);
    EXPECT_EQ(knob.clickListener.editor, nullptr);

    dispatchPendingMessages();
    EXPECT_EQ(editor.getComponent(), nullptr);
    // One change arrives once the queue runs. A second committing close finds no editor and sends
    // nothing.
    EXPECT_EQ(changes, 1) << "the value change arrives through the queue";

    knob.closeValueEditor(true);
    dispatchPendingMessages();
    EXPECT_EQ(changes, 1) << "a second close does nothing";
}

TEST_F(BrevindorKnobInParent, AFocusLossCommitsOnceEvenWhenReturnFollows)
{
    juce::Component::SafePointer<juce::TextEditor> editor(&openEditor());
    editor->setText("20");
    // The focus loss commits "20". The Return that follows reaches an editor whose handlers are
    // already cleared, so the count stays at one change.
    editor->focusLost(juce::Component::focusChangedByMouseClick);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    dispatchPendingMessages();

    EXPECT_DOUBLE_EQ(knob.getValue(), 0.2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor.getComponent(), nullptr);
}

TEST_F(BrevindorKnobInParent, APressOnAnyOtherComponentCommitsButAPressInsideTheEditorDoesNot)
{
    juce::Component sibling;
    sibling.setBounds(300, 200, 50, 50);
    parent.addAndMakeVisible(sibling);

    for (int round = 0; round < 3; ++round)
    {
        // Each round types 10, 20 and 30 in turn, expecting 0.1, 0.2 and 0.3.
        auto& editor = openEditor();
        editor.setText(juce::String(10 * (round + 1)));

        // A press on the editor leaves it open. A press on the sibling, the knob or the parent,
        // one per round, commits and closes it.
        knob.clickListener.mouseDown(pressOn(editor));
        ASSERT_TRUE(knob.valueEditorOpen) << "a press in the editor keeps it open";

        juce::Component* const targets[] = {&sibling, &knob, &parent};
        knob.clickListener.mouseDown(pressOn(*targets[round]));
        EXPECT_FALSE(knob.valueEditorOpen) << "round " << round;
        dispatchPendingMessages();

        EXPECT_NEAR(knob.getValue(), 0.1 * (round + 1), 1e-9) << "round " << round;
        EXPECT_EQ(changes, round + 1) << "round " << round;
        // The parent holds the knob and the sibling; the editor closed in this round is no longer
        // among them.
        EXPECT_EQ(parent.getNumChildComponents(), 2);
    }
}

TEST(BrevindorKnob, AKnobDestroyedWithItsEditorOpenTakesTheEditorAwayUnchanged)
{
    juce::Component parent;
    juce::Component::SafePointer<juce::TextEditor> editor;
    double valueSeen = -1.0;
    {
        BrevindorKnob knob(3, BrevindorKnob::plain);
        knob.setBounds(0, 0, 80, 80);
        knob.setRange(0.0, 10.0);
        knob.setValue(4.0, juce::dontSendNotification);
        parent.addAndMakeVisible(knob);
        knob.onValueChange = [&] { valueSeen = knob.getValue(); };

        knob.mouseDoubleClick(doubleClickOn(knob));
        editor = knob.valueEditor;
        ASSERT_NE(editor.getComponent(), nullptr);
        editor->setText("9");
        // Return is pressed while the knob lives, then the scope destroys the knob with its editor
        // open.
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); // its message arrives after the knob is gone
    }

    // The editor left the parent with the knob. When the queue runs, the editor is deleted and the
    // knob's change callback never fires, so valueSeen keeps -1.
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    dispatchPendingMessages();
    EXPECT_EQ(editor.getComponent(), nullptr);
    EXPECT_DOUBLE_EQ(valueSeen, -1.0);
}

// ---- Morph marker ------------------------------------------------------------------------

TEST(BrevindorKnob, TheMorphMarkerRepaintsOnlyWhenItChanges)
{
    BrevindorKnob knob(3, BrevindorKnob::plain);
    knob.setBounds(0, 0, 80, 80);
    knob.setRange(-1.0, 1.0);
    // The probe counts each repaint the marker calls cause on this visible, unparented knob.
    auto& probe = attachProbe(knob);
    const juce::Colour violet(0xffa78bfa);

    knob.clearMorphMarker();
    EXPECT_EQ(probe.repaints, 0) << "clearing a marker that is not shown";

    knob.setMorphMarker(0.5, violet);
    EXPECT_EQ(probe.repaints, 1);
    EXPECT_TRUE(knob.hasMorphMarker);

    knob.setMorphMarker(0.5, violet);
    // 1e-17 is below half the spacing of doubles at 0.5, so 0.5 + 1e-17 is exactly 0.5 and counts
    // as the same value.
    knob.setMorphMarker(0.5 + 1e-17, violet);
    EXPECT_EQ(probe.repaints, 1) << "the same value and colour";

    knob.setMorphMarker(-0.25, violet);
    knob.setMorphMarker(-0.25, violet);
    EXPECT_EQ(probe.repaints, 2);

    // A changed colour at the same value repaints. A second clear in a row does not.
    knob.setMorphMarker(-0.25, juce::Colour(0xfff5a623));
    EXPECT_EQ(probe.repaints, 3) << "a new colour";

    knob.clearMorphMarker();
    knob.clearMorphMarker();
    EXPECT_EQ(probe.repaints, 4);
    EXPECT_FALSE(knob.hasMorphMarker);

    // Showing a cleared marker repaints even though value and colour match the last ones set.
    knob.setMorphMarker(-0.25, juce::Colour(0xfff5a623));
    EXPECT_EQ(probe.repaints, 5) << "a hidden marker is shown again even at its old value";
}

// ---- Painting ----------------------------------------------------------------------------

struct BrevindorKnobPainting : ::testing::Test
{
    BrevindorKnob knob{3, BrevindorKnob::plain};

    void SetUp() override
    {
        // Every painting test draws with the same typeface.
        installMonoTypeface();
        knob.setBounds(0, 0, 80, 80);
        knob.setAccentColour(juce::Colour(0xff36d6e7));
        knob.setValueFormatter([](double) { return juce::String(); }); // keeps the centre clear
    }
};

TEST_F(BrevindorKnobPainting, TheDialShowsItsBodyTrackAndValueArcColours)
{
    knob.setRange(0.0, 1.0);
    const auto top = arcPoint(0.0f);

    knob.setValue(1.0, juce::dontSendNotification);
    auto image = snapshotOf(knob);
    // (40, 14) lies on the body inside the arcs. The corner (2, 2) lies outside the dial's circle.
    // The top of the arc shows the accent at full scale and the track over the body at 0.
    EXPECT_EQ(pixelAt(image, {40.0f, 14.0f}).getARGB(), 0xff1e1e28u) << "body";
    EXPECT_EQ(pixelAt(image, top).getARGB(), 0xff36d6e7u) << "value arc at full scale";
    EXPECT_EQ(pixelAt(image, {2.0f, 2.0f}).getAlpha(), 0) << "outside the dial";

    knob.setValue(0.0, juce::dontSendNotification);
    image = snapshotOf(knob);
    EXPECT_TRUE(near(pixelAt(image, top), trackOnBody)) << pixelAt(image, top).toDisplayString(true);
}

struct ArcCase
{
    double minimum;
    double value;
    bool accentLeftOfTop;
    bool accentRightOfTop;
};

TEST_F(BrevindorKnobPainting, TheValueArcGrowsFromZeroOnABipolarRangeAndFromTheStartOtherwise)
{
    // Samples at plus and minus 0.4 rad around twelve o'clock. On -1..1 the arc runs from zero, at
    // the top, toward the value: 0.5 colours only the right, -0.5 only the left. On 0..1 it runs
    // from the start angle, so 0.5 reaches the top from the left and 0.9 passes it.
    const ArcCase cases[] = {
        {-1.0, 0.5, false, true},
        {-1.0, -0.5, true, false},
        {0.0, 0.5, true, false},
        {0.0, 0.9, true, true},
    };
    const juce::Colour accent(0xff36d6e7);

    for (const auto& c : cases)
    {
        knob.setRange(c.minimum, 1.0);
        knob.setValue(c.value, juce::dontSendNotification);
        const auto image = snapshotOf(knob);
        const auto left = pixelAt(image, arcPoint(-0.4f));
        const auto right = pixelAt(image, arcPoint(0.4f));

        EXPECT_EQ(near(left, accent), c.accentLeftOfTop) << c.minimum << "..1 at " << c.value;
        EXPECT_EQ(near(right, accent), c.accentRightOfTop) << c.minimum << "..1 at " << c.value;
        // Wherever the accent is absent, the sample must show the track over the body instead.
        if (!c.accentLeftOfTop)
        {
            EXPECT_TRUE(near(left, trackOnBody));
        }
        if (!c.accentRightOfTop)
        {
            EXPECT_TRUE(near(right, trackOnBody));
        }
    }
}

TEST_F(BrevindorKnobPainting, TheMorphMarkerIsATickInItsColourAtHalfStrength)
{
    knob.setRange(0.0, 1.0);
    knob.setValue(0.0, juce::dontSendNotification);
    const juce::Colour violet(0xffa78bfa);
    const auto top = arcPoint(0.0f);

    // Marker 0.5 on 0..1 sits at twelve o'clock. Its tick is the marker colour at 0.55 alpha over
    // the track, and a transparent marker colour switches the tick to the accent.
    knob.setMorphMarker(0.5, violet);
    auto image = snapshotOf(knob);
    EXPECT_TRUE(near(pixelAt(image, top), trackOnBody.overlaidWith(violet.withAlpha(0.55f))))
        << pixelAt(image, top).toDisplayString(true);

    knob.setMorphMarker(0.5, juce::Colours::transparentBlack);
    image = snapshotOf(knob);
    EXPECT_TRUE(near(pixelAt(image, top), trackOnBody.overlaidWith(juce::Colour(0xff36d6e7).withAlpha(0.55f))))
        << "a marker colour of alpha 0 takes the accent";
}

TEST_F(BrevindorKnobPainting, AKnobWhoseShorterSideIsUnder16PixelsPaintsNothing)
{
    // Sizes the knob, snapshots at scale 1, and reports any pixel with nonzero alpha. 15 x 15 and
    // 200 x 15 have a shorter side of 15 and stay blank, while 16 x 16 paints.
    const auto paintsAnything = [this](int width, int height)
    {
        knob.setSize(width, height);
        const auto image = knob.createComponentSnapshot(knob.getLocalBounds(), true, 1.0f);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return true;
        return false;
    };

    EXPECT_FALSE(paintsAnything(15, 15));
    EXPECT_FALSE(paintsAnything(200, 15));
    EXPECT_TRUE(paintsAnything(16, 16));
}

TEST_F(BrevindorKnobPainting, TheValueTextIsDrawnInTheCentre)
{
    knob.setRange(0.0, 100.0);
    knob.setValue(88.0, juce::dontSendNotification);
    const auto brightPixelsInCentre = [this]
    {
        const auto image = snapshotOf(knob);
        int count = 0;
        // Whole-unit steps sample every fourth image pixel of the centre box, 48 x 24 samples.
        for (int y = 28; y < 52; ++y)
            for (int x = 16; x < 64; ++x)
                if (pixelAt(image, {static_cast<float>(x), static_cast<float>(y)}).getBrightness() > 0.5f)
                    ++count;
        return count;
    };

    EXPECT_EQ(brightPixelsInCentre(), 0);
    // An empty formatter clears the one set in SetUp. The format code then draws "88", with more
    // than 10 bright samples.
    knob.setValueFormatter({});
    EXPECT_GT(brightPixelsInCentre(), 10) << "88 drawn in white";
}

} // namespace
