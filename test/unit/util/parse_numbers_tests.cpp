/*
 * Runs tables of texts through the number conversions and compares both the verdict and the value.
 * ParseInt32, ParseInt64, ParseDouble and ParseFixedPoint return whether they accept the whole
 * text and write the number through an optional pointer. StringToInt64, TextToInt64 and
 * StringToInt have no way to refuse: they return the leading number, clamped to the range, or 0.
 * The tests pass no state to each other; the integer and double parsers share one list of texts
 * with stray whitespace or NUL bytes.
 */
#include "util/parse_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using I32 = std::numeric_limits<int32_t>;
using I64 = std::numeric_limits<int64_t>;

// Texts every strict parser refuses before converting anything.
const std::vector<std::string> UNCLEAN_TEXTS = {
    "", " 5", "5 ", "\t5", "5\n", std::string("5\0", 2), std::string("5\0" "1", 3),
};

} // namespace

TEST(ParseInt, AcceptsOnlyWholeDecimalTextsInRange)
{
    // Both expectations are 64 bits wide, so one row serves both parsers and the limits of either
    // fit.
    struct Case {
        std::string text;
        std::optional<int64_t> as32;  // nullopt: refused
        std::optional<int64_t> as64;
    };
    // Rows at the limits differ by one: 2147483647 fits both widths, 2147483648 only the wider
    // one, 9223372036854775808 neither. Leading zeros do not mean octal, so 0012 is 12 and not 10.
    const std::vector<Case> cases = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"+5", 5, 5},
        {"0012", 12, 12},
        {"-17", -17, -17},
        {"2147483647", I32::max(), I32::max()},
        {"-2147483648", I32::min(), I32::min()},
        {"2147483648", std::nullopt, 2147483648LL},
        {"-2147483649", std::nullopt, -2147483649LL},
        {"9223372036854775807", std::nullopt, I64::max()},
        {"-9223372036854775808", std::nullopt, I64::min()},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"-+5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"5a", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"\xd9\xa1", std::nullopt, std::nullopt},  // a non-ASCII digit
    };
    for (const Case& c : cases) {
        // No row expects 99, so a parser that returned true without writing would fail the value
        // check.
        int32_t v32 = 99;
        int64_t v64 = 99;
        EXPECT_EQ(ParseInt32(c.text, &v32), c.as32.has_value()) << c.text;
        EXPECT_EQ(ParseInt64(c.text, &v64), c.as64.has_value()) << c.text;
        // Values are compared for accepted texts only, because a refused text may still have been
        // partly read and written.
        if (c.as32) {
            EXPECT_EQ(v32, *c.as32) << c.text;
        }
        if (c.as64) {
            EXPECT_EQ(v64, *c.as64) << c.text;
        }
        EXPECT_EQ(ParseInt32(c.text), c.as32.has_value()) << c.text;  // the out value is optional
        EXPECT_EQ(ParseInt64(c.text), c.as64.has_value()) << c.text;
    }
    for (const std::string& text : UNCLEAN_TEXTS) {
        int32_t v32 = 99;
        int64_t v64 = 99;
        EXPECT_FALSE(ParseInt32(text, &v32));
        EXPECT_FALSE(ParseInt64(text, &v64));
        EXPECT_EQ(v32, 99);  // refused by the precheck: untouched
        EXPECT_EQ(v64, 99);
    }
}

// Once conversion has begun, a refusal still leaves the leading number or the nearest limit in the
// out value. Callers must go by the returned bool, not by whether the value changed.
TEST(ParseInt, WritesTheValueReadEvenWhenRefusing)
{
    int32_t v32 = 0;
    EXPECT_FALSE(ParseInt32("12abc", &v32));
    EXPECT_EQ(v32, 12);
    EXPECT_FALSE(ParseInt32("99999999999", &v32));
    EXPECT_EQ(v32, I32::max());
    EXPECT_FALSE(ParseInt32("-99999999999", &v32));
    EXPECT_EQ(v32, I32::min());
    int64_t v64 = 0;
    EXPECT_FALSE(ParseInt64("99999999999999999999", &v64));
    EXPECT_EQ(v64, I64::max());
}

