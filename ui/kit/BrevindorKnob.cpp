#include "ui/kit/BrevindorKnob.h"

#include "plugin/TypedValue.h"
#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/FallbackTextInput.h"
#include "ui/kit/JuceCompat.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace
{

const juce::Colour bodyColour{0xff1e1e28};
const juce::Colour trackColour{0xff28283a};
const juce::Colour editorOutlineColour{0xff3a3a50};

// 5/4 pi to 11/4 pi: 270 degrees clockwise from lower left to lower right.
constexpr float rotaryStartAngle = 3.926991f;
constexpr float rotaryEndAngle = 8.63938f;

// The inline editor is never narrower than this, so a short value fits on a small knob.
constexpr int minimumEditorWidth = 54;
constexpr int editorHeight = 20;

const char* const rateNames[] = {"1/1", "1/2", "1/4D", "1/4", "1/8D", "1/8", "1/8T", "1/16", "1/16T"};

// The nearest integer, halves away from zero, as decimal text.
juce::String nearestIntegerText(double value)
{
    return juce::String(static_cast<juce::int64>(std::llround(value)));
}

// The knob's own texts use the embedded mono typeface; without one they use the framework's
// default typeface rather than the theme's system-family fallback.
juce::Font knobTextFont(float height)
{
    if (BrevindorTheme::monoTypeface() != nullptr)
        return BrevindorTheme::monoFont(height);

    return juce::Font(juce::FontOptions(juce::jmax(height, 10.0f)));
}

juce::Point<float> pointAt(float cx, float cy, float radius, float angle)
{
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}

// How a text typed into the value editor is read: in the unit the format code shows.
talvo::ValueReading readingOf(int formatCode)
{
    using talvo::PercentScale;
    using talvo::ValueUnit;

    switch (formatCode)
    {
    case BrevindorKnob::milliseconds:
        return {ValueUnit::milliseconds};
    case BrevindorKnob::percent:
        return {ValueUnit::percent};
    case BrevindorKnob::decibels:
        return {ValueUnit::decibels};
    case BrevindorKnob::hertz:
        return {ValueUnit::hertz};
    case BrevindorKnob::percentOfRange:
        return {ValueUnit::none, PercentScale::ofRange, true};
    case BrevindorKnob::bipolarPercent:
        return {ValueUnit::none, PercentScale::towardsEnds, true};
    default:
        return {};
    }
}

// A number with a fixed count of decimals, written the same under every locale.
juce::String fixedText(long double number, int decimals)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? juce::String(buffer, static_cast<size_t>(written.ptr - buffer)) : juce::String();
}

// The shortest text that reads back as the number, written the same under every locale.
juce::String shortestText(long double number)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), number);
    return written.ec == std::errc() ? juce::String(buffer, static_cast<size_t>(written.ptr - buffer)) : juce::String();
}

} // namespace

void BrevindorKnob::GlobalClickListener::mouseDown(const juce::MouseEvent& event)
{
    if (knob == nullptr || editor == nullptr)
        return;

    const auto* target = event.eventComponent;
    if (target == editor || editor->isParentOf(target))
        return;

    knob->closeValueEditor(true);
}

BrevindorKnob::BrevindorKnob(int styleIndex, int valueFormatCode) : style(styleIndex), formatCode(valueFormatCode)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters(rotaryStartAngle, rotaryEndAngle, true);
}

BrevindorKnob::~BrevindorKnob()
{
    // An editor still open leaves with its knob: the typed text is dropped, and the editor is
    // taken out of the parent and deleted through the message queue like any other.
    closeValueEditor(false);
}

void BrevindorKnob::setAccentColour(juce::Colour colour)
{
    customColour = colour;
    repaint();
}

void BrevindorKnob::setValueFormatter(std::function<juce::String(double)> formatter)
{
    valueFormatter = std::move(formatter);
    repaint();
}

void BrevindorKnob::setMorphMarker(double value, juce::Colour colour)
{
    if (hasMorphMarker && juce::approximatelyEqual(morphMarkerValue, value) && morphMarkerColour == colour)
        return;

    morphMarkerValue = value;
    morphMarkerColour = colour;
    hasMorphMarker = true;
    repaint();
}

