// CCloakPayClient: the wallet's side of a mixing session: its session state machine, what the
// mixing masternode's status updates and completion do to it, its time-outs and the status text
// users see. One instance: mixingClient. On a masternode or in lite mode it stays passive.
//
// Locks: the entry points that change the session (status updates, completion, CheckTimeout,
// ResetMixing, StatusText) hold cs_nocmix; CheckQueue, the "nxq" handler and automatic mixing only
// try it. Under cs_nocmix the client takes cs_main, then cs_wallet, and the reserved keys' own
// lock; nCachedBlockHeight is atomic. The status text and the skipped denominations have locks of
// their own, taken last (the wallet clears the skipped list under cs_wallet).
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H

#include "cloakpay/cloakpay_base.h"
#include "cloakpay/key_holder_storage.h"
#include "masternode/masternode_entry.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CBlockIndex;
class CConnman;
class CNode;
struct CAddressTallyItem;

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
    // What users see of the last step; written by SetMixingStatus (also from the paths that run
    // without cs_nocmix), read by MixingStatus.
    std::string strMixingStatus;
    CMasternodeInfo infoMixingMasternode;
    CMutableTransaction txClientCollateral;
    CKeyHolderStorage reservedKeys;

    CCloakPayClient();

    // Any thread; take the status's own lock.
    void SetMixingStatus(const std::string& strStatus);
    std::string MixingStatus() const;

    // ---- Denominations CreateDenominated no longer adds; guarded by their own lock, so that the
    // wallet may clear them under cs_wallet.
    bool IsSkippedDenomination(CAmount nDenom) const;
    void AddSkippedDenomination(CAmount nDenom);
    void ClearSkippedDenominations();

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
    // A rejection, or MSG_QUEUE_FULL with any status, ends the session in ERROR. Requires cs_nocmix.
    bool CheckPoolStateUpdate(PoolState nStateNew, int nEntriesCountNew, PoolStatusUpdate nStatusUpdate,
                              PoolMessage nMessageID, int nSessionIDNew);
    // The session's end: keys kept on MSG_SUCCESS, returned otherwise. Requires cs_nocmix.
    void CompletedTransaction(PoolMessage nMessageID);
    // Once a second from the client thread. Takes cs_nocmix.
    void CheckTimeout();
    // ERROR ends MIXING_CLIENT_RESET_DELAY_MILLIS after the last step. Requires cs_nocmix.
    void CheckPool();

    // "nxq", "nxsu", "nxf" and "nxc" of the session's masternode (queues of any); nothing on a
    // masternode, in lite mode or before the chain is synchronised. A cut payload throws the
    // stream's error. Message-handler thread.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

    // ---- The client's entry; each requires cs_nocmix.

    // Prepares and sends an entry, trying the round bands in turn. False, with strMixingStatus the
    // last reason, when none gives one.
    bool SubmitDenominate(CConnman& connman);
    // Chooses, locks and pays back to reserved keys inputs of the session's denominations with
    // rounds in [nMinRounds, nMaxRounds). False with strErrorRet; nothing stays locked or reserved.
    bool PrepareDenominate(int nMinRounds, int nMaxRounds, std::string& strErrorRet, std::vector<CMixTxIn>& vecTxInRet,
                           std::vector<CTxOut>& vecTxOutRet);
    // Checks the entry by a dry run through the pool and sends it; a refusal ends the session.
    bool SendDenominate(const std::vector<CMixTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut, CConnman& connman);
    void RelayIn(const CNocMixEntry& entry, CConnman& connman) const;
    // Signs the own inputs of the masternode's final transaction once it holds the own inputs and
    // outputs unchanged in the fixed order; a refusal ends the session.
    bool SignFinalTransaction(const CTransaction& txNew, CNode* pnode, CConnman& connman);

private:
    // A connection to the masternode that a mixing session may use: none being dropped, and none
    // kept as a masternode connection where such connections are closed (not on regtest).
    static bool IsMasternodeConnectionFree(const CMasternodeInfo& info, CConnman& connman);
    // The session starts on the node: "nxa" sent, QUEUE. Requires cs_nocmix.
    void SendAccept(const CMasternodeInfo& info, CNode* pnode, CConnman& connman);

    mutable CCriticalSection cs_status;
    mutable CCriticalSection cs_skipped;
    std::vector<CAmount> vecSkippedDenoms;

    // The four messages; each requires cs_nocmix.
    void ProcessQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessStatusUpdate(CNode* pfrom, CDataStream& vRecv);
    void ProcessFinalTransaction(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessCompleted(CNode* pfrom, CDataStream& vRecv);

public:
    // ---- Automatic mixing.

    // One step: denominate, make a collateral output, join an announced queue or start one; false
    // with strMixingStatus telling why not. Takes cs_nocmix by try-lock for the whole run (then
    // cs_main, cs_wallet); a busy lock leaves only the checks that need no session field.
    bool DoAutomaticDenominating(CConnman& connman);
    // Whether the key pool left since the latest backup allows mixing; may switch mixing off or
    // back the wallet up. Takes cs_main, cs_wallet (the backup also cs_db).
    bool CheckAutomaticBackup();
    // Each requires cs_nocmix.
    bool JoinExistingQueue(CAmount nBalanceNeedsAnonymized, CConnman& connman);
    bool StartNewQueue(CAmount nValueMin, CAmount nBalanceNeedsAnonymized, CConnman& connman);

    // ---- Denominated and collateral outputs paid to the wallet itself; each requires cs_nocmix
    // and takes cs_main, then cs_wallet. True once the transaction is committed.
    bool CreateDenominated(CConnman& connman);
    bool CreateDenominated(const CAddressTallyItem& tallyItem, bool fCreateMixingCollaterals, CConnman& connman);
    bool MakeCollateralAmounts(CConnman& connman);
    bool MakeCollateralAmounts(const CAddressTallyItem& tallyItem, bool fTryDenominated, CConnman& connman);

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

// Body of "zorvane-cp-client": time-outs every counted second, automatic mixing on the 5th and then
// every 5 to 14. Returns at once in lite mode, on a masternode, or when started before.
void ThreadMixingClient(CConnman* connman);

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_CLIENT_H
