/*
 * Does the session housekeeping that the mixing server and client share, working only on the
 * fields that cs_nocmix guards.
 */
#include "cloakpay/cloakpay_base.h"

#include "cloakpay/mixing_seams.h"
#include "util/log.h"

void CCloakPayBase::ResetSession()
{
    nState = POOL_STATE_IDLE;
    nSessionID = 0;
    nSessionDenom = 0;
    vecSessionEntries.clear();
    finalMutableTransaction.vin.clear();
    finalMutableTransaction.vout.clear();
    nLastStepTime = MixingTimeMillis();
}

void CCloakPayBase::CheckQueue()
{
    // A busy lock only postpones the cleanup: expired entries stay until a later call gets the
    // lock.
    TRY_LOCK(cs_nocmix, lockNocmix);
    if (!lockNocmix.OwnsLock()) return;
    for (auto it = vecQueues.begin(); it != vecQueues.end();) {
        if (it->IsExpired()) {
            LogPrint("cloakpay", "CCloakPayBase::%s -- Removing expired queue (%s)\n", "CheckQueue", it->ToString());
            it = vecQueues.erase(it);
        } else {
            ++it;
        }
    }
}

std::string CCloakPayBase::GetStateName() const
{
    // The switch has no default, so a value outside the listed states falls through to "UNKNOWN".
    switch (nState) {
    case POOL_STATE_IDLE: return "IDLE";
    case POOL_STATE_QUEUE: return "QUEUE";
    case POOL_STATE_ACCEPTING_ENTRIES: return "ACCEPTING_ENTRIES";
    case POOL_STATE_SIGNING: return "SIGNING";
    case POOL_STATE_ERROR: return "ERROR";
    case POOL_STATE_SUCCESS: return "SUCCESS";
    }
    return "UNKNOWN";
}

CMixingServerInfo CCloakPayBase::GetInfo() const
{
    // One lock covers all three reads, so they describe the same moment.
    LOCK(cs_nocmix);
    return CMixingServerInfo{GetStateName(), vecQueues.size(), vecSessionEntries.size()};
}
