/*
 * Checks that network-adjusted time equals the current time, mocked or real, plus a settable
 * offset.
 */
#include "util/adjusted_time.h"

#include "util/time.h"

#include <gtest/gtest.h>

namespace {
// Mock time and offset outlive a test, so the destructor resets both, even when the test returns
// early.
struct ClockGuard {
    ~ClockGuard()
    {
        SetMockTime(0);
        SetNetworkTimeOffset(0);
    }
};
} // namespace

TEST(AdjustedTime, FollowsTheMockTimePlusTheOffset)
{
    ClockGuard guard;
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    SetMockTime(1500000000);
    EXPECT_EQ(GetNetworkAdjustedTime(), 1500000000);
    SetNetworkTimeOffset(-4199);
    EXPECT_EQ(GetNetworkTimeOffset(), -4199);
    EXPECT_EQ(GetNetworkAdjustedTime(), 1500000000 - 4199);
    SetMockTime(1500000100);
    EXPECT_EQ(GetNetworkAdjustedTime(), 1500000100 - 4199);
}

TEST(AdjustedTime, RealClockWhenNotMocked)
{
    ClockGuard guard;
    SetNetworkTimeOffset(60);
    const int64_t before = GetTime();
    const int64_t adjusted = GetNetworkAdjustedTime();
    // Clock readings on both sides bound the result, so a second ticking over does no harm.
    EXPECT_GE(adjusted, before + 60);
    EXPECT_LE(adjusted, GetTime() + 60);
}
