// Values typed as text: the number and unit a text holds, with either decimal separator, and the
// value it gives where a value is shown in its own unit or as a percentage; text that is no
// number, or carries a unit the place does not show, gives none.

#include <gtest/gtest.h>

#include "plugin/TypedValue.h"
#include "tests/support/CommaLocale.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{

using talvo::PercentScale;
using talvo::readTypedNumber;
using talvo::readTypedValue;
using talvo::ValueReading;
using talvo::ValueUnit;

// The table shows how text is read: "k" multiplies by a thousand with or without "Hz", and seconds
// become milliseconds, so "1.5 s" gives 1500. Where both separators appear, the later one is the
// decimal, so "1.000,5" and "1,000.5" both give 1000.5, while a lone "1,000" is 1.0.
TEST(TypedNumber, ReadsTheNumberAndTheUnitMusiciansType)
{
    const struct
    {
        const char* text;
        // Kept as a long double, but compared in double below with a relative tolerance, since
        // values like 1234567.8 are not exact in binary.
        long double number;
        ValueUnit unit;
    } cases[] = {
        {"40", 40.0L, ValueUnit::none},
        {"40 %", 40.0L, ValueUnit::percent},
        {"40%", 40.0L, ValueUnit::percent},
        {"  -6 dB ", -6.0L, ValueUnit::decibels},
        {"-6dB", -6.0L, ValueUnit::decibels},
        {"+3,5 db", 3.5L, ValueUnit::decibels},
        {"2k", 2000.0L, ValueUnit::none},
        {"2 K", 2000.0L, ValueUnit::none},
        {"2 kHz", 2000.0L, ValueUnit::hertz},
        {"2khz", 2000.0L, ValueUnit::hertz},
        {"1,5 kHz", 1500.0L, ValueUnit::hertz},
        {"440 Hz", 440.0L, ValueUnit::hertz},
        {"250ms", 250.0L, ValueUnit::milliseconds},
        {"250 MS", 250.0L, ValueUnit::milliseconds},
        {"1.5 s", 1500.0L, ValueUnit::milliseconds},
        {"1,5s", 1500.0L, ValueUnit::milliseconds},
        {"0,5", 0.5L, ValueUnit::none},
        {"0.5", 0.5L, ValueUnit::none},
        {",5", 0.5L, ValueUnit::none},
        {"5.", 5.0L, ValueUnit::none},
        {"-1,25", -1.25L, ValueUnit::none},
        {"1,000", 1.0L, ValueUnit::none},
        {"1.000,5", 1000.5L, ValueUnit::none},
        {"1,000.5", 1000.5L, ValueUnit::none},
        {"1.234.567,8", 1234567.8L, ValueUnit::none},
        {"1,5e3", 1500.0L, ValueUnit::none},
        {"2.5E-1 s", 250.0L, ValueUnit::milliseconds},
    };

    for (const auto& c : cases)
    {
        const auto typed = readTypedNumber(c.text);
        // An assert rather than an expect, because the lines below dereference the reading.
        ASSERT_TRUE(typed.has_value()) << "\"" << c.text << "\"";
        // Exact where the decimal is exact in binary; else within the last bit of a long double.
        EXPECT_NEAR(static_cast<double>(typed->number), static_cast<double>(c.number),
                    1e-12 * std::abs(static_cast<double>(c.number)))
            << "\"" << c.text << "\"";
        EXPECT_EQ(typed->unit, c.unit) << "\"" << c.text << "\"";
    }
}

TEST(TypedNumber, TextThatIsNoNumberOrCarriesAnUnknownUnitGivesNone)
{
    // "1e99999" gives none here, while "1e999" is read in a later test. Repeated separators with
    // no decimal after them ("1.000.000", "0,5,5") and units with a prefix they do not take ("5
    // kms", "5 k%") give none as well.
    for (const char* text : {"",   " ",    "abc",   "nan",     "inf",  "-",     "+",     ".",         ",",
                             "-.", "x0,5", "k",     "Hz",      "dB 6", "- 5",   "0,5,5", "1.000.000", "12 apples",
                             "2e", "2e+",  "40 %%", "5 Hz Hz", "1/4",  "5 kms", "5 k%",  "1e99999"})
        EXPECT_FALSE(readTypedNumber(text).has_value()) << "\"" << text << "\"";
}

