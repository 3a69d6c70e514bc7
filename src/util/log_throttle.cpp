#include "util/log_throttle.h"

bool LogThrottle::Allow(Clock::time_point now, uint64_t& heldBack)
{
    if (fLogged && now - lastLogged < interval) {
        ++nHeldBack;
        return false;
    }
    heldBack = nHeldBack;
    nHeldBack = 0;
    fLogged = true;
    lastLogged = now;
    return true;
}
