// The mixing server's admission of wallets, its queue announcements, its status updates and its
// timer steps.
#include "cloakpay/cloakpay_server.h"

#include "chainparams/chainparams.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <algorithm>
#include <atomic>
#include <set>

CCloakPayServer mixingServer;

namespace {

int PoolMaxTransactions() { return Params().PoolMaxTransactions(); }

// The manager's queue counter must reach this before the masternode may open another queue.
int64_t NextQueueThreshold(const CMasternodeInfo& info)
{
    // Integer division: with nLastNxq 100 and 50 enabled masternodes the result is 110, while
    // fewer than five add nothing. AcceptNewQueue holds other masternodes to the same spacing.
    return info.nLastNxq + masternodeRegistry.CountEnabledAtLeast(MIN_MIXING_PROTO_VERSION) / 5;
}

// Takes the registry's lock just for the read, so the value may already be old when the caller
// compares it.
int64_t QueueCounter()
{
    LOCK(masternodeRegistry.cs);
    return masternodeRegistry.nNxqCount;
}

} // namespace

CCloakPayServer::CCloakPayServer() { CCloakPayBase::ResetSession(); }

// Hides the base's reset, which knows nothing of these two lists. Left behind, old collaterals
// would count towards IsSessionFull and old peers would be refused a place in the next session.
void CCloakPayServer::ResetSession()
{
    vecSessionCollaterals.clear();
    vecSessionPeers.clear();
    CCloakPayBase::ResetSession();
}

// Counts admitted collaterals, not submitted entries. With a limit of 3, the third admission fills
// the session.
bool CCloakPayServer::IsSessionFull() const
{
    return static_cast<int>(vecSessionCollaterals.size()) >= PoolMaxTransactions();
}

void CCloakPayServer::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv,
                                     CConnman& connman)
{
    if (!fMasternodeMode || fLiteMode || !IsBlockchainSynced()) return;
    // Handled before the lock below, because ProcessQueue only tries cs_nocmix; locking first
    // would make announcements wait for a running session step.
    if (strCommand == NetCommand::NXQ) {
        ProcessQueue(pfrom, vRecv, connman);
        return;
    }
    const bool fSessionCommand = strCommand == NetCommand::NXA || strCommand == NetCommand::NXI ||
                                 strCommand == NetCommand::NXS;
    // Other commands leave here without waiting for cs_nocmix.
    if (!fSessionCommand) return;
    LOCK(cs_nocmix);
    if (strCommand == NetCommand::NXA) {
        ProcessAccept(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::NXI) {
        ProcessEntry(pfrom, vRecv, connman);
    } else {
        ProcessSignatures(pfrom, vRecv, connman);
    }
}

// Answers every request it can read with a status update. Version and fullness are settled before
// the payload is read, and the session changes only in the two steps that create or join it, so a
// failed read leaves it untouched.
void CCloakPayServer::ProcessAccept(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXACCEPT -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_INCOMPATIBLE_VERSION, connman);
        return;
    }
    if (IsSessionFull()) {
        LogPrintf("NXACCEPT -- queue is already full!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_QUEUE_FULL, connman);
        return;
    }
    int32_t nDenom = 0;
    CTransaction txCollateral;
    vRecv >> nDenom >> txCollateral;
    LogPrint("cloakpay", "NXACCEPT -- nDenom %d (%s)  txCollateral %s", nDenom, CCloakPay::DenominationsText(nDenom),
             txCollateral.ToString());
    // One place per peer: a second collateral does not make a second participant.
    const CNetEndpoint& peer = pfrom->peerAddr;
    if (std::find(vecSessionPeers.begin(), vecSessionPeers.end(), peer) != vecSessionPeers.end()) {
        LogPrint("cloakpay", "NXACCEPT -- peer already admitted to the session: addr=%s\n", peer.ToString());
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_ALREADY_HAVE_INPUT, connman);
        return;
    }

    CMasternodeInfo info;
    // The node must find its own masternode in the list, since the entry's nLastNxq decides below
    // whether a queue may be opened.
    if (!masternodeRegistry.FindInfo(localMasternode.Outpoint(), info)) {
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_NOT_IN_LIST, connman);
        return;
    }
    // The wait applies only to the wallet that would open a session; later wallets join a queue
    // already announced. With a threshold of 110, a counter of 109 is refused and 110 passes.
    if (vecSessionCollaterals.empty() && info.nLastNxq != 0 && QueueCounter() < NextQueueThreshold(info)) {
        LogPrintf("NXACCEPT -- last nxq too recent, must wait: addr=%s\n", pfrom->peerAddr.ToString());
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_TOO_RECENT, connman);
        return;
    }
    PoolMessage nMessageID = MSG_NO_ERROR;
    // A zero nSessionID means no session is open, so the first wallet creates one and the next
    // ones join it.
    const bool fResult = nSessionID == 0 ? CreateNewSession(nDenom, txCollateral, nMessageID, connman)
                                         : AddUserToExistingSession(nDenom, txCollateral, nMessageID);
    if (fResult) {
        // Recorded only after success, so a refused wallet may try again, and the peer list grows
        // in step with the collaterals.
        vecSessionPeers.push_back(peer);
        LogPrintf("NXACCEPT -- is compatible, please submit!\n");
        // Sent after the session step, because the update reads nSessionID and nState at that
        // moment; the wallet learns the session it was just admitted to.
        SendStatusUpdate(pfrom, STATUS_ACCEPTED, nMessageID, connman);
    } else {
        LogPrintf("NXACCEPT -- not compatible with existing transactions!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, nMessageID, connman);
    }
}