void BrevindorKnob::clearMorphMarker()
{
    if (!hasMorphMarker)
        return;

    hasMorphMarker = false;
    repaint();
}

juce::Colour BrevindorKnob::accentColour() const
{
    return customColour.getAlpha() != 0 ? customColour : styleColour(style);
}

juce::Colour BrevindorKnob::styleColour(int styleIndex)
{
    // Style 0's lime is 0xffc5f536, a shade apart from the palette's lime.
    static const juce::Colour colours[] = {juce::Colour(0xffc5f536), juce::Colour(0xfff5a623), juce::Colour(0xff36d6e7),
                                           juce::Colour(0xff94a3b8), juce::Colour(0xffa78bfa), juce::Colour(0xff2dd4bf),
                                           juce::Colour(0xff4a6070)};

    if (styleIndex < 0 || styleIndex >= static_cast<int>(std::size(colours)))
        return colours[0];

    return colours[styleIndex];
}

juce::String BrevindorKnob::currentValueText() const
{
    const double value = getValue();

    if (valueFormatter)
        return valueFormatter(value);

    return formatValue(formatCode, getMinimum(), getMaximum(), value);
}

juce::String BrevindorKnob::formatValue(int valueFormatCode, double minimum, double maximum, double value)
{
    switch (valueFormatCode)
    {
    case plain:
        if (std::abs(value - static_cast<double>(std::llround(value))) < 0.05)
            return nearestIntegerText(value);
        return juce::String(value, 1);

    case milliseconds:
        return nearestIntegerText(value) + " ms";

    case percent:
        return nearestIntegerText(value) + " %";

    case decibels:
        return (value > 0.0 ? "+" : "") + juce::String(value, 1) + " dB";

    case hertz:
        if (value >= 10.0)
            return nearestIntegerText(value) + " Hz";
        return juce::String(value, 2) + " Hz";

    case twoDecimals:
        return juce::String(value, 2);

    case rateName:
    {
        // Clamped before the conversion, so no value (NaN included) leaves the table.
        const double rounded = std::round(value);
        const int last = static_cast<int>(std::size(rateNames)) - 1;
        const int index = rounded >= static_cast<double>(last) ? last : (rounded > 0.0 ? static_cast<int>(rounded) : 0);
        return rateNames[index];
    }

    case percentOfRange:
        return nearestIntegerText(talvo::percentOfValue(talvo::PercentScale::ofRange, minimum, maximum, value)) + "%";

    case bipolarPercent:
    {
        const auto rounded =
            std::llround(talvo::percentOfValue(talvo::PercentScale::towardsEnds, minimum, maximum, value));
        return (rounded > 0 ? "+" : "") + juce::String(static_cast<juce::int64>(rounded)) + "%";
    }

    default:
        return juce::String(value, 1);
    }
}

float BrevindorKnob::angleOfValue(double value)
{
    const auto rotary = getRotaryParameters();
    const double proportion = valueToProportionOfLength(juce::jlimit(getMinimum(), getMaximum(), value));
    return rotary.startAngleRadians +
           static_cast<float>(proportion) * (rotary.endAngleRadians - rotary.startAngleRadians);
}

void BrevindorKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    auto* parent = getParentComponent();
    if (valueEditorOpen || !isEnabled() || parent == nullptr)
        return;

    valueEditorOpen = true;
    auto* editor = new juce::TextEditor(juce::String(), 0);
    valueEditor = editor;

    // The text editor styles text as it is inserted, so its font and colours are set first.
    editor->setFont(knobTextFont(12.0f));
    editor->setInputFilter(new BrevindorTheme::FallbackTextInput(), true);
    editor->setJustification(juce::Justification::centred);
    editor->setColour(juce::TextEditor::backgroundColourId, bodyColour);
    editor->setColour(juce::TextEditor::textColourId, juce::Colours::white.withAlpha(0.9f));
    editor->setColour(juce::TextEditor::outlineColourId, editorOutlineColour);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, accentColour());
    editor->setColour(juce::TextEditor::highlightColourId, editorOutlineColour);

    // The number the knob shows, in its unit: a 0..1 knob showing 70% offers 70.
    editor->setText(editableValueText(), false);
    editor->selectAll();

    const auto knobBounds = getBounds();
    const int width = juce::jmax(knobBounds.getWidth(), minimumEditorWidth);
    editor->setBounds(knobBounds.getX() + knobBounds.getWidth() / 2 - width / 2,
                      knobBounds.getY() + knobBounds.getHeight() / 2 - editorHeight / 2, width, editorHeight);

    parent->addAndMakeVisible(editor);
    // Only a component on the screen can take the focus.
    if (editor->isShowing())
        editor->grabKeyboardFocus();

    clickListener.knob = this;
    clickListener.editor = editor;
    juce::Desktop::getInstance().addGlobalMouseListener(&clickListener);

    // The editor outlives the knob until its posted deletion runs, so its callbacks find the
    // knob through a safe pointer.
    const juce::Component::SafePointer<BrevindorKnob> safeKnob(this);
    const auto closer = [safeKnob](bool commit)
    {
        return [safeKnob, commit]
        {
            if (auto* knob = safeKnob.getComponent())
                knob->closeValueEditor(commit);
        };
    };
    editor->onReturnKey = closer(true);
    editor->onEscapeKey = closer(false);
    editor->onFocusLost = closer(true);
}

std::optional<double> BrevindorKnob::valueOfTypedText(int valueFormatCode, double minimum, double maximum,
                                                      const juce::String& text)
{
    if (valueFormatCode == rateName)
        for (int index = 0; index < static_cast<int>(std::size(rateNames)); ++index)
            if (text.trim().equalsIgnoreCase(rateNames[index]))
                return static_cast<double>(index);

    return talvo::readTypedValue(text, readingOf(valueFormatCode), minimum, maximum);
}

juce::String BrevindorKnob::editableValueText() const
{
    const double value = getValue();
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    const double step = getInterval();

    // Committed, the slider snaps the text's value to its step: a value within a quarter step
    // (well inside the half step that snaps to the same one) comes back as this very value.
    // Without a step it must be this very value. A text is not taken for the clamping either:
    // "0" would give back the 0.5 at the bottom of a range, but the knob shows no 0.
    const auto givesValue = [&](const juce::String& text)
    {
        const auto typed = valueOfTypedText(formatCode, minimum, maximum, text);
        if (!typed)
            return false;
        if (step > 0.0)
            return std::abs(*typed - value) <= step / 4.0;
        return *typed == value && std::signbit(*typed) == std::signbit(value);
    };

    if (formatCode == rateName)
    {
        const auto name = formatValue(rateName, minimum, maximum, value);
        if (givesValue(name))
            return name;
    }

    // The percentage in long doubles, so that its decimals lead back to this very double.
    const auto reading = readingOf(formatCode);
    long double shown = value;
    if (reading.bareNumberIsPercent)
        shown = talvo::percentOfValue<long double>(reading.percent, minimum, maximum, value);
    if (shown == 0.0L)
        shown = 0.0L; // no "-0"

    // Decimals enough for 17 significant digits down to a thousandth; beyond that, and for
    // numbers too long for fixed notation, the shortest text of the number.
    constexpr int mostDecimals = 20;
    constexpr long double longestFixed = 1.0e15L;
    if (std::abs(shown) < longestFixed)
        for (int decimals = 0; decimals <= mostDecimals; ++decimals)
        {
            const auto text = fixedText(shown, decimals);
            if (givesValue(text))
                return text;
        }

    return shortestText(shown);
}

double BrevindorKnob::clampedToRange(double value) const
{
    const double minimum = getMinimum();
    return value < minimum ? minimum : juce::jmin(getMaximum(), value);
}