TEST(TypedNumber, ReadsAlikeUnderADecimalCommaLocale)
{
    // A host may make a decimal-comma locale the process's own; typed numbers do not follow it.
    talvo::test::ScopedCommaLocale comma;
    // Machines without a decimal-comma locale skip this test rather than fail it.
    if (!comma.isActive())
        GTEST_SKIP() << talvo::test::ScopedCommaLocale::missing();

    for (const char* text : {"0.5", "0,5"})
    {
        const auto typed = readTypedNumber(text);
        ASSERT_TRUE(typed.has_value()) << text;
        // Exact equality holds because 0.5 is exact in binary.
        EXPECT_EQ(typed->number, 0.5L) << text;
    }
}

struct ValueCase
{
    const char* text;
    // An empty expected value means the text must give no value at all.
    std::optional<double> expected;
};

void expectValues(const ValueReading& reading, double minimum, double maximum, std::initializer_list<ValueCase> cases)
{
    for (const auto& c : cases)
    {
        const auto value = readTypedValue(c.text, reading, minimum, maximum);
        // Presence is checked first, so the dereference of expected below only runs when both
        // sides hold a value; a failure here ends this helper call only.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
        if (value)
        {
            EXPECT_DOUBLE_EQ(*value, *c.expected) << "\"" << c.text << "\"";
        }
    }
}

TEST(TypedValue, WhereTheValueShowsAsAPercentageOfItsRangeABareNumberIsOne)
{
    // The third field set to true makes a bare number a percentage; the ratio test below sets it
    // to false so that a bare number is the value itself.
    const ValueReading percentOfRange{ValueUnit::none, PercentScale::ofRange, true};
    // Nothing is clamped here: "150" gives 1.5, "-5" gives -0.05, and "2k" is 2000 percent, so
    // 20.0.
    expectValues(percentOfRange, 0.0, 1.0,
                 {{"35", 0.35},
                  {"40 %", 0.4},
                  {"40%", 0.4},
                  {"12,5", 0.125},
                  {"150", 1.5},
                  {"-5", -0.05},
                  {"2k", 20.0},
                  {"1200 Hz", std::nullopt},
                  {"5 ms", std::nullopt},
                  {"abc", std::nullopt}});
    // A percentage p gives minimum + p/100 × (maximum − minimum); for example, "50" on 20..120
    // gives 20 + 0.5 × 100 = 70.
    expectValues(percentOfRange, 20.0, 120.0, {{"0", 20.0}, {"50", 70.0}, {"100 %", 120.0}});
    expectValues(percentOfRange, 5.0, 5.0, {{"50", 5.0}}); // an empty range: every percentage is its minimum
}

TEST(TypedValue, WhereTheValueShowsAsAPercentageTowardsItsEndsTheSignPicksTheEnd)
{
    const ValueReading towardsEnds{ValueUnit::none, PercentScale::towardsEnds, true};
    // A positive percentage scales the maximum and a negative one scales the minimum, both
    // measured from zero.
    expectValues(towardsEnds, -1.0, 1.0,
                 {{"-50", -0.5}, {"+25%", 0.25}, {"0", 0.0}, {"-100 %", -1.0}, {"4 dB", std::nullopt}});
    // On −24..12, "50" gives 0.5 × 12 = 6, and "-50" gives 0.5 × −24 = −12.
    expectValues(towardsEnds, -24.0, 12.0, {{"50", 6.0}, {"-50", -12.0}});
    // With a minimum of 0, every negative percentage gives 0.
    expectValues(towardsEnds, 0.0, 1.0, {{"-50", 0.0}, {"50", 0.5}});
}

