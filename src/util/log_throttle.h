// A log message that may repeat many times a second (a failing system call in an event loop, a
// line any remote peer can cause) is let through at most a few times per interval; what it held
// back is counted for the next line.
#ifndef ZORVANE_UTIL_LOG_THROTTLE_H
#define ZORVANE_UTIL_LOG_THROTTLE_H

#include "util/log.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class LogThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    // An interval opens with the first message let through in it; at most nPerIntervalIn
    // messages (at least 1) pass before it ends.
    explicit LogThrottle(Clock::duration intervalIn, unsigned int nPerIntervalIn = 1)
        : interval(intervalIn), nPerInterval(nPerIntervalIn > 0 ? nPerIntervalIn : 1)
    {
    }

    // Whether the message is to be logged at now. When it is, heldBack is the number of calls
    // refused since the last one let through (0 for the first). Not thread-safe: one owner.
    bool Allow(Clock::time_point now, uint64_t& heldBack);

private:
    const Clock::duration interval;
    const unsigned int nPerInterval;
    bool fOpen = false;
    Clock::time_point intervalStart;
    unsigned int nLetThrough = 0;
    uint64_t nHeldBack = 0;
};

// A log line a remote peer can cause at will. Unless its category is being logged, at most
// PEER_LOG_LINES_PER_MINUTE lines of the site are written a minute; the first line after a quiet
// spell is preceded by "<name>: <n> similar lines suppressed". Safe from any thread.
class PeerLogSite
{
public:
    static constexpr unsigned int PEER_LOG_LINES_PER_MINUTE = 5;

    // name: the start of the site's text, for the suppressed-lines note; category: the debug
    // category under which every line is written.
    PeerLogSite(const char* nameIn, const char* categoryIn)
        : name(nameIn), category(categoryIn), throttle(std::chrono::minutes(1), PEER_LOG_LINES_PER_MINUTE)
    {
    }

    // The line is written at the caller's site, within that site's quota too (util/log.h).
    template <typename... Args>
    void Log(LogFormat format, const Args&... args)
    {
        if (LogCategoryEnabled(category)) {
            LogPrint(category, format, args...);
        } else if (Admit(LogThrottle::Clock::now())) {
            LogPrintf(format, args...);
        }
    }

    // Whether a line at now is written; writes the suppressed-lines note when one is due.
    bool Admit(LogThrottle::Clock::time_point now);

private:
    const char* const name;
    const char* const category;
    std::mutex mutex;
    LogThrottle throttle; // mutex
};

#endif // ZORVANE_UTIL_LOG_THROTTLE_H
