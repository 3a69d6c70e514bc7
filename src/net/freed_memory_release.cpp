#include "net/freed_memory_release.h"

#include <utility>

FreedMemoryRelease::FreedMemoryRelease(uint64_t nMinBytesIn, int64_t nMinIntervalMicrosIn,
                                       std::function<void()> releaseIn)
    : nMinBytes(nMinBytesIn), nMinIntervalMicros(nMinIntervalMicrosIn), release(std::move(releaseIn))
{
}

void FreedMemoryRelease::Freed(uint64_t nBytes) { nFreedSinceRelease += nBytes; }

bool FreedMemoryRelease::MaybeRelease(int64_t nNowMicros)
{
    if (nFreedSinceRelease < nMinBytes) return false;
    if (fReleased && nNowMicros - nLastReleaseMicros < nMinIntervalMicros) return false;
    // What is freed from now on counts toward the next release.
    nFreedSinceRelease = 0;
    release();
    fReleased = true;
    nLastReleaseMicros = nNowMicros;
    return true;
}
