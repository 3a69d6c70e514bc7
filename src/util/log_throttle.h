// A log message that may repeat many times a second (a failing system call in an event loop) is
// let through at most once per interval; what it held back is counted for the next line.
#ifndef ZORVANE_UTIL_LOG_THROTTLE_H
#define ZORVANE_UTIL_LOG_THROTTLE_H

#include <chrono>
#include <cstdint>

class LogThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LogThrottle(Clock::duration intervalIn) : interval(intervalIn) {}

    // Whether the message is to be logged at now. When it is, heldBack is the number of calls
    // refused since the last one let through (0 for the first). Not thread-safe: one owner.
    bool Allow(Clock::time_point now, uint64_t& heldBack);

private:
    const Clock::duration interval;
    bool fLogged = false;
    Clock::time_point lastLogged;
    uint64_t nHeldBack = 0;
};

#endif // ZORVANE_UTIL_LOG_THROTTLE_H
