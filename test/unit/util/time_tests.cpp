/*
 * Checks the clock functions under a mock time, how the millisecond sleep treats a pending
 * interruption, and the text forms of dates and durations. The mock time stays set until someone
 * resets it, so the clock test holds a guard that does this at the end. The sleep test runs in a
 * thread of its own, which can be interrupted without touching the test's thread. The formatting
 * tests compare tables of inputs with exact texts.
 */
#include "util/time.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>

namespace {
struct MockTimeGuard {
    // Zero switches back to the real clock, also when an exception leaves the test.
    ~MockTimeGuard() { SetMockTime(0); }
};
} // namespace

TEST(Time, MockTimeMovesOnlyTheMockableClocks)
{
    MockTimeGuard guard;
    // Read before the mock is set, as a lower bound for the clocks that must keep following real
    // time.
    const int64_t realSeconds = GetTimeMicroseconds() / 1000000;
    SetMockTime(1);
    EXPECT_EQ(GetTime(), 1);
    EXPECT_EQ(GetTimeSeconds(), 1);
    EXPECT_EQ(GetLogTimeMicroseconds(), 1000000);
    EXPECT_GE(GetSystemTimeSeconds(), realSeconds);
    EXPECT_GE(GetTimeMilliseconds() / 1000, realSeconds);

    SetMockTime(-42);  // returned as is, without the positivity assertion
    EXPECT_EQ(GetTime(), -42);

    SetMockTime(0);
    EXPECT_GE(GetTime(), realSeconds);
    EXPECT_LE(GetTime() - realSeconds, 60);
    EXPECT_GE(GetLogTimeMicroseconds() / 1000000, realSeconds);
}

TEST(Time, SleepOfZeroIgnoresInterruptionButPositiveSleepThrows)
{
    std::atomic<int> outcome{0};
    boost::thread t([&] {
        while (!boost::this_thread::interruption_requested()) boost::this_thread::yield();
        // A throw from this sleep or the next would miss the try block and end the thread with
        // outcome still 0.
        SleepMilliseconds(0);
        SleepMilliseconds(-5);
        try {
            SleepMilliseconds(1);
            outcome = 1;
        } catch (const boost::thread_interrupted&) {
            outcome = 2;
        }
    });
    t.interrupt();
    t.join();
    EXPECT_EQ(outcome, 2);
}

TEST(Time, FormatDateTime)
{
    struct Case {
        const char* pattern;
        int64_t t;
        const char* text;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", 0, "1970-01-01 00:00:00"},
        {"%Y-%m-%d %H:%M:%S", 1234567890, "2009-02-13 23:31:30"},
        {"%Y-%m-%d %H:%M:%S", 4102444800, "2100-01-01 00:00:00"},
        {"%Y-%m-%d", 1234567890, "2009-02-13"},
        {"%H:%M:%S", 1234567890, "23:31:30"},
        {"%Y-%m-%dT%H:%M:%SZ", 1234567890, "2009-02-13T23:31:30Z"},
        {".%Y-%m-%d-%H-%M", 1234567890, ".2009-02-13-23-31"},
        {"%Y-%m-%d %H:%M:%S", -1, "1969-12-31 23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.t), c.text) << c.t;
}

TEST(Time, FormatDurationDHMS)
{
    // Hours appear from 3600 seconds on and days from 86400: 90061 is 86400 + 3600 + 60 + 1, hence
    // 1d 01h:01m:01s.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00m:00s"},       {59, "00m:59s"},           {3600, "01h:00m:00s"},
        {86399, "23h:59m:59s"}, {86400, "1d 00h:00m:00s"}, {90061, "1d 01h:01m:01s"},
        {1000000, "11d 13h:46m:40s"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(FormatDurationDHMS(d), text) << d;
}