// A digit may be missing on one side of the point, as in .5 and 5. with nothing after it.
// Hexadecimal, nan and inf are refused although C's strtod reads them, and so is 1e500, which
// exceeds the range of a double.
TEST(ParseDouble, AcceptsPlainDecimalNumbersOnly)
{
    const std::vector<std::pair<std::string, double>> good = {
        {"0", 0.0}, {"1.5", 1.5}, {"-1e3", -1000.0}, {"+2.5", 2.5}, {".5", 0.5},
        {"5.", 5.0}, {"1E-2", 0.01}, {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& [text, want] : good) {
        double v = -1;
        EXPECT_TRUE(ParseDouble(text, &v)) << text;
        // The comparison is exact: the parser must produce the same double as the compiler does
        // for the literal, 0.01 included.
        EXPECT_EQ(v, want) << text;
        EXPECT_TRUE(ParseDouble(text)) << text;
    }
    const std::vector<std::string> bad = {
        "0x1A", "0X1A", "1e500", "-1e500", "1.2.3", "1e", "abc", "-", "nan", "inf", "1,5", "1 ",
    };
    for (const std::string& text : bad) EXPECT_FALSE(ParseDouble(text)) << text;
    for (const std::string& text : UNCLEAN_TEXTS) EXPECT_FALSE(ParseDouble(text)) << text;
}

// With 8 decimals the result is the number times 10^8, so 123.456 becomes 12345600000. Its
// magnitude must stay below 10^18: 9999999999.99999999 gives eighteen nines, while 1e10 would give
// exactly 10^18 and is refused.
TEST(ParseFixedPoint, ScalesByTheDecimalsWithinBounds)
{
    // The position of these zeros decides the outcome: at the end of a fraction they drop out,
    // before e-100 the exponent cancels them, and without an exponent they raise the scale to 108.
    const std::string many_zeros(100, '0');
    const std::vector<std::pair<std::string, int64_t>> good = {
        {"0", 0},
        {"-0", 0},
        {"0.0", 0},
        {"1", 100000000},
        {"1.00000001", 100000001},
        {"1.000000000", 100000000},  // trailing zeros cost nothing
        {"0.00000001", 1},
        {"-0.00000001", -1},
        {"1e-8", 1},
        {"9999999999.99999999", 999999999999999999},
        {"-9999999999.99999999", -999999999999999999},
        {"-1.5e-1", -15000000},
        {"1E5", 10000000000000},
        {"1e+5", 10000000000000},
        {"1" + many_zeros + "e-100", 100000000},
        {"0.1" + many_zeros, 10000000},
        {"123.456", 12345600000},
    };
    for (const auto& [text, want] : good) {
        int64_t v = -42;
        EXPECT_TRUE(ParseFixedPoint(text, 8, &v)) << text;
        EXPECT_EQ(v, want) << text;
    }
    // The syntax is stricter than in the other parsers and matches JSON numbers: +1, 01, .5 and a
    // bare trailing point are refused. 1e-9 is well formed but needs a ninth decimal.
    const std::vector<std::string> bad = {
        "", "-", "0.000000001", "1e-9", "1e10", "10000000000", "01", "00", "-01", "+1", ".5", "1.",
        "1e", "1e+", "1e-", "1 ", " 1", "1x", "--1", "1.5.5", "1e5e5", "0x10",
        "12345678901234567890e-10",           // mantissa beyond the intermediate bound
        "1e100000000000000000000",            // exponent beyond its bound
        "1" + many_zeros,                     // scale far beyond 17
        std::string("1\0", 2),
    };
    for (const std::string& text : bad) {
        int64_t v = -42;
        EXPECT_FALSE(ParseFixedPoint(text, 8, &v)) << text;
        EXPECT_EQ(v, -42) << text;  // a refusal leaves the out value alone
    }
}

TEST(ParseFixedPoint, OtherDecimalCounts)
{
    int64_t v = 0;
    EXPECT_TRUE(ParseFixedPoint("15", 0, &v));
    EXPECT_EQ(v, 15);
    EXPECT_FALSE(ParseFixedPoint("1.5", 0, &v));  // more precision than 0 decimals allow
    // 10^17 has eighteen digits and fits; one more decimal makes 10^18, the first magnitude out of
    // bounds.
    EXPECT_TRUE(ParseFixedPoint("1", 17, &v));
    EXPECT_EQ(v, 100000000000000000);
    EXPECT_FALSE(ParseFixedPoint("1", 18, &v));    // scale 18
    EXPECT_TRUE(ParseFixedPoint("999999999999999999", 0, &v));
    EXPECT_EQ(v, 999999999999999999);
    EXPECT_FALSE(ParseFixedPoint("1000000000000000000", 0, &v));
    EXPECT_TRUE(ParseFixedPoint("1", 8, nullptr));
}

// Leading whitespace and one sign are skipped, then digits are taken up to the first other
// character. No digit there gives 0, so the result cannot tell a real 0 from unreadable text.
TEST(TextToInt64, ReadsTheLeadingNumberAndSaturates)
{
    const std::string nines(20, '9');
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"  12abc", 12},
        {"abc", 0},
        {"", 0},
        {nines, I64::max()},
        {"-" + nines, I64::min()},
        {"9223372036854775807", I64::max()},
        {"9223372036854775808", I64::max()},
        {"-9223372036854775808", I64::min()},
        {"-9223372036854775809", I64::min()},
        {"+7", 7},
        {"\t\n\v\f\r -3x", -3},
        {"- 5", 0},
        {"+", 0},
        {"0x10", 0},
        {"007", 7},
        {std::string("1\0" "2", 3), 1},
    };
    for (const auto& [text, want] : cases) {
        // The std::string holds all three bytes of the last row, while the C string ends at the
        // NUL; both readings must stop after the 1.
        EXPECT_EQ(StringToInt64(text), want) << text;
        EXPECT_EQ(TextToInt64(text.c_str()), want) << text;
    }
}

TEST(StringToInt, SaturatesToTheRangeOfInt)
{
    EXPECT_EQ(StringToInt(" 42 "), 42);
    EXPECT_EQ(StringToInt("-2147483648"), I32::min());
    EXPECT_EQ(StringToInt("2147483647"), I32::max());
    // Clamped, not cut down: keeping the low 32 bits of 2147483648 would give a negative number.
    EXPECT_EQ(StringToInt("2147483648"), I32::max());
    EXPECT_EQ(StringToInt("-2147483649"), I32::min());
    EXPECT_EQ(StringToInt("x1"), 0);
}

TEST(IntToString, PrintsPlainDecimal)
{
    EXPECT_EQ(Int64ToString(0), "0");
    EXPECT_EQ(Int64ToString(-1), "-1");
    EXPECT_EQ(Int64ToString(I64::max()), "9223372036854775807");
    // The minimum has no positive counterpart in int64_t, so negating it before printing would
    // overflow.
    EXPECT_EQ(Int64ToString(I64::min()), "-9223372036854775808");
    EXPECT_EQ(IntToString(I32::min()), "-2147483648");
    EXPECT_EQ(IntToString(1234567), "1234567");
}
