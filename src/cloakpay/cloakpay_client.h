// CCloakPayClient: the wallet's side of a mixing session: its session state machine, what the
// mixing masternode's status updates and completion do to it, its time-outs and the status text
// users see. One instance: mixingClient. On a masternode or in lite mode it stays passive.
//
// Locks: the entry points that change the session (status updates, completion, CheckTimeout,
// ResetMixing, StatusText) hold cs_nocmix; CheckQueue only tries it. Under cs_nocmix the client
// takes cs_wallet (by try-lock, retrying) and the reserved keys' own lock; nCachedBlockHeight is
// written without it.
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H

#include "cloakpay/cloakpay_base.h"
#include "cloakpay/key_holder_storage.h"
#include "masternode/masternode_entry.h"
#include "primitives/transaction.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CBlockIndex;
class CNode;

// A client in ERROR returns to IDLE this long after its last step; a session times out this long
// after the masternode's own time-out would have ended it.
inline constexpr int64_t MIXING_CLIENT_RESET_DELAY_MILLIS = 10000;

class CCloakPayClient : public CCloakPayBase
{
public:
    std::vector<COutPoint> vecMasternodesUsed;
    std::vector<COutPoint> vecLockedOutpoints;
    int nLastSuccessHeight = 0;
    int nBlocksBetweenMixes = 1;
    std::atomic<int> nCachedBlockHeight{0};
    int nEntriesCount = 0;
    bool fEntryAccepted = false;
    std::string strLastPoolMessage;
    std::string strMixingStatus;
    CMasternodeInfo infoMixingMasternode;
    CMutableTransaction txClientCollateral;
    CKeyHolderStorage reservedKeys;

    CCloakPayClient();

    // Requires cs_nocmix.
    void SetState(PoolState nStateNew);
    // No masternode, no entries counted; then the base's reset. Requires cs_nocmix.
    void ResetSession();
    // Forgets the last success, the collateral and the masternodes tried; unlocks the session's
    // coins and returns its keys. Takes cs_nocmix.
    void ResetMixing();
    // Unlocks the session's coins in the wallet (waiting for cs_wallet by try-locks) and forgets
    // them. Requires cs_nocmix.
    void UnlockMixingCoins();

    // A status update of the mixing masternode; false when it changes nothing but the status text.
    // Requires cs_nocmix.
    bool CheckPoolStateUpdate(PoolState nStateNew, int nEntriesCountNew, PoolStatusUpdate nStatusUpdate,
                              PoolMessage nMessageID, int nSessionIDNew);
    // The session's end: keys kept on MSG_SUCCESS, returned otherwise. Requires cs_nocmix.
    void CompletedTransaction(PoolMessage nMessageID);
    // Once a second from the client thread. Takes cs_nocmix.
    void CheckTimeout();
    // ERROR ends MIXING_CLIENT_RESET_DELAY_MILLIS after the last step. Requires cs_nocmix.
    void CheckPool();

    // Any thread, no lock.
    void UpdatedBlockTip(const CBlockIndex* pindex);
    // The masternode list is not synchronised, or (outside multi-session mode) no block came since
    // the last success.
    bool MustWaitForBlock() const;
    // Takes cs_nocmix.
    std::string StatusText();
    // A copy of the session's masternode, or the empty record. Takes cs_nocmix.
    CMasternodeInfo CurrentMixingMasternode() const;
    // The peer is the session's masternode. Takes cs_nocmix.
    bool IsCurrentMixingPeer(const CNode* pnode) const;
};

extern CCloakPayClient mixingClient;

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H
