// The text of the numbers in saved states, presets and snapshots: byte for byte what the
// framework writes under the "C" locale, whatever the process's global C++ locale.

#include <gtest/gtest.h>

#include "plugin/NumberText.h"
#include "tests/support/CommaLocale.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using talvo::numberText;
using talvo::test::ScopedCommaLocale;

// Floats and doubles of every kind the instrument stores: whole numbers, the parameters'
// values as floats, the limits of each form of text, and values no parameter takes.
std::vector<double> numbers()
{
    std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 364.0, -3.0, 20000.0, 999999.0, 1.0e6, -1.0e6, 1.0e7, 12345678901.0,
        1.0e-5, 1.0e-5 * (1 + 1e-15), 0.00001001, 1.0e-4, 1.0e-3, 0.01, 0.1, 0.5, 2.5, 9.999999999999999,
        10.0, 99.99, 100.5, 999.9999, 1000.25, 12345.678901234567, 123456.78901234567, 999999.9999999,
        3802.400146484375, -0.699999988079071, (double)0.4f, (double)0.7f, (double)-12.5f, (double)2054.8f,
        2147483647.0, -2147483648.0, 2147483648.5, 1.0e300, -1.0e-300, std::numeric_limits<double>::denorm_min(),
        (double)std::numeric_limits<float>::max(), (double)std::numeric_limits<float>::min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    };

    // Every float pattern is a value a parameter or a snapshot may hold.
    std::mt19937 random(23);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i)
    {
        const auto pattern = bits(random);
        float value;
        std::memcpy(&value, &pattern, sizeof(value));
        values.push_back(value);
    }

    // Doubles across the magnitudes of each form's decimals, and near whole numbers.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 8);
    for (int i = 0; i < 20000; ++i)
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::nextafter(std::round(unit(random) * 1000.0), 1.0e9));
    return values;
}

TEST(NumberText, IsWhatTheFrameworkWritesUnderTheCLocale)
{
    ASSERT_EQ(std::locale(), std::locale::classic());
    for (const double value : numbers())
        ASSERT_EQ(numberText(value), juce::var(value).toString()) << std::hexfloat << value;
}

TEST(NumberText, KnowsTheFrameworksFormsOfText)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0.0" },           { 364.0, "364.0" },       { -3.0, "-3.0" },
        { 1.0e7, "1.0e7" },       { 0.5, "0.5" },           { 1.0e-6, "1.0e-6" },
        { 12345678901.0, "1.2345678901e10" }, { 1234567.8901234567, "1.234567890123457e6" },
        { 0.00012345678901234567, "0.0001234567890123457" }, { (double)0.4f, "0.4000000059604645" },
        { 3802.400146484375, "3802.400146484375" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numberText(value), juce::String(text)) << value;
}

TEST(NumberText, StaysTheSameUnderAHostWideDecimalCommaLocale)
{
    const auto values = numbers();
    std::vector<juce::String> underC;
    for (const double value : values)
        underC.push_back(numberText(value));

    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();

    // The framework's own text follows the locale: the fault the formatter avoids.
    ASSERT_EQ(juce::var(3802.400146484375).toString(), juce::String("3.802,400146484375"));

    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(numberText(values[i]), underC[i]) << std::hexfloat << values[i];
}

// A tree with every kind of value a saved tree may hold, nested.
juce::ValueTree mixedTree()
{
    juce::ValueTree tree("PARAMETERS");
    tree.setProperty("presetName", "Kick, 3.5", nullptr);
    juce::ValueTree param("PARAM");
    param.setProperty("id", "vcf_cutoff", nullptr);
    param.setProperty("value", 3802.400146484375, nullptr);
    tree.appendChild(param, nullptr);
    juce::ValueTree other("OTHER");
    other.setProperty("count", 12, nullptr);
    other.setProperty("big", (juce::int64)1 << 40, nullptr);
    other.setProperty("on", true, nullptr);
    other.setProperty("small", -1.0e-7, nullptr);
    other.setProperty("blob", juce::var(juce::MemoryBlock("abc", 3)), nullptr);
    other.setProperty("text", "1,5", nullptr);
    juce::ValueTree inner("INNER");
    inner.setProperty("amount", 0.4, nullptr);
    other.appendChild(inner, nullptr);
    tree.appendChild(other, nullptr);
    tree.appendChild(juce::ValueTree("EMPTY"), nullptr);
    return tree;
}

TEST(NumberText, TreesBecomeTheFrameworksXmlUnderAnyLocale)
{
    const auto tree = mixedTree();
    const auto expected = tree.createXml()->toString();
    EXPECT_EQ(talvo::createXml(tree)->toString(), expected);
    EXPECT_EQ(talvo::createXml(juce::ValueTree()), nullptr);

    ScopedCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::missing();
    EXPECT_NE(tree.createXml()->toString(), expected);
    EXPECT_EQ(talvo::createXml(tree)->toString(), expected);
}

} // namespace