void CCloakPayServer::ProcessQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    // Gives up before reading the stream when a session step holds the lock. Under it, the
    // duplicate tests and the insertion see the same vecQueues.
    TRY_LOCK(cs_nocmix, lockNocmix);
    if (!lockNocmix.OwnsLock()) return;
    CNocmixQueue queue;
    CMasternodeInfo info;
    if (!ReadNewQueue(pfrom, vRecv, connman, queue, info)) return;
    // The server keeps only the queues of sessions that gather participants.
    if (queue.fReady) return;
    AcceptNewQueue(queue, info, false, connman);
}

// Sets a reason only when the denomination or the collateral fails; on success nMessageIDRet is
// left alone and the callers set it. The decoded bits are not used, only whether decoding worked.
bool CCloakPayServer::IsAcceptableDenomAndCollateral(int nDenom, const CTransaction& txCollateral,
                                                     PoolMessage& nMessageIDRet) const
{
    if (!fMasternodeMode) return false;
    std::vector<int> vecBits;
    if (!CCloakPay::DecodeDenominationBits(nDenom, vecBits)) {
        LogPrint("cloakpay", "CCloakPayServer::IsAcceptableDenomAndCollateral -- denom not valid!\n");
        nMessageIDRet = MSG_NO_MATCHING_DENOM;
        return false;
    }
    if (!CCloakPay::IsCollateralValid(txCollateral)) {
        LogPrint("cloakpay", "CCloakPayServer::IsAcceptableDenomAndCollateral -- collateral not valid!\n");
        nMessageIDRet = MSG_INVALID_COLLATERAL;
        return false;
    }
    return true;
}

// Makes every check before the first change, so a refusal leaves the server idle with no queue
// announced.
bool CCloakPayServer::CreateNewSession(int nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet,
                                       CConnman& connman)
{
    if (!fMasternodeMode || nSessionID != 0) return false;
    if (nState != POOL_STATE_IDLE) {
        nMessageIDRet = MSG_INCOMPATIBLE_MODE;
        LogPrintf("CCloakPayServer::CreateNewSession -- incompatible mode: nState=%d\n", static_cast<int>(nState));
        return false;
    }
    if (!IsAcceptableDenomAndCollateral(nDenom, txCollateral, nMessageIDRet)) return false;

    nMessageIDRet = MSG_NO_ERROR;
    // The added 1 keeps the number off zero, which stands for no session: a draw of 0 becomes
    // session 1.
    nSessionID = MixingRandInt(MIXING_SESSION_ID_MAX) + 1;
    nSessionDenom = nDenom;
    SetState(POOL_STATE_QUEUE);
    // Starts the clock that CheckTimeout measures against.
    nLastStepTime = MixingTimeMillis();

    CNocmixQueue queue(nDenom, localMasternode.Outpoint(), GetNetworkAdjustedTime(), false);
    LogPrint("cloakpay", "CCloakPayServer::CreateNewSession -- signing and relaying new queue: %s\n", queue.ToString());
    queue.Sign(); // an unsigned announcement goes out all the same
    queue.Relay(connman);
    // Kept after signing, so the stored copy is the one that was relayed. ReadNewQueue compares
    // incoming announcements with this list.
    vecQueues.push_back(queue);

    vecSessionCollaterals.push_back(txCollateral);
    LogPrintf("CCloakPayServer::CreateNewSession -- new session created, nSessionID: %d  nSessionDenom: %d (%s)  "
              "vecSessionCollaterals.size(): %d\n",
              nSessionID, nSessionDenom, CCloakPay::DenominationsText(nSessionDenom), vecSessionCollaterals.size());
    return true;
}

