// What the mixing server and client alike do with a queue announcement of another masternode.
#include "cloakpay/cloakpay_base.h"

#include "masternode/masternode_man.h"
#include "net/node.h"
#include "util/log.h"

#include <algorithm>

// Runs its tests from the cheap to the costly and changes no queue list; only a true result leaves
// both out parameters fit for AcceptNewQueue. The version test comes before the read, so an old
// peer's payload stays unread.
bool CCloakPayBase::ReadNewQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman, CNocmixQueue& queueRet,
                                 CMasternodeInfo& infoRet) const
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrint("cloakpay", "NXQUEUE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return false;
    }
    vRecv >> queueRet;
    if (std::find(vecQueues.begin(), vecQueues.end(), queueRet) != vecQueues.end()) return false;
    LogPrint("cloakpay", "NXQUEUE -- %s new\n", queueRet.ToString());
    if (queueRet.IsExpired()) return false;
    if (!masternodeRegistry.FindInfo(queueRet.vin.prevout, infoRet)) return false;
    if (!queueRet.CheckSignature(infoRet.pubKeyMasternode)) {
        // The signature did not match the key in our list, so the sending peer is asked for that
        // masternode's entry. This announcement is dropped all the same.
        masternodeRegistry.AskForMN(pfrom, queueRet.vin.prevout, connman);
        return false;
    }
    return true;
}

// Keeps at most one queue per masternode and spaces out its announcements, then stores and relays
// the queue.
void CCloakPayBase::AcceptNewQueue(CNocmixQueue queue, const CMasternodeInfo& info, bool fTried, CConnman& connman)
{
    for (const CNocmixQueue& known : vecQueues) {
        if (known.vin == queue.vin) {
            LogPrint("cloakpay", "NXQUEUE -- Masternode %s is sending WAY too many nxq messages\n", info.addr.ToString());
            return;
        }
    }
    const int64_t nThreshold = info.nLastNxq + masternodeRegistry.CountEnabledAtLeast(MIN_MIXING_PROTO_VERSION) / 5;
    int64_t nNxqCount = 0;
    {
        LOCK(masternodeRegistry.cs);
        nNxqCount = masternodeRegistry.nNxqCount;
    }
    LogPrint("cloakpay", "NXQUEUE -- nLastNxq: %d  threshold: %d  nNxqCount: %d\n", info.nLastNxq, nThreshold, nNxqCount);
    // With nLastNxq 100 and 50 enabled masternodes the threshold is 110: a counter of 109 refuses
    // the queue, 110 lets it through. A zero nLastNxq skips the wait.
    if (info.nLastNxq != 0 && nThreshold > nNxqCount) {
        LogPrint("cloakpay", "NXQUEUE -- Masternode %s is sending too many nxq messages\n", info.addr.ToString());
        return;
    }
    // Marking comes before storing and relaying, so a queue the registry refuses to mark leaves no
    // trace here.
    if (!masternodeRegistry.MarkMixingQueue(queue.vin.prevout)) return;
    LogPrint("cloakpay", "NXQUEUE -- new CloakPay queue (%s) from masternode %s\n", queue.ToString(),
             info.addr.ToString());
    queue.fTried = fTried;
    vecQueues.push_back(queue);
    queue.Relay(connman);
}
