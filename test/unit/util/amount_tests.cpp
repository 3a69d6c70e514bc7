/*
 * Checks the conversion of amounts to and from decimal text, and fee rates per 1000 bytes. One
 * coin is 100000000 units, so text carries at most eight decimals. Fee arithmetic is in integers
 * and drops fractions, which is where most of the edge cases lie.
 */
#include "util/amount.h"
#include "util/money_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(FormatAmount, KeepsAtLeastTwoDecimals)
{
    const struct {
        CAmount n;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {1, "0.00000001"},
        {10, "0.0000001"},
        {100000000, "1.00"},
        {150000000, "1.50"},
        {123456789, "1.23456789"},
        {123000000, "1.23"},
        {2000000000, "20.00"},
        {-1, "-0.00000001"},
        {-50000000, "-0.50"},
        {MAX_MONEY, "200000000.00"},
        // The magnitude of the smallest value does not fit the signed type; it prints all the same.
        {std::numeric_limits<int64_t>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatAmount(c.n), c.text) << c.n;
}

TEST(ParseAmount, AcceptsUnsignedDecimalsSurroundedByBlanks)
{
    const struct {
        const char* text;
        CAmount n;
    } cases[] = {
        {" 1.5 ", 150000000},
        {"1.", 100000000},
        {".", 0},
        {"", 0},
        {"   ", 0},
        {"0.00000001", 1},
        {"\t12\n", 1200000000},
        {"9999999999.99999999", 999999999999999999},
    };
    for (const auto& c : cases) {
        // A value that no row expects, so a parser that returns true without writing the output is
        // caught, also for the rows that give 0.
        CAmount n = -7;
        EXPECT_TRUE(ParseAmount(c.text, n)) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
        n = -7;
        EXPECT_TRUE(ParseAmountString(c.text, n)) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
    }
}

TEST(ParseAmount, RefusesEverythingElseAndLeavesTheOutputAlone)
{
    // Ten whole-coin digits are accepted above and eleven are refused here. The limit is on digits
    // and not on MAX_MONEY, which the ten-digit row exceeds.
    const char* const cases[] = {
        "0.000000001", // nine decimals
        "-1",          "+1", "1 .5", "1,5", "1.2.3", "1x", "1 2",
        "12345678901", // eleven whole-coin digits
        "1e3",
    };
    for (const char* text : cases) {
        CAmount n = 42;
        EXPECT_FALSE(ParseAmount(text, n)) << text;
        EXPECT_EQ(n, 42) << text;
    }
}

TEST(FeeRate, RateFromFeeAndSize)
{
    // 1000 * 1000 / 250 = 4000. The next line truncates 1000 / 3 to 333, and a size of zero gives
    // rate 0 instead of a division by zero.
    EXPECT_EQ(CFeeRate(1000, 250).GetFeePerK(), 4000);
    EXPECT_EQ(CFeeRate(1, 3).nPiltsPerK, 333);
    EXPECT_EQ(CFeeRate(123456, 0).nPiltsPerK, 0);
    EXPECT_EQ(CFeeRate(-1000, 250).nPiltsPerK, -4000);
}

TEST(FeeRate, FeeForSize)
{
    // The fee is rate * size / 1000, so 999 * 1 / 1000 truncates to 0 and the rate 999 is charged
    // instead. This holds for positive rates only: -1 with size 1 stays 0.
    const struct {
        CAmount rate;
        size_t size;
        CAmount fee;
    } cases[] = {
        {1000, 250, 250}, {1000, 1, 1}, {999, 1, 999}, // a zero product is replaced by the rate
        {0, 0, 0},        {0, 1000000, 0}, {-1000, 250, -250}, {-1, 1, 0}, {1000, 0, 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(CFeeRate(c.rate).GetFee(c.size), c.fee) << c.rate << " " << c.size;
}

TEST(FeeRate, TextAndOrder)
{
    // Rates print with all eight decimals, unlike FormatAmount, which trims trailing zeros down to
    // two.
    EXPECT_EQ(CFeeRate(0).ToString(), "0.00000000 QVX/kB");
    EXPECT_EQ(CFeeRate(10000).ToString(), "0.00010000 QVX/kB");
    EXPECT_EQ(CFeeRate(100000000).ToString(), "1.00000000 QVX/kB");
    EXPECT_LT(CFeeRate(1), CFeeRate(2));
    EXPECT_EQ(CFeeRate(), CFeeRate(0));
    EXPECT_GE(CFeeRate(2), CFeeRate(2));
    EXPECT_TRUE(AmountInRange(0));
    EXPECT_TRUE(AmountInRange(MAX_MONEY));
    EXPECT_FALSE(AmountInRange(MAX_MONEY + 1));
    EXPECT_FALSE(AmountInRange(-1));
}

} // namespace
