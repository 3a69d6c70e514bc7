// The rate limit on transactions that pay less than the relay fee: a byte count that decays by a
// factor of (1 - 1/600) per second, so that about "-limitfreerelay" thousand bytes a minute get
// through, and that persists for the life of the process.
#ifndef ZORVANE_VALIDATION_FREE_RELAY_LIMITER_H
#define ZORVANE_VALIDATION_FREE_RELAY_LIMITER_H

#include "util/sync.h"

#include <cstdint>

// "-limitfreerelay": thousands of bytes per minute.
inline constexpr int64_t DEFAULT_LIMITFREERELAY = 15;

class CFreeRelayLimiter
{
public:
    // Decays the count to nNow (seconds), then admits a transaction of nSize bytes when the decayed
    // count is below dLimit bytes (its own size is not counted before the comparison) and adds the
    // size; refuses, leaving the count decayed, otherwise. Takes csFreeLimiter.
    bool Admit(unsigned int nSize, int64_t nNow, double dLimit);

    // The count as last decayed. Takes csFreeLimiter.
    double FreeCount() const;
    // Back to the start: no bytes counted, never updated. Takes csFreeLimiter.
    void Reset();

private:
    mutable CCriticalSection csFreeLimiter;
    double dFreeCount = 0;
    int64_t nLastTime = 0;
};

// The pool acceptance path's limiter.
extern CFreeRelayLimiter freeRelayLimiter;

#endif // ZORVANE_VALIDATION_FREE_RELAY_LIMITER_H
