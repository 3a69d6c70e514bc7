#include "util/log_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using std::chrono::milliseconds;

TEST(LogThrottleTest, LetsOneMessageThroughPerIntervalAndCountsTheRest)
{
    LogThrottle throttle(std::chrono::seconds(1));
    const LogThrottle::Clock::time_point start;
    struct Step {
        int atMs;
        bool allowed;
        uint64_t heldBack; // reported when allowed
    };
    const Step steps[] = {
        {0, true, 0},     {1, false, 0},    {999, false, 0},  {1000, true, 2},
        {1500, false, 0}, {5000, true, 1},  {5001, false, 0}, {6001, true, 1},
    };
    for (const Step& step : steps) {
        uint64_t heldBack = 12345;
        EXPECT_EQ(throttle.Allow(start + milliseconds(step.atMs), heldBack), step.allowed) << step.atMs;
        if (step.allowed) {
            EXPECT_EQ(heldBack, step.heldBack) << step.atMs;
        }
    }
}

} // namespace
