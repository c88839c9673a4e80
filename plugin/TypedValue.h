#pragma once
// Values that a person types as text: into a knob's value field, or into a host's own text entry
// for a parameter. Both read a number in the unit the place shows the value in, written with or
// without that unit ("40", "40 %" and "40%" on a knob showing percent; "2000", "2k" and
// "2 kHz" on a frequency), so a text means the same wherever it is typed. A text that is no
// number, or whose unit is not one the place shows, gives no value at all: a typo never moves
// the sound.

#include <juce_core/juce_core.h>

#include <optional>

namespace talvo
{

// The units a typed number may carry.
enum class ValueUnit
{
    none,
    percent,
    hertz,
    milliseconds,
    decibels
};

// A number as a person types it, and the unit written after it.
struct TypedNumber
{
    // Scaled to the unit's base: "2k" and "2 kHz" give 2000, "1.5 s" gives 1500 (ms). Kept
    // wider than a double, so that a value reached through a percentage of a range comes out
    // exact.
    long double number = 0.0L;
    ValueUnit unit = ValueUnit::none;
};

// The number at the start of a text and the unit after it. White space around the number and
// between it and its unit is ignored, and so is the letter case of the unit. The units: "%",
// "Hz", "kHz", "ms", "s" and "dB", and "k" alone for thousands. Either a point or a comma
// separates the decimals: one separator is always the decimal one ("0,5" and "0.5" are both
// 0.5); where the number holds both kinds, the last separator is the decimal one and the others
// group thousands ("1.000,5" and "1,000.5" are both 1000.5). An exponent may follow ("1.5e3").
// Nothing when the text holds no number, or anything after it that is not one of the units
// ("abc", "", "nan", "1.000.000", "12 apples").
std::optional<TypedNumber> readTypedNumber(const juce::String& text);

// What a percentage is of.
enum class PercentScale
{
    none,       // no percentage is a value here
    ofRange,    // the position between the minimum (0 %) and the maximum (100 %)
    towardsEnds // towards the maximum (100 %) from 0, or towards the minimum (-100 %)
};

// How a place reads a typed value.
struct ValueReading
{
    // The unit the value itself is in: a number typed with it is the value.
    ValueUnit unit = ValueUnit::none;
    // What a number typed with "%" means, where the value's own unit is not percent.
    PercentScale percent = PercentScale::none;
    // A number typed without unit is a percentage (the place shows the value as one);
    // otherwise it is in the value's own unit.
    bool bareNumberIsPercent = false;
};

// The value a typed text gives, not yet clamped to the range (minimum and maximum serve the
// percentages); nothing when the text is no number or carries a unit the reading does not take.
std::optional<double> readTypedValue(const juce::String& text, const ValueReading& reading, double minimum,
                                     double maximum);

// Below this a range, or half of a bipolar one, counts as empty: every value on it is 0 %, and
// every percentage is its minimum (of the range) or 0 (towards an empty end).
constexpr double emptyPercentSpan = 1e-9;

// The percentage a value is on a range, as a percentage scale counts it (the inverse of the
// reading of a percentage); the value itself on no scale. Computed in the type given: doubles for
// a knob's text, long doubles for the number a value field opens with, which must read back as
// the very same double.
template <typename Number> Number percentOfValue(PercentScale scale, Number minimum, Number maximum, Number value)
{
    const auto empty = static_cast<Number>(emptyPercentSpan);
    switch (scale)
    {
    case PercentScale::ofRange:
    {
        const Number span = maximum - minimum;
        return span > empty ? (value - minimum) / span * 100 : 0;
    }
    case PercentScale::towardsEnds:
        if (value >= 0 && maximum > empty)
            return value / maximum * 100;
        if (value < 0 && minimum < -empty)
            return value / -minimum * 100;
        return 0;
    case PercentScale::none:
        break;
    }
    return value;
}

} // namespace talvo