// Adds a wallet to the open session without a new announcement. All checks come before the
// changes, so a refusal neither extends the timeout nor takes a place.
bool CCloakPayServer::AddUserToExistingSession(int nDenom, const CTransaction& txCollateral,
                                               PoolMessage& nMessageIDRet)
{
    if (!fMasternodeMode || nSessionID == 0 || IsSessionFull()) return false;
    if (SharesCoinWithSession(txCollateral)) {
        LogPrint("cloakpay", "CCloakPayServer::AddUserToExistingSession -- collateral %s spends a coin already in the "
                 "session\n", txCollateral.GetHash().ToString());
        nMessageIDRet = MSG_ALREADY_HAVE_INPUT;
        return false;
    }
    if (!IsAcceptableDenomAndCollateral(nDenom, txCollateral, nMessageIDRet)) return false;
    // Wallets join only while the queue gathers; once CheckForCompleteQueue has moved the state
    // on, the set of participants is fixed.
    if (nState != POOL_STATE_QUEUE) {
        nMessageIDRet = MSG_INCOMPATIBLE_MODE;
        LogPrintf("CCloakPayServer::AddUserToExistingSession -- incompatible mode: nState=%d\n",
                  static_cast<int>(nState));
        return false;
    }
    // The whole bit value must match, not just one shared bit: a session opened with 4 refuses 12,
    // although 12 contains the bit 4.
    if (nDenom != nSessionDenom) {
        LogPrintf("CCloakPayServer::AddUserToExistingSession -- incompatible denom %d (%s) != nSessionDenom %d (%s)\n",
                  nDenom, CCloakPay::DenominationsText(nDenom), nSessionDenom,
                  CCloakPay::DenominationsText(nSessionDenom));
        nMessageIDRet = MSG_NO_MATCHING_DENOM;
        return false;
    }
    nMessageIDRet = MSG_NO_ERROR;
    // Each admission restarts the timeout, so a gathering session lasts as long as the gaps
    // between wallets stay below the limit.
    nLastStepTime = MixingTimeMillis();
    vecSessionCollaterals.push_back(txCollateral);
    LogPrintf("CCloakPayServer::AddUserToExistingSession -- new user accepted, nSessionID: %d  nSessionDenom: %d (%s)  "
              "vecSessionCollaterals.size(): %d\n",
              nSessionID, nSessionDenom, CCloakPay::DenominationsText(nSessionDenom), vecSessionCollaterals.size());
    return true;
}

// Collects every coin the admitted collaterals spend, then looks for one of them among the new
// inputs. If A and B are spent already, a collateral spending B and C is a match. With nothing
// admitted the result is false.
bool CCloakPayServer::SharesCoinWithSession(const CTransaction& txCollateral) const
{
    // A copy of an admitted collateral spends its coins too.
    std::set<COutPoint> setSpent;
    for (const CTransaction& txAdmitted : vecSessionCollaterals) {
        for (const CTxIn& txin : txAdmitted.vin) setSpent.insert(txin.prevout);
    }
    return std::any_of(txCollateral.vin.begin(), txCollateral.vin.end(),
                       [&](const CTxIn& txin) { return setSpent.count(txin.prevout) != 0; });
}

void CCloakPayServer::SetState(PoolState nStateNew)
{
    // The early return leaves nState as it was, so callers cannot take the requested state as set.
    if (fMasternodeMode && (nStateNew == POOL_STATE_ERROR || nStateNew == POOL_STATE_SUCCESS)) {
        LogPrint("cloakpay", "CCloakPayServer::SetState -- Can't set state to ERROR or SUCCESS as a Masternode. \n");
        return;
    }
    LogPrintf("CCloakPayServer::SetState -- nState: %d, nStateNew: %d\n", static_cast<int>(nState),
              static_cast<int>(nStateNew));
    nState = nStateNew;
}

// Reports the session as it stands at the moment of the call, so callers must change state first
// and send afterwards. The entry count is that of submitted entries, not of admitted wallets. A
// null node is ignored.
void CCloakPayServer::SendStatusUpdate(CNode* pnode, PoolStatusUpdate nStatusUpdate, PoolMessage nMessageID,
                                       CConnman& connman) const
{
    if (pnode == nullptr) return;
    // The casts fix each field at 32 bits on the wire, whatever the width of the member behind it;
    // the order of the arguments is the order in the message.
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXSU, static_cast<int32_t>(nSessionID),
                    static_cast<int32_t>(nState), static_cast<int32_t>(vecSessionEntries.size()),
                    static_cast<int32_t>(nStatusUpdate), static_cast<int32_t>(nMessageID));
}