TEST(TypedValue, WhereTheValueShowsInItsOwnUnitTheNumberIsTheValueWithOrWithoutTheUnit)
{
    // A bare number is taken in the place's own unit, and "30000" above the maximum passes through
    // unclamped; any other unit, "%" included, gives none.
    expectValues({ValueUnit::hertz}, 20.0, 20000.0,
                 {{"2000", 2000.0},
                  {"2k", 2000.0},
                  {"2 kHz", 2000.0},
                  {"2,5 kHz", 2500.0},
                  {"440Hz", 440.0},
                  {"30000", 30000.0},
                  {"40 %", std::nullopt},
                  {"5 ms", std::nullopt},
                  {"2 dB", std::nullopt}});
    expectValues({ValueUnit::milliseconds}, 2.0, 8000.0,
                 {{"250", 250.0},
                  {"250ms", 250.0},
                  {"1.5 s", 1500.0},
                  {"1,5 s", 1500.0},
                  {"3 dB", std::nullopt},
                  {"50 %", std::nullopt}});
    expectValues({ValueUnit::decibels}, -24.0, 12.0,
                 {{"-6 dB", -6.0}, {"-6", -6.0}, {"+3,5dB", 3.5}, {"-60", -60.0}, {"6 Hz", std::nullopt}});
    // Where the unit is percent, "%" is the place's own unit, so the number is the value
    // unchanged.
    expectValues({ValueUnit::percent}, 0.0, 100.0, {{"40", 40.0}, {"40 %", 40.0}, {"40 Hz", std::nullopt}});
    // This reading takes only bare numbers; both "%" and "dB" give none.
    expectValues({}, -24.0, 24.0, {{"7", 7.0}, {"-2,5", -2.5}, {"7 %", std::nullopt}, {"7 dB", std::nullopt}});
}

TEST(TypedValue, ARatioTakesItsOwnNumberOrAPercentageAsAHostsTextEntryReadsIt)
{
    // A host shows a ratio's own number ("0.20"): a bare number is that; "%" is of its range.
    expectValues({ValueUnit::none, PercentScale::ofRange, false}, 0.0, 1.0,
                 {{"0.35", 0.35}, {"0,35", 0.35}, {"40 %", 0.4}, {"2 kHz", std::nullopt}});
    // A bare "-0.5" is the value itself, while "-40%" scales the minimum, giving −0.4.
    expectValues({ValueUnit::none, PercentScale::towardsEnds, false}, -1.0, 1.0, {{"-0.5", -0.5}, {"-40%", -0.4}});
}

TEST(TypedValue, ANumberTooLargeForADoubleIsInfiniteForThePlaceToClamp)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // "1e999" is beyond a double, so it becomes ±infinity instead of giving no value.
    expectValues({}, 0.0, 1.0, {{"1e999", inf}, {"-1e999", -inf}});
    expectValues({ValueUnit::none, PercentScale::ofRange, true}, 0.0, 1.0, {{"1e999", inf}});
    // On the empty range 1..1 the answer is the minimum, 1.0, not the NaN that infinity times a
    // zero span would give.
    expectValues({ValueUnit::none, PercentScale::ofRange, true}, 1.0, 1.0, {{"1e999", 1.0}});
}

TEST(TypedValue, APercentageReadBackFromItsLongDoubleTextIsTheVeryValue)
{
    // The value field opens with a percentage's decimals; reading them back must give the value
    // it was taken from, bit for bit, for any double on the range.
    const struct
    {
        PercentScale scale;
        double minimum, maximum;
    } ranges[] = {{PercentScale::ofRange, 0.0, 1.0},
                  {PercentScale::ofRange, 0.0, 0.75},
                  {PercentScale::ofRange, -3.0, 7.0},
                  {PercentScale::towardsEnds, -1.0, 1.0},
                  {PercentScale::towardsEnds, -24.0, 12.0}};

    // A fixed seed makes every run draw the same 2000 values for each range.
    juce::Random random(30);
    for (const auto& r : ranges)
        for (int i = 0; i < 2000; ++i)
        {
            // Each value lies in [minimum, maximum), since nextDouble is below one.
            const double value = r.minimum + random.nextDouble() * (r.maximum - r.minimum);
            const auto percent = talvo::percentOfValue<long double>(r.scale, r.minimum, r.maximum, value);
            char buffer[64];
            // With no precision given, to_chars writes the shortest text that reads back to the
            // same long double.
            const auto end = std::to_chars(buffer, buffer + sizeof(buffer), percent).ptr;
            const auto read = readTypedValue(juce::String(buffer, static_cast<size_t>(end - buffer)),
                                             {ValueUnit::none, r.scale, true}, r.minimum, r.maximum);
            ASSERT_TRUE(read.has_value());
            // Exact equality: any rounding lost between the percentage and the value fails here.
            EXPECT_EQ(*read, value) << std::string(buffer, end) << " on " << r.minimum << ".." << r.maximum;
        }
}

} // namespace
