#include "ui/kit/BrevindorKnob.h"

#include "ui/kit/BrevindorTheme.h"
#include "ui/kit/FallbackTextInput.h"
#include "ui/kit/JuceCompat.h"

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
    // Below this a range or a half range counts as empty.
    constexpr double emptySpan = 1e-9;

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
    {
        const double span = maximum - minimum;
        const double proportion = span > emptySpan ? (value - minimum) / span * 100.0 : 0.0;
        return nearestIntegerText(proportion) + "%";
    }

    case bipolarPercent:
    {
        double proportion = 0.0;
        if (value >= 0.0 && maximum > emptySpan)
            proportion = value / maximum * 100.0;
        else if (value < 0.0 && minimum < -emptySpan)
            proportion = value / std::abs(minimum) * 100.0;

        const auto rounded = std::llround(proportion);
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

    // The value itself, not the formatted text: a 0..1 knob showing 70% offers 0.7.
    editor->setText(formatValue(plain, 0.0, 0.0, getValue()), false);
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

double BrevindorKnob::valueOfTypedText(const juce::String& typed)
{
    const auto text = typed.trimStart();
    const int signLength = text.startsWithChar('+') || text.startsWithChar('-') ? 1 : 0;
    const int numberEnd = signLength + text.substring(signLength).initialSectionContainingOnly("0123456789.,").length();
    const auto number = text.substring(0, numberEnd);

    const int lastPoint = number.lastIndexOfChar('.');
    const int lastComma = number.lastIndexOfChar(',');
    juce::String withPoint;
    if (lastPoint >= 0 && lastComma >= 0)
    {
        const int decimal = juce::jmax(lastPoint, lastComma);
        withPoint = number.substring(0, decimal).removeCharacters(".,") + "." + number.substring(decimal + 1);
    }
    else
    {
        withPoint = number.replaceFirstOccurrenceOf(",", ".");
    }

    // The framework reads the number with a point, stopping at anything else.
    const double value = (withPoint + text.substring(numberEnd)).getDoubleValue();
    return std::isnan(value) ? 0.0 : value;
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

    if (commit)
    {
        const double typed = valueOfTypedText(editor->getText());
        const double minimum = getMinimum();
        const double maximum = getMaximum();
        setValue(typed < minimum ? minimum : juce::jmin(maximum, typed), juce::sendNotificationAsync);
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
