/*
 * Refusals are counted under the site's mutex, and the next message let through takes the count
 * and writes the note once the lock is released.
 */
#include "util/log_throttle.h"

bool LogThrottle::Allow(Clock::time_point now, uint64_t& heldBack)
{
    if (fOpen && now - intervalStart < interval) {
        if (nLetThrough >= nPerInterval) {
            ++nHeldBack;
            return false;
        }
    } else {
        fOpen = true;
        intervalStart = now;
        nLetThrough = 0;
    }
    ++nLetThrough;
    heldBack = nHeldBack;
    nHeldBack = 0;
    return true;
}

bool PeerLogSite::Admit(LogThrottle::Clock::time_point now)
{
    // A category being logged bypasses the quota and leaves its counters as they were.
    if (LogCategoryEnabled(category)) return true;
    uint64_t nHeldBack = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!throttle.Allow(now, nHeldBack)) return false;
    }
    if (nHeldBack > 0) LogPrintf("%s: %u similar lines suppressed\n", name, nHeldBack);
    return true;
}