void BrevindorKnob::closeValueEditor(bool commit)
{
    if (!valueEditorOpen)
        return;

    valueEditorOpen = false;
    juce::Desktop::getInstance().removeGlobalMouseListener(&clickListener);

    auto* editor = valueEditor;
    clickListener.knob = nullptr;
    clickListener.editor = nullptr;
    valueEditor = nullptr;

    if (editor == nullptr)
        return;

    // The focus change caused by the removal below must not call back.
    editor->onReturnKey = nullptr;
    editor->onEscapeKey = nullptr;
    editor->onFocusLost = nullptr;

    // Text that is no number, and an untouched field (even where no text gives back the value
    // exactly), leave the value as it is.
    if (commit)
    {
        const auto text = editor->getText();
        if (text != editableValueText())
            if (const auto typed = valueOfTypedText(formatCode, getMinimum(), getMaximum(), text))
                setValue(clampedToRange(*typed), juce::sendNotificationAsync);
    }

    // The editor gives up the focus while it still has its parent, so the components around it
    // learn that none of theirs has the focus any more (removed first, it would leave them
    // believing it still had).
    if (editor->hasKeyboardFocus(true))
        editor->giveAwayKeyboardFocus();
    if (auto* parent = editor->getParentComponent())
        parent->removeChildComponent(editor);

    // Closing may run inside one of the editor's own callbacks: it is deleted later.
    juce::MessageManager::callAsync([editor] { delete editor; });
}

void BrevindorKnob::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    const float r = juce::jmin(width, height) / 2.0f - 3.0f;
    if (r < 5.0f)
        return;

    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    const juce::Rectangle<float> body(cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour(bodyColour);
    g.fillEllipse(body);
    g.setColour(trackColour.withMultipliedAlpha(0.95f));
    g.drawEllipse(body, 1.0f);

    const float thickness = juce::jlimit(1.5f, 2.5f, 0.11f * r);
    const float arcRadius = juce::jmax(r - 3.5f - thickness / 2.0f, 4.0f);
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto strokeArc = [&](float from, float to)
    {
        juce::Path arc;
        arc.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
        g.strokePath(arc, stroke);
    };

    const auto rotary = getRotaryParameters();
    g.setColour(trackColour.withMultipliedAlpha(0.9f));
    strokeArc(rotary.startAngleRadians, rotary.endAngleRadians);

    // A range reaching below zero is bipolar: its arc grows from zero in either direction.
    const float origin = getMinimum() < 0.0 ? angleOfValue(0.0) : rotary.startAngleRadians;
    const float valueAngle = angleOfValue(getValue());
    const auto accent = accentColour();
    g.setColour(accent);
    strokeArc(juce::jmin(origin, valueAngle), juce::jmax(origin, valueAngle));

    const float thumbSize = juce::jlimit(3.0f, 5.0f, 2.2f * thickness);
    g.fillEllipse(juce::Rectangle<float>(thumbSize, thumbSize).withCentre(pointAt(cx, cy, arcRadius, valueAngle)));

    if (hasMorphMarker)
    {
        const float markerAngle = angleOfValue(morphMarkerValue);
        const auto markerColour = morphMarkerColour.getAlpha() != 0 ? morphMarkerColour : accent;
        g.setColour(markerColour.withAlpha(0.55f));
        g.drawLine({pointAt(cx, cy, arcRadius - 1.1f * thickness, markerAngle),
                    pointAt(cx, cy, arcRadius + 1.1f * thickness, markerAngle)},
                   juce::jmax(0.6f * thickness, 1.0f));
    }

    const float textHeight = 0.62f * r < 10.0f ? 10.0f : juce::jmin(valueFontHeight, 0.62f * r);
    g.setFont(knobTextFont(textHeight));
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    const auto boxWidth = static_cast<int>(1.75f * r);
    const auto boxHeight = static_cast<int>(0.95f * r);
    BrevindorTheme::drawFittedText(g, currentValueText(),
                                   {static_cast<int>(cx - static_cast<float>(boxWidth) / 2.0f),
                                    static_cast<int>(cy - static_cast<float>(boxHeight) / 2.0f), boxWidth, boxHeight},
                                   juce::Justification::centred, 1, 0.6f);
}
