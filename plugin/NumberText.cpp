#include "plugin/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace talvo
{
namespace
{

// Shortens a number text as the framework does: the decimals lose their trailing zeros but keep
// at least one digit ("2.50" gives "2.5", "2.00" gives "2.0"); an exponent loses its '+' and its
// leading zeros, and goes whole when it is zero ("1.500e+06" gives "1.5e6", "2.5e-07" gives
// "2.5e-7", "1.000e+00" gives "1.0"). Text without a decimal point ("inf", "nan") stays.
juce::String shortened(const char* start, const char* end)
{
    const std::string_view text(start, static_cast<std::size_t>(end - start));
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return juce::String(start, text.size());

    const auto e = text.find_first_of("eE", point);
    auto mantissa = text.substr(0, e);
    while (mantissa.size() > point + 2 && mantissa.back() == '0')
        mantissa.remove_suffix(1);

    std::string result(mantissa);
    if (e != std::string_view::npos)
    {
        auto exponent = text.substr(e + 1);
        const bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        while (!exponent.empty() && exponent.front() == '0')
            exponent.remove_prefix(1);
        if (!exponent.empty())
        {
            result += text[e];
            if (negative)
                result += '-';
            result += exponent;
        }
    }
    return juce::String(result.data(), result.size());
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
