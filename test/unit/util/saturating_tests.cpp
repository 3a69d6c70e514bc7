/*
 * Checks 64-bit addition and subtraction that stop at the type's limits instead of overflowing. A
 * table covers the edges, then comparisons against exact 128-bit differences show that clamping
 * does not change the outcome of a time test.
 */
#include "util/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();

TEST(SaturatingTest, DifferencesAndSumsAreExactInRangeAndClampedBeyond)
{
    // The edge lies between two neighbouring rows: 0 - MIN is 2^63, one more than MAX, so it
    // clamps, while -1 - MIN is exactly MAX.
    const struct {
        int64_t a;
        int64_t b;
        int64_t nDifference;
        int64_t nSum;
    } cases[] = {
        {5, 3, 2, 8},
        {-5, 3, -8, -2},
        {0, 0, 0, 0},
        {MAX, 0, MAX, MAX},
        {MIN, 0, MIN, MIN},
        {MAX, -1, MAX, MAX - 1},
        {MAX, 1, MAX - 1, MAX},
        {MIN, 1, MIN, MIN + 1},
        {MIN, -1, MIN + 1, MIN},
        {0, MIN, MAX, MIN},
        {-1, MIN, MAX, MIN},
        {1700000000, MIN, MAX, MIN + 1700000000},
        {MIN, 1700000000, MIN, MIN + 1700000000},
        {MAX, MIN, MAX, -1},
        {MIN, MAX, MIN, -1},
        {MAX, MAX, 0, MAX},
        {MIN, MIN, 0, MIN},
        {int64_t{1} << 62, -(int64_t{1} << 62), MAX, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.nDifference, SaturatingSub(c.a, c.b)) << c.a << " - " << c.b;
        EXPECT_EQ(c.nSum, SaturatingAdd(c.a, c.b)) << c.a << " + " << c.b;
    }
    static_assert(SaturatingSub(MIN, 1) == MIN && SaturatingAdd(MAX, 1) == MAX);
}

TEST(SaturatingTest, ComparisonsWithABoundGiveTheUnboundedAnswer)
{
    // An age test "now - t < limit" for the times a peer may send.
    const int64_t nNow = 1700000000;
    for (const int64_t nTime : {MIN, MIN + 1, int64_t{-1}, int64_t{0}, int64_t{1}, nNow - 600, nNow, MAX - 1, MAX}) {
        // The wider type holds the true difference even for MIN. There it exceeds MAX and the
        // clamped value is MAX, still above each limit tried, so both comparisons agree.
        const __int128 nExact = static_cast<__int128>(nNow) - nTime;
        for (const int64_t nLimit : {int64_t{-7200}, int64_t{0}, int64_t{600}, int64_t{7200}}) {
            EXPECT_EQ(nExact < nLimit, SaturatingSub(nNow, nTime) < nLimit) << nTime << " " << nLimit;
            EXPECT_EQ(nExact > nLimit, SaturatingSub(nNow, nTime) > nLimit) << nTime << " " << nLimit;
        }
    }
}

} // namespace
