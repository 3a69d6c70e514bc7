/*
 * Reads the time from an installed function if there is one, otherwise from GetTimeMicroseconds.
 */
#include "p2p/peer_clock.h"

#include "util/time.h"

#include <mutex>
#include <utility>

namespace {
std::mutex mutexPeerClock;
std::function<int64_t()> peerClock;
} // namespace

int64_t GetPeerTimeMicros()
{
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> guard(mutexPeerClock);
        // Copied under the lock but called outside it, so a clock that itself calls SetPeerClock
        // does not deadlock.
        clock = peerClock;
    }
    return clock ? clock() : GetTimeMicroseconds();
}

void SetPeerClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> guard(mutexPeerClock);
    peerClock = std::move(clock);
}
