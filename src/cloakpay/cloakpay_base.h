// CCloakPayBase: the session state that the mixing server and the mixing client each hold: the
// queue announcements the object knows, the current session's entries, state, identifier,
// denomination and final transaction, and the time of its last successful step.
//
// Locks: cs_nocmix (recursive) guards every field. It is taken before cs_main, cs_vNodes and
// cs_mapnxtx; code holding one of those never waits for it.
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_BASE_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_BASE_H

#include "cloakpay/cloakpay.h"
#include "cloakpay/nocmix_entry.h"
#include "cloakpay/nocmix_queue.h"
#include "masternode/masternode_entry.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;
class CNode;

// What "getpoolinfo" shows of a server's or a client's pool.
struct CMixingServerInfo {
    std::string strState;
    size_t nQueues = 0;
    size_t nEntries = 0;
};

class CCloakPayBase
{
public:
    mutable CCriticalSection cs_nocmix;

    std::vector<CNocmixQueue> vecQueues;
    std::vector<CNocMixEntry> vecSessionEntries;
    PoolState nState = POOL_STATE_IDLE;
    // MixingTimeMillis of the last successful step; the time-outs count from it.
    int64_t nLastStepTime = 0;
    int nSessionID = 0;
    CMutableTransaction finalMutableTransaction;
    int nSessionDenom = 0;

    CCloakPayBase() = default;
    CCloakPayBase(const CCloakPayBase&) = delete;
    CCloakPayBase& operator=(const CCloakPayBase&) = delete;
    virtual ~CCloakPayBase() = default;

    // Back to IDLE without a session: no identifier, denomination or entries, a final transaction
    // without inputs or outputs, the step time now. The queues stay. Requires cs_nocmix.
    void ResetSession();
    // Removes the expired queue announcements; does nothing when another thread holds cs_nocmix.
    void CheckQueue();
    // "IDLE", "QUEUE", "ACCEPTING_ENTRIES", "SIGNING", "ERROR", "SUCCESS" or "UNKNOWN".
    std::string GetStateName() const;
    // The state's name, the queues and the session's entries. Takes cs_nocmix.
    CMixingServerInfo GetInfo() const;

protected:
    // The checks both sides make of an "nxq": it is read, then dropped (false) from a peer below
    // the mixing protocol, when known already, expired, of an unknown masternode, or with a bad
    // signature (the peer is then asked for the masternode). Requires cs_nocmix.
    bool ReadNewQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman, CNocmixQueue& queueRet,
                      CMasternodeInfo& infoRet) const;
    // A new queue that is not ready: dropped when its masternode already has one known or sent its
    // last one too recently; otherwise counted with the list, kept (marked tried when fTried) and
    // relayed. Requires cs_nocmix.
    void AcceptNewQueue(CNocmixQueue queue, const CMasternodeInfo& info, bool fTried, CConnman& connman);
};

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_BASE_H
