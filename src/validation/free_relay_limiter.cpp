/*
 * Each Admit decays the shared count for the seconds since the last call before comparing it, so
 * idle time restores capacity without a timer.
 */
#include "validation/free_relay_limiter.h"

#include "util/log.h"

#include <cmath>

CFreeRelayLimiter freeRelayLimiter;

bool CFreeRelayLimiter::Admit(unsigned int nSize, int64_t nNow, double dLimit)
{
    LOCK(csFreeLimiter);
    // At first nLastTime is 0, but decaying a zero count leaves zero.
    dFreeCount *= std::pow(1.0 - 1.0 / 600.0, static_cast<double>(nNow - nLastTime));
    nLastTime = nNow;
    if (dFreeCount >= dLimit) return false;
    LogPrint("mempool", "Rate limit dFreeCount: %g => %g\n", dFreeCount, dFreeCount + nSize);
    dFreeCount += nSize;
    return true;
}

double CFreeRelayLimiter::FreeCount() const
{
    LOCK(csFreeLimiter);
    return dFreeCount;
}

void CFreeRelayLimiter::Reset()
{
    LOCK(csFreeLimiter);
    dFreeCount = 0;
    nLastTime = 0;
}