// Reaches participants through the addresses in their entries, so wallets admitted without an
// entry yet get nothing.
void CCloakPayServer::RelayStatus(PoolStatusUpdate nStatusUpdate, CConnman& connman, PoolMessage nMessageID)
{
    size_t nDisconnected = 0;
    for (const CNocMixEntry& entry : vecSessionEntries) {
        // The callback returns true, so a false result is counted as a participant that could not
        // be reached.
        const bool fReached = connman.ForNodeByAddress(entry.addr, [&](CNode* pnode) {
            SendStatusUpdate(pnode, nStatusUpdate, nMessageID, connman);
            return true;
        });
        if (!fReached) ++nDisconnected;
    }
    // Also the way out when there are no entries; without it the comparison at the end, 0 with 0,
    // would reset a session still waiting for its first entry.
    if (nDisconnected == 0) return;

    LogPrintf("CCloakPayServer::%s -- can't continue, %llu client(s) disconnected, nSessionID: %d  nSessionDenom: %d "
              "(%s)\n",
              "RelayStatus", nDisconnected, nSessionID, nSessionDenom, CCloakPay::DenominationsText(nSessionDenom));
    // A participant reached in the first pass now gets a second update, a rejection. With one of
    // three gone, the other two are told and the session stays; with all three gone it is reset
    // below.
    for (const CNocMixEntry& entry : vecSessionEntries) {
        connman.ForNodeByAddress(entry.addr, [&](CNode* pnode) {
            SendStatusUpdate(pnode, STATUS_REJECTED, MSG_NO_ERROR, connman);
            return true;
        });
    }
    if (nDisconnected == vecSessionEntries.size()) ResetSession();
}

// Closes admission once the session is full and announces that the queue is ready.
void CCloakPayServer::CheckForCompleteQueue(CConnman& connman)
{
    if (!fMasternodeMode) return;
    LOCK(cs_nocmix);
    if (nState != POOL_STATE_QUEUE || !IsSessionFull()) return;
    // Changing the state first means the next tick fails the test above, so readiness is announced
    // once per session. SetState leaves nLastStepTime alone, so the timeout still runs from the
    // last admission.
    SetState(POOL_STATE_ACCEPTING_ENTRIES);
    // The last argument is true here and false in CreateNewSession. Servers drop ready
    // announcements in ProcessQueue, and this one is not added to vecQueues either.
    CNocmixQueue queue(nSessionDenom, localMasternode.Outpoint(), GetNetworkAdjustedTime(), true);
    LogPrint("cloakpay", "CCloakPayServer::CheckForCompleteQueue -- queue is ready, signing and relaying (%s)\n",
             queue.ToString());
    queue.Sign();
    queue.Relay(connman);
}

void CCloakPayServer::CheckTimeout(CConnman& connman)
{
    // Stands before the mode test, so it also runs when the node is not a masternode.
    CheckQueue();
    if (!fMasternodeMode) return;
    LOCK(cs_nocmix);
    const int nTimeout = nState == POOL_STATE_SIGNING ? MIXING_SIGNING_TIMEOUT : MIXING_SESSION_TIMEOUT;
    // The clock is in milliseconds and the limit in seconds. With a limit of 30, an age of 29999
    // returns and 30000 goes on. The widening to 64 bits comes before the multiplication, so the
    // product cannot overflow an int.
    if (nState == POOL_STATE_IDLE || MixingTimeMillis() - nLastStepTime < int64_t{nTimeout} * 1000) return;
    LogPrint("cloakpay", "CCloakPayServer::CheckTimeout -- %s timed out (%ds) -- restting\n",
             nState == POOL_STATE_SIGNING ? "Signing" : "Session", nTimeout);
    // Fees must be charged before the reset, which empties the collaterals they are charged from.
    ChargeFees(connman);
    ResetSession();
    SetState(POOL_STATE_ERROR);
}

void ThreadMixingServer(CConnman* connman)
{
    static std::atomic<bool> fStarted{false};
    // exchange returns the old value, so of several callers exactly one sees false and runs the
    // loop. Lite mode is tested first and does not use up that one start.
    if (fLiteMode || fStarted.exchange(true)) return;
    while (true) {
        SleepMilliseconds(MIXING_THREAD_TICK);
        // Skips the steps but keeps the loop alive, so work resumes once the chain is
        // synchronised.
        if (!IsBlockchainSynced() || ShutdownRequested()) continue;
        // The timeout comes first, so an expired session is reset before the next step could
        // announce it as ready.
        mixingServer.CheckTimeout(*connman);
        mixingServer.CheckForCompleteQueue(*connman);
    }
}
