#include "plugin/NumberText.h"

#include <charconv>
#include <cmath>

namespace talvo
{
namespace
{

// The framework's shortening of its number text: trailing zeros of the decimals go, but one
// decimal stays ("2.50" gives "2.5", "2.00" gives "2.0"); in scientific form the decimals'
// zeros, then the exponent's '+' and leading zeros go, and a zero exponent goes whole
// ("1.500e+06" gives "1.5e6", "1.000e+00" gives "1.0"). Written after the framework's own
// routine, position for position, so that every text it shortens comes out the same.
juce::String shortened(const char* start, const char* end)
{
    auto trimStart = end;
    auto trimEnd = trimStart;
    auto exponentTrimStart = end;
    auto exponentTrimEnd = exponentTrimStart;
    char currentChar = 0;

    for (auto c = end - 1; c > start; --c)
    {
        currentChar = *c;

        if (currentChar == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (currentChar == '.')
        {
            if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                ++trimStart;
            break;
        }
        else if (currentChar == 'e' || currentChar == 'E')
        {
            auto next = c + 1;
            if (next != end)
            {
                if (*next == '-')
                    ++next;
                exponentTrimStart = next;
                if (next != end && *next == '+')
                    ++next;
                exponentTrimEnd = next;
            }

            while (next != end && *next++ == '0')
                exponentTrimEnd = next;

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    const auto text = [](const char* from, const char* to) { return juce::String(from, (size_t)(to - from)); };

    if ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd)
    {
        if (trimStart == trimEnd)
            return text(start, exponentTrimStart) + text(exponentTrimEnd, end);
        if (exponentTrimStart == exponentTrimEnd)
            return text(start, trimStart) + text(trimEnd, end);
        if (trimEnd == exponentTrimStart)
            return text(start, trimStart) + text(exponentTrimEnd, end);
        return text(start, trimStart) + text(trimEnd, exponentTrimStart) + text(exponentTrimEnd, end);
    }
    return text(start, end);
}

// Decimals that give a number of at least 1e-5 and below 1e6 its 16 significant digits.
int decimalsFor(double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-1) return 16;
        if (magnitude >= 1.0e-2) return 17;
        if (magnitude >= 1.0e-3) return 18;
        if (magnitude >= 1.0e-4) return 19;
        return 20;
    }
    if (magnitude < 1.0e1) return 15;
    if (magnitude < 1.0e2) return 14;
    if (magnitude < 1.0e3) return 13;
    if (magnitude < 1.0e4) return 12;
    if (magnitude < 1.0e5) return 11;
    return 10;
}

} // namespace

juce::String numberText(double value)
{
    // The longest text: a sign, six digits, the point and 20 decimals.
    char buffer[64];
    const auto write = [&buffer](double number, std::chars_format format, int precision)
    {
        return std::to_chars(buffer, buffer + sizeof(buffer), number, format, precision).ptr;
    };

    const double magnitude = std::abs(value);
    if (!std::isfinite(value) || magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortened(buffer, write(value, std::chars_format::scientific, 15));

    // Below 1e6, so a whole number fits an int.
    if (static_cast<double>(static_cast<int>(value)) == value)
        return juce::String(buffer, (size_t)(write(value, std::chars_format::fixed, 1) - buffer));

    return shortened(buffer, write(value, std::chars_format::fixed, decimalsFor(magnitude)));
}

juce::String valueText(const juce::var& value)
{
    return value.isDouble() ? numberText(static_cast<double>(value)) : value.toString();
}

std::unique_ptr<juce::XmlElement> createXml(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return {};

    auto element = std::make_unique<juce::XmlElement>(tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree.getProperty(name);
        if (const auto* data = value.getBinaryData())
            element->setAttribute("base64:" + name.toString(), data->toBase64Encoding());
        else
            element->setAttribute(name, valueText(value));
    }

    // Prepending from the last child keeps each addition short, as the framework does.
    for (int i = tree.getNumChildren(); --i >= 0;)
        element->prependChildElement(createXml(tree.getChild(i)).release());
    return element;
}

} // namespace talvo
