/*
 * Turns text a person typed into a number, in two stages. readTypedNumber scans the leading digits
 * and separators and rebuilds them as a plain point-decimal string. It appends any exponent,
 * parses the result with std::from_chars, and matches the rest of the text against the unit table.
 * readTypedValue then turns that number into a value in the reading's own unit, directly or
 * through a percentage of the range or of one end. Neither function keeps any state.
 */
#include "plugin/TypedValue.h"

#include <charconv>
#include <cmath>
#include <string>

namespace talvo
{
namespace
{

struct UnitWord
{
    const char* word; // lower case
    ValueUnit unit;
    long double factor;
};

// The empty word matches a number with nothing after it; "k" keeps the unit none, so "2k" is read
// like a bare 2000.
const UnitWord unitWords[] = {
    {"", ValueUnit::none, 1.0L},
    {"k", ValueUnit::none, 1000.0L},
    {"%", ValueUnit::percent, 1.0L},
    {"hz", ValueUnit::hertz, 1.0L},
    {"khz", ValueUnit::hertz, 1000.0L},
    {"ms", ValueUnit::milliseconds, 1.0L},
    {"s", ValueUnit::milliseconds, 1000.0L},
    {"db", ValueUnit::decibels, 1.0L},
};

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<TypedNumber> readTypedNumber(const juce::String& typed)
{
    const auto text = typed.trim();
    int end = 0;
    const bool negative = text.startsWithChar('-');
    if (negative || text.startsWithChar('+'))
        ++end;

    // The digits and separators.
    const int start = end;
    // secondSeparator marks where either kind of separator first occurs a second time. For
    // "1.000.000" that is index 5, so the number is cut to "1.000" and ".000" is left over as a
    // unit, which no entry matches.
    int points = 0, commas = 0, secondSeparator = -1;
    for (; end < text.length(); ++end)
    {
        const auto c = text[end];
        if (c == '.' || c == ',')
        {
            int& count = c == '.' ? points : commas;
            if (++count == 2 && secondSeparator < 0)
                secondSeparator = end;
        }
        else if (!isDigit(c))
            break;
    }
    // With one kind of separator only, the number ends at its second one.
    if ((points == 0 || commas == 0) && secondSeparator >= 0)
        end = secondSeparator;
    const auto number = text.substring(start, end);
    if (!number.containsAnyOf("0123456789"))
        return std::nullopt;

    // The last separator is the decimal one; any other groups thousands.
    const int decimal = juce::jmax(number.lastIndexOfChar('.'), number.lastIndexOfChar(','));
    std::string withPoint;
    for (int i = 0; i < number.length(); ++i)
    {
        if (i == decimal)
            withPoint += '.';
        else if (isDigit(number[i]))
            withPoint += static_cast<char>(number[i]);
    }

    // An exponent: "e", an optional sign and at least one digit.
    if (end < text.length() && (text[end] == 'e' || text[end] == 'E'))
    {
        // An "e" with no digits after it is left in place and then fails as a unit, so "2e" gives
        // nothing.
        int exponentEnd = end + 1;
        if (exponentEnd < text.length() && (text[exponentEnd] == '-' || text[exponentEnd] == '+'))
            ++exponentEnd;
        const int exponentDigits = exponentEnd;
        while (exponentEnd < text.length() && isDigit(text[exponentEnd]))
            ++exponentEnd;
        if (exponentEnd > exponentDigits)
        {
            withPoint += text.substring(end, exponentEnd).toStdString();
            end = exponentEnd;
        }
    }

    // std::from_chars reads the same whatever locale the host has set.
    long double magnitude = 0.0L;
    const auto* first = withPoint.data();
    const auto* last = first + withPoint.size();
    const auto read = std::from_chars(first, last, magnitude);
    // Text that from_chars rejects or does not read to its end gives nothing, and so does an
    // exponent beyond long double's range, which from_chars reports as an error. The sign is
    // applied below, since withPoint never holds one.
    if (read.ec != std::errc() || read.ptr != last)
        return std::nullopt;

    const auto unitText = text.substring(end).trim().toLowerCase();
    for (const auto& unit : unitWords)
        if (unitText == unit.word)
            return TypedNumber{(negative ? -magnitude : magnitude) * unit.factor, unit.unit};

    return std::nullopt;
}

std::optional<double> readTypedValue(const juce::String& text, const ValueReading& reading, double minimum,
                                     double maximum)
{
    const auto typed = readTypedNumber(text);
    if (!typed)
        return std::nullopt;

    auto unit = typed->unit;
    if (unit == ValueUnit::none)
        unit = reading.bareNumberIsPercent ? ValueUnit::percent : reading.unit;

    const long double number = typed->number;
    long double value = 0.0L;
    // A number in the reading's own unit is the value as it stands. A percentage on the scale
    // none, or another unit such as "2 kHz" on a time, reaches the last else and gives nothing.
    if (unit == reading.unit)
        value = number;
    else if (unit == ValueUnit::percent && reading.percent == PercentScale::ofRange)
    {
        const long double span = static_cast<long double>(maximum) - minimum;
        // Example: on 20..20000, "50 %" gives 20 + 0.5 x 19980 = 10010. A range no wider than
        // emptyPercentSpan gives its minimum for every percentage.
        value = span > emptyPercentSpan ? minimum + number / 100.0L * span : minimum;
    }
    else if (unit == ValueUnit::percent && reading.percent == PercentScale::towardsEnds)
    {
        // Positive percentages scale the maximum and negative ones the minimum's magnitude: on
        // -1..1, "50 %" gives 0.5 and "-50 %" gives -0.5.
        if (number >= 0.0L)
            value = maximum > emptyPercentSpan ? number / 100.0L * maximum : 0.0L;
        else
            value = minimum < -emptyPercentSpan ? number / 100.0L * -static_cast<long double>(minimum) : 0.0L;
    }
    else
        return std::nullopt;

    const auto result = static_cast<double>(value);
    // Only NaN is refused here; a value outside minimum..maximum is returned as it is.
    if (std::isnan(result))
        return std::nullopt;
    return result;
}

} // namespace talvo
