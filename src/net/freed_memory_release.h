// When the memory of peers that left, and of the messages handled, goes back to the system. The
// queues of a peer that flooded and left are freed, and so are the messages of one that stays,
// but the C library keeps what was freed for later allocations: without a release a burst of them
// stays resident for good. A release walks the allocator's free lists, so it runs only once
// enough was freed, and not more often than a set interval.
//
// Freed may be called from any thread; MaybeRelease from one thread only.
#ifndef ZORVANE_NET_FREED_MEMORY_RELEASE_H
#define ZORVANE_NET_FREED_MEMORY_RELEASE_H

#include <atomic>
#include <cstdint>
#include <functional>

class FreedMemoryRelease
{
public:
    // A release once peers' queues of at least 1 MiB were freed, at most once a second.
    static constexpr uint64_t DEFAULT_MIN_BYTES = 1 << 20;
    static constexpr int64_t DEFAULT_MIN_INTERVAL_MICROS = 1000000;

    FreedMemoryRelease(uint64_t nMinBytesIn, int64_t nMinIntervalMicrosIn, std::function<void()> releaseIn);

    // Counts the bytes a deleted peer's queues, or a handled message, held.
    void Freed(uint64_t nBytes);
    // Runs the release when enough was freed and the last one is old enough (nNowMicros, a steady
    // clock); true when it ran. What is counted waits for a later call otherwise.
    bool MaybeRelease(int64_t nNowMicros);

private:
    const uint64_t nMinBytes;
    const int64_t nMinIntervalMicros;
    const std::function<void()> release;
    std::atomic<uint64_t> nFreedSinceRelease{0};
    bool fReleased = false;
    int64_t nLastReleaseMicros = 0;
};

#endif // ZORVANE_NET_FREED_MEMORY_RELEASE_H
