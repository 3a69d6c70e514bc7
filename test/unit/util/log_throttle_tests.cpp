/*
 * Drives a rate limiter for log messages, and a gate for the lines of one log site, with made-up
 * times instead of waiting. Walk feeds a table of times to one throttle and compares each answer,
 * so the steps of a table build on one another and their order matters. The gate tests count what
 * Admit lets through and capture the log; they write no lines themselves, so captured text comes
 * from the gate.
 */
#include "util/log_throttle.h"

#include "util/log_capture.h"

#include "util/arguments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Step {
    int atMs;
    bool allowed;
    uint64_t heldBack; // reported when allowed
};

void Walk(LogThrottle& throttle, const std::vector<Step>& steps)
{
    const LogThrottle::Clock::time_point start;
    for (const Step& step : steps) {
        // A value no step expects: a throttle that left heldBack untouched on an allowed message
        // would fail even where 0 is due.
        uint64_t heldBack = 12345;
        EXPECT_EQ(throttle.Allow(start + milliseconds(step.atMs), heldBack), step.allowed) << step.atMs;
        if (step.allowed) {
            EXPECT_EQ(heldBack, step.heldBack) << step.atMs;
        }
    }
}

TEST(LogThrottleTest, LetsOneMessageThroughPerIntervalAndCountsTheRest)
{
    // The message at 5000 comes after a gap, opens a new interval and reports the one refused at
    // 1500; 5001 falls inside that interval, 6001 past its end.
    LogThrottle throttle(seconds(1));
    Walk(throttle, {
                       {0, true, 0},     {1, false, 0},   {999, false, 0},  {1000, true, 2},
                       {1500, false, 0}, {5000, true, 1}, {5001, false, 0}, {6001, true, 1},
                   });
}

TEST(LogThrottleTest, AnIntervalLetsItsBudgetThroughFromItsFirstMessage)
{
    // The 1 reported at 500000 is the message refused at 70003: a count waits for the next allowed
    // message, however late.
    LogThrottle throttle(seconds(60), 3);
    Walk(throttle, {
                       // The interval opens at 10 s: three through, the rest held back until 70 s.
                       {10000, true, 0},
                       {10001, true, 0},
                       {40000, true, 0},
                       {40001, false, 0},
                       {69999, false, 0},
                       {70000, true, 2},
                       {70001, true, 0},
                       {70002, true, 0},
                       {70003, false, 0},
                       // A quiet spell longer than the interval: a fresh budget, nothing to report.
                       {500000, true, 1},
                       {500001, true, 0},
                   });
    LogThrottle noBudget(seconds(1), 0); // taken as 1
    Walk(noBudget, {{0, true, 0}, {1, false, 0}, {1000, true, 1}});
}

TEST(PeerLogSiteTest, AFloodIsCutToAFewLinesAMinuteAndCounted)
{
    fDebug = false;
    PeerLogSite site("receive version message", "net");
    const LogThrottle::Clock::time_point start;
    const unsigned int nBudget = PeerLogSite::PEER_LOG_LINES_PER_MINUTE;

    LogCapture log;
    int nWritten = 0;
    for (int i = 0; i < 3000; ++i) {
        // 3000 lines within 50 s, then one a minute after the first.
        if (site.Admit(start + milliseconds(i * 16))) ++nWritten;
    }
    // The flood's last call is at 2999 * 16 = 47984 ms, so all of it shares one interval. The call
    // at 60 s opens the next and logs the count; the one at 61 s adds no line.
    EXPECT_TRUE(site.Admit(start + seconds(60)));
    EXPECT_TRUE(site.Admit(start + seconds(61)));
    const std::string text = log.Finish();

    EXPECT_EQ(nWritten, static_cast<int>(nBudget));
    EXPECT_EQ(text, "receive version message: " + std::to_string(3000 - nBudget) + " similar lines suppressed\n");
}

TEST(PeerLogSiteTest, EveryLineIsWrittenWhenItsCategoryIsLogged)
{
    const char* argv[] = {"zorvaned", "-debug=net"};
    ParseCommandLine(2, argv);
    fDebug = true;
    // The thread fills these through references; they are read only after join().
    int nWritten = 0;
    std::string text;
    // Categories are read per thread: a fresh one sees "-debug=net".
    std::thread([&] {
        PeerLogSite site("Misbehaving", "net");
        // Must come before the capture, or its line would land in text, which has to stay empty.
        LogCategoryEnabled("net"); // logs the categories it turns on
        LogCapture log;
        const LogThrottle::Clock::time_point start;
        for (int i = 0; i < 100; ++i) nWritten += site.Admit(start + milliseconds(i)) ? 1 : 0;
        text = log.Finish();
    }).join();
    fDebug = false;
    WipeArg("-debug");

    EXPECT_EQ(nWritten, 100);
    EXPECT_EQ(text, "");
}

} // namespace
