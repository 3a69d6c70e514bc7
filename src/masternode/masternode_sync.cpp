/*
 * Tracks how far the node has come in fetching masternode data, and asks peers for what the
 * current stage needs. Block and header events restart the stage timeout and move the early stages
 * on, while ProcessTick, called periodically, handles restarts, cooldown and peer requests. The
 * shared state lies under cs: methods ending in Locked expect the caller to hold it, whereas
 * messages to peers and progress notices go out after its release. Marks in fulfilledRequestMan,
 * kept by peer address, stop a peer from being asked the same thing twice.
 */
#include "masternode/masternode_sync.h"

#include "chain/initial_download.h"
#include "chainparams/chainparams.h"
#include "masternode/sync_data_sources.h"
#include "net/bloom_filter.h"
#include "net/connman.h"
#include "net/netfulfilledman.h"
#include "mining/masternode_mining_hooks.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

CMasternodeSync syncTracker;

// An empty query is replaced by one that reads the node's own state. The defaults are lambdas, so
// Params() is consulted when a query is called and not here; the global tracker is constructed
// before a network can have been selected. ResetLocked runs without the lock because no other
// thread can use the object yet.
CMasternodeSync::CMasternodeSync(InitialDownloadQuery isInitialDownloadIn, QuickModeQuery isQuickModeIn)
    : isInitialDownload(isInitialDownloadIn ? std::move(isInitialDownloadIn)
                                            : InitialDownloadQuery([] { return IsInitialBlockDownload(); })),
      isQuickMode(isQuickModeIn ? std::move(isQuickModeIn)
                                : QuickModeQuery([] { return Params().NetworkIDString() == "regtest"; }))
{
    ResetLocked();
}

void CMasternodeSync::Reset()
{
    double dProgress;
    {
        LOCK(cs);
        ResetLocked();
        // Computed under the same lock as the reset, so the progress reported belongs to the reset
        // state even if another thread moves the tracker on right afterwards.
        dProgress = ProgressLocked();
    }
    NotifyProgress(dProgress);
}

void CMasternodeSync::NotifyProgress(double dProgress)
{
    // Raised with the tracker's lock released: the listeners may read the tracker.
    uiInterface.NotifyAdditionalDataSyncProgressChanged(dProgress);
}

// Requires cs, except in the constructor. The tick counter and the time of the last processed tick
// run on, so a restart does not shift the rhythm of ProcessTick.
void CMasternodeSync::ResetLocked()
{
    nRequestedMasternodeAssets = MASTERNODE_SYNC_INITIAL;
    nRequestedMasternodeAttempt = 0;
    nTimeAssetStarted = GetTime();
    nTimeLastBumped = GetTime();
    nTimeFailed = 0;
}

std::string CMasternodeSync::GetStageName(int nStage)
{
    switch (nStage) {
    case MASTERNODE_SYNC_FAILED: return "MASTERNODE_SYNC_FAILED";
    case MASTERNODE_SYNC_INITIAL: return "MASTERNODE_SYNC_INITIAL";
    case MASTERNODE_SYNC_WAITING: return "MASTERNODE_SYNC_WAITING";
    case MASTERNODE_SYNC_LIST: return "MASTERNODE_SYNC_LIST";
    case MASTERNODE_SYNC_MNW: return "MASTERNODE_SYNC_MNW";
    case MASTERNODE_SYNC_GOVERNANCE: return "MASTERNODE_SYNC_GOVERNANCE";
    case MASTERNODE_SYNC_FINISHED: return "MASTERNODE_SYNC_FINISHED";
    default: return "UNKNOWN";
    }
}

std::string CMasternodeSync::GetSyncStatusText(int nStage)
{
    switch (nStage) {
    case MASTERNODE_SYNC_INITIAL: return TranslateText("Synchroning blockchain...");
    case MASTERNODE_SYNC_WAITING: return TranslateText("Synchronization pending...");
    case MASTERNODE_SYNC_LIST: return TranslateText("Synchronizing masternodes...");
    case MASTERNODE_SYNC_MNW: return TranslateText("Synchronizing masternode payments...");
    case MASTERNODE_SYNC_GOVERNANCE: return TranslateText("Synchronizing governance objects...");
    case MASTERNODE_SYNC_FINISHED: return TranslateText("Synchronization finished");
    case MASTERNODE_SYNC_FAILED: return TranslateText("Synchronization failed");
    default: return "";
    }
}

// The state changes under the lock and the follow-up work runs without it. The stage that was left
// is handed over because the current one may have changed again by then.
void CMasternodeSync::SwitchToNextAsset(CConnman* connman)
{
    int nStageLeft;
    {
        LOCK(cs);
        nStageLeft = SwitchToNextAssetLocked();
    }
    AfterSwitch(nStageLeft, connman);
}

// Moves one stage forward and returns the stage left, which AfterSwitch needs. From FAILED it
// throws, so callers that recover from a failure must call ResetLocked first. From FINISHED the
// stage stays, but the attempt count and the start time are renewed.
int CMasternodeSync::SwitchToNextAssetLocked()
{
    const int nStage = nRequestedMasternodeAssets;
    if (nStage == MASTERNODE_SYNC_FAILED)
        throw std::runtime_error("Can't switch to next asset from failed, should use Reset() first!");
    if (nStage != MASTERNODE_SYNC_INITIAL && nStage != MASTERNODE_SYNC_FINISHED) {
        LogPrintf("CMasternodeSync::SwitchToNextAsset -- Completed %s in %llds\n", GetStageName(nStage),
                  GetTime() - nTimeAssetStarted);
    }
    switch (nStage) {
    case MASTERNODE_SYNC_INITIAL: nRequestedMasternodeAssets = MASTERNODE_SYNC_WAITING; break;
    case MASTERNODE_SYNC_WAITING: nRequestedMasternodeAssets = MASTERNODE_SYNC_LIST; break;
    case MASTERNODE_SYNC_LIST: nRequestedMasternodeAssets = MASTERNODE_SYNC_MNW; break;
    case MASTERNODE_SYNC_MNW: nRequestedMasternodeAssets = MASTERNODE_SYNC_GOVERNANCE; break;
    case MASTERNODE_SYNC_GOVERNANCE: nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED; break;
    default: break;
    }
    if (nRequestedMasternodeAssets != nStage) {
        if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED) {
            LogPrintf("CMasternodeSync::SwitchToNextAsset -- Sync has finished\n");
        } else {
            LogPrintf("CMasternodeSync::SwitchToNextAsset -- Starting %s\n", GetStageName(nRequestedMasternodeAssets));
        }
    }
    nRequestedMasternodeAttempt = 0;
    nTimeAssetStarted = GetTime();
    // Gives the new stage a full timeout period of its own. It has no effect when the new stage is
    // FINISHED, because BumpLocked ignores that stage.
    BumpLocked("CMasternodeSync::SwitchToNextAsset");
    return nStage;
}

// Must be called without cs, since it notifies listeners and works on peers. A null connman still
// allows the progress notice but skips all peer work.
void CMasternodeSync::AfterSwitch(int nStageLeft, CConnman* connman)
{
    if (nStageLeft == MASTERNODE_SYNC_GOVERNANCE) NotifyProgress(1.0);
    if (connman == nullptr) return;
    // Marks left from an earlier round would make ServePeer pass over those peers, so they are
    // cleared before the data stages begin.
    if (nStageLeft == MASTERNODE_SYNC_INITIAL || nStageLeft == MASTERNODE_SYNC_WAITING) ClearSyncMarks(*connman);
    if (nStageLeft == MASTERNODE_SYNC_GOVERNANCE) {
        GetSyncDataSources()->ManageLocalMasternode(*connman);
        const std::vector<CNode*> vNodes = connman->CopyNodeList();
        // Records the connected peers as fully used; ServePeer disconnects a peer that carries
        // this mark.
        for (CNode* pnode : vNodes) fulfilledRequestMan.AddFulfilledRequest(pnode->peerAddr, SYNC_TAG_FULL);
        CConnman::ReleaseNodeList(vNodes);
    }
}

void CMasternodeSync::ClearSyncMarks(CConnman& connman)
{
    const std::vector<CNode*> vNodes = connman.CopyNodeList();
    for (CNode* pnode : vNodes) {
        for (const char* tag : {SYNC_TAG_SPORKS, SYNC_TAG_LIST, SYNC_TAG_PAYMENTS, SYNC_TAG_GOVERNANCE, SYNC_TAG_FULL})
            fulfilledRequestMan.RemoveFulfilledRequest(pnode->peerAddr, tag);
    }
    CConnman::ReleaseNodeList(vNodes);
}

// The time stored here starts the cooldown that ProcessTick waits out before it tries again.
void CMasternodeSync::Fail()
{
    LOCK(cs);
    nTimeFailed = GetTime();
    nRequestedMasternodeAssets = MASTERNODE_SYNC_FAILED;
}

void CMasternodeSync::BumpAssetLastTime(const std::string& strCaller)
{
    LOCK(cs);
    BumpLocked(strCaller);
}

// Restarts the period that TimedOut measures. Requires cs. FINISHED and FAILED have no running
// timeout, so late events leave them untouched.
void CMasternodeSync::BumpLocked(const std::string& strCaller)
{
    if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED || nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED)
        return;
    nTimeLastBumped = GetTime();
    LogPrint("mnsync", "CMasternodeSync::BumpAssetLastTime -- %s\n", strCaller);
}

// Counts each call but works only on every SYNC_TICK_SECONDS-th one. Under the lock it picks one
// outcome: return, restart, finish, or serve peers. The locals carry that outcome out of the
// locked block, where it is acted upon.
void CMasternodeSync::ProcessTick(CConnman* connman)
{
    // Asked outside the lock: it may take cs_main.
    const bool fInitialDownload = isInitialDownload();
    int nTickNow;
    // FINISHED can serve as "no restart" because both restarts reset first and therefore leave
    // from INITIAL.
    int nRestartedFrom = MASTERNODE_SYNC_FINISHED; // no restart
    bool fFinishedNow = false;
    double dProgress = 0;
    {
        LOCK(cs);
        nTickNow = nTick++;
        if (nTickNow % SYNC_TICK_SECONDS != 0) return;
        const int64_t nNow = GetTime();
        // Zero means that no tick has been processed yet, so there is no gap to measure. The test
        // comes before the one for FINISHED, so a long pause restarts a completed sync as well.
        if (nTimeLastProcess != 0 && nNow - nTimeLastProcess > SYNC_SLEEP_RESET_SECONDS) {
            LogPrintf("CMasternodeSync::HasSyncFailures -- WARNING: no actions for too long, restarting sync...\n");
            ResetLocked();
            nRestartedFrom = SwitchToNextAssetLocked();
            nTimeLastProcess = nNow;
        } else {
            // Stamped before the early returns below: a finished or cooling-down tracker must keep
            // this time fresh, or the gap test would take its idle ticks for a long pause.
            nTimeLastProcess = nNow;
            if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED) return;
            if (!fInitialDownload) {
                // Ends the sync directly from whatever stage it is in, FAILED included. This
                // bypasses SwitchToNextAssetLocked and AfterSwitch, so peers get no marks here. As
                // a result, the peer loop below is reached only while the query reports an initial
                // download.
                nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED;
                nRequestedMasternodeAttempt = 0;
                nTimeAssetStarted = nNow;
                LogPrintf("CMasternodeSync::ProcessTick -- QVXO: no masternodes, blockchain synced - sync finished\n");
                fFinishedNow = true;
            } else if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED) {
                // The restart needs strictly more than the cooldown: with a failure at 1000 and a
                // cooldown of 60 seconds, 1060 still waits and 1061 goes on.
                if (nTimeFailed + SYNC_FAILURE_COOLDOWN_SECONDS >= nNow) return;
                LogPrintf("CMasternodeSync::HasSyncFailures -- WARNING: failed to sync, trying again...\n");
                ResetLocked();
                nRestartedFrom = SwitchToNextAssetLocked();
            } else {
                dProgress = ProgressLocked();
                LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d "
                          "nRequestedMasternodeAttempt %d nSyncProgress %f\n",
                          nTickNow, nRequestedMasternodeAssets, nRequestedMasternodeAttempt, dProgress);
            }
        }
    }
    if (fFinishedNow) {
        NotifyProgress(1.0);
        return;
    }
    // A restart uses up the whole tick; peers are served again from the next processed one.
    if (nRestartedFrom != MASTERNODE_SYNC_FINISHED) {
        AfterSwitch(nRestartedFrom, connman);
        return;
    }
    NotifyProgress(dProgress);
    if (connman == nullptr) return;
    const std::vector<CNode*> vNodes = connman->CopyNodeList();
    for (CNode* pnode : vNodes) {
        // Masternode connections are left out, and a node that is itself a masternode also leaves
        // out peers that connected to it.
        if (pnode->fMasternode || (fMasternodeMode && pnode->fInbound)) continue;
        // A false result ends the round, which spreads requests over several ticks. The loop is
        // left by break, not return, so that the node list is still released.
        if (!ServePeer(pnode, *connman, nTickNow)) break;
    }
    CConnman::ReleaseNodeList(vNodes);
}

int CMasternodeSync::IncrementAttempt()
{
    LOCK(cs);
    return ++nRequestedMasternodeAttempt;
}

bool CMasternodeSync::TimedOut() const
{
    LOCK(cs);
    // Measured from the last bump, not from the start of the stage, so a stage may last as long as
    // data keeps arriving.
    return GetTime() - nTimeLastBumped > SYNC_STAGE_TIMEOUT_SECONDS;
}

// Separates two kinds of silence. After at least one attempt, it means the peers have no more to
// send and the stage counts as done. With no attempt made, nothing was fetched: the list and
// payment stages then fail, while the governance stage logs a warning and moves on.
void CMasternodeSync::HandleTimeout(int nTickNow, bool fCanFail, CConnman& connman)
{
    int nStage;
    int nAttempt;
    {
        // Both values are read under one lock, so the attempt count belongs to the stage it is
        // judged with.
        LOCK(cs);
        nStage = nRequestedMasternodeAssets;
        nAttempt = nRequestedMasternodeAttempt;
    }
    LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- timeout\n", nTickNow, nStage);
    if (nAttempt == 0) {
        if (fCanFail) {
            LogPrintf("CMasternodeSync::ProcessTick -- ERROR: failed to sync %s\n", GetStageName(nStage));
            Fail();
            return;
        }
        LogPrintf("CMasternodeSync::ProcessTick -- WARNING: failed to sync %s\n", GetStageName(nStage));
    }
    SwitchToNextAsset(&connman);
}

// Follows a fixed script by attempt number instead of by stage: 0 to 2 ask for sporks, 3 for the
// masternode list, 4 and 5 for payments and governance objects, and 6 finishes. It returns false
// throughout, so one peer is served per processed tick and each call moves the script one step.
bool CMasternodeSync::ServePeerQuickly(CNode* pnode, CConnman& connman)
{
    const std::shared_ptr<CSyncDataSources> sources = GetSyncDataSources();
    const int nAttempt = GetAttempt();
    if (nAttempt <= 2) {
        connman.SendMsg(pnode, INIT_PROTO_VERSION, 0, NetCommand::GETSPORKS);
    } else if (nAttempt == 3) {
        sources->NxegUpdate(pnode, connman);
    } else if (nAttempt <= 5) {
        connman.SendMsg(pnode, 0, 0, NetCommand::MNGET, int32_t{sources->CountMasternodesAtLeast(-1)});
        SendGovernanceSyncRequest(pnode, connman);
    } else {
        {
            LOCK(cs);
            nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED;
        }
        NotifyProgress(1.0);
    }
    IncrementAttempt();
    return false;
}

// Returns true to let ProcessTick go on to the next peer, and false when the round should end
// because a request was sent or the stage was settled. Stages before the list get no further than
// the spork request and the waiting test.
bool CMasternodeSync::ServePeer(CNode* pnode, CConnman& connman, int nTickNow)
{
    if (isQuickMode()) return ServePeerQuickly(pnode, connman);
    const CNetAddress& addr = pnode->peerAddr;
    if (fulfilledRequestMan.HasFulfilledRequest(addr, SYNC_TAG_FULL)) {
        pnode->fDisconnectRequested = true;
        LogPrintf("CMasternodeSync::ProcessTick -- disconnecting from recently synced peer %d\n", pnode->nId);
        return true;
    }
    if (!fulfilledRequestMan.HasFulfilledRequest(addr, SYNC_TAG_SPORKS)) {
        // The mark is set before the request, and sporks are asked for in whatever stage the
        // tracker is, once per marked address.
        fulfilledRequestMan.AddFulfilledRequest(addr, SYNC_TAG_SPORKS);
        connman.SendMsg(pnode, INIT_PROTO_VERSION, 0, NetCommand::GETSPORKS);
        LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- requesting sporks from "
                  "peer %d\n",
                  nTickNow, GetStage(), pnode->nId);
    }
    // Headers and blocks keep bumping the time while they arrive, so this fires once the chain has
    // been quiet for the timeout period. The stage is read afresh below, so the same peer can be
    // asked for the list straight away.
    if (GetStage() == MASTERNODE_SYNC_WAITING && TimedOut()) SwitchToNextAsset(&connman);

    const std::shared_ptr<CSyncDataSources> sources = GetSyncDataSources();
    const int nStage = GetStage();
    if (nStage == MASTERNODE_SYNC_LIST || nStage == MASTERNODE_SYNC_MNW) {
        const bool fList = nStage == MASTERNODE_SYNC_LIST;
        int64_t nLastBumped;
        {
            LOCK(cs);
            nLastBumped = nTimeLastBumped;
        }
        LogPrint(fList ? "masternode" : "mnpayments",
                 "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d nTimeLastBumped %lld GetTime() "
                 "%lld diff %lld\n",
                 nTickNow, nStage, nLastBumped, GetTime(), GetTime() - nLastBumped);
        if (TimedOut()) {
            HandleTimeout(nTickNow, true, connman);
            return false;
        }
        // Payments may end before the timeout, but not until two attempts have been counted, so
        // one peer's answer alone does not end the stage.
        if (!fList && GetAttempt() > 1 && sources->HasEnoughPaymentData()) {
            LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- found enough data\n",
                      nTickNow, nStage);
            SwitchToNextAsset(&connman);
            return false;
        }
        const char* tag = fList ? SYNC_TAG_LIST : SYNC_TAG_PAYMENTS;
        if (fulfilledRequestMan.HasFulfilledRequest(addr, tag)) return true;
        // Marked before the version test: a peer that is too old is then not examined again at
        // this stage, and it does not count as an attempt.
        fulfilledRequestMan.AddFulfilledRequest(addr, tag);
        if (pnode->nPeerVersion < sources->MinPaymentProtocol()) return true;
        IncrementAttempt();
        if (fList) {
            sources->NxegUpdate(pnode, connman);
        } else {
            connman.SendMsg(pnode, 0, 0, NetCommand::MNGET, int32_t{sources->PaymentStorageLimit()});
            sources->SyncLowDataPaymentBlocks(pnode, connman);
        }
        return false;
    }
    if (nStage != MASTERNODE_SYNC_GOVERNANCE) return true;

    LogPrint("gobject",
             "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d nRequestedMasternodeAttempt %d\n",
             nTickNow, nStage, GetAttempt());
    if (TimedOut()) {
        HandleTimeout(nTickNow, false, connman);
        return false;
    }
    // A peer's first visit asks for the objects; later visits, recognised by the mark, ask for
    // votes on them.
    if (!fulfilledRequestMan.HasFulfilledRequest(addr, SYNC_TAG_GOVERNANCE)) {
        fulfilledRequestMan.AddFulfilledRequest(addr, SYNC_TAG_GOVERNANCE);
        if (pnode->nPeerVersion < MIN_GOVERNANCE_SYNC_PROTO_VERSION) return true;
        IncrementAttempt();
        SendGovernanceSyncRequest(pnode, connman);
        return false;
    }
    // A result other than zero means there were still votes to ask for, so the stage cannot be
    // settled on this visit.
    if (sources->RequestObjectVotesFromPeer(pnode, connman) != 0) return true;
    const int nVoteCount = sources->GetKnownVoteCount();
    bool fSettled = false;
    {
        LOCK(cs);
        if (nTimeNothingLeft == 0) nTimeNothingLeft = GetTime();
        // Several peers may get here in one tick. Only the first may compare the counts, or votes
        // would be measured against a figure taken moments ago and seem to have stopped.
        if (nLastTick == nTickNow) return true;
        // Growth below 0.01 percent of the previous count, but at least below 6 votes, counts as
        // standstill: 205000 votes give a limit of 20, while 30000 give 3, raised to 6.
        const int nEnough = std::max(6, static_cast<int>(nLastVoteCount * 0.0001));
        if (GetTime() - nTimeNothingLeft > SYNC_STAGE_TIMEOUT_SECONDS && nVoteCount - nLastVoteCount < nEnough) {
            // Cleared so that a later governance stage starts its own waiting period.
            nTimeNothingLeft = 0;
            fSettled = true;
        } else {
            // Becomes the baseline for the next tick, so the comparison measures growth between
            // ticks and not since the stage began.
            nLastTick = nTickNow;
            nLastVoteCount = nVoteCount;
        }
    }
    // The switch waits until cs is released, because it notifies listeners and marks peers.
    if (!fSettled) return true;
    LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- asked for all objects, nothing "
              "to do\n",
              nTickNow, nStage);
    SwitchToNextAsset(&connman);
    return false;
}

// Older peers get the message without the filter. ServePeer has already turned such peers away, so
// that branch serves the quick script, which does not test the version.
void CMasternodeSync::SendGovernanceSyncRequest(CNode* pnode, CConnman& connman)
{
    if (pnode->nPeerVersion >= MIN_GOVERNANCE_SYNC_PROTO_VERSION) {
        CBloomFilter filter;
        filter.Clear();
        connman.SendMsg(pnode, 0, 0, NetCommand::GOVSYNC, uint256(), filter);
    } else {
        connman.SendMsg(pnode, 0, 0, NetCommand::GOVSYNC, uint256());
    }
}

// The reported counts are logged and change nothing in the tracker. In FINISHED and FAILED the
// payload is not even read.
void CMasternodeSync::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != NetCommand::SSC) return;
    {
        LOCK(cs);
        if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED || nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED)
            return;
    }
    int32_t nItemID = 0;
    int32_t nCount = 0;
    vRecv >> nItemID >> nCount;
    LogPrintf("SYNCSTATUSCOUNT -- got inventory count: nItemID=%d  nCount=%d  peer=%d\n", nItemID, nCount,
              pfrom ? pfrom->nId : -1);
}

void CMasternodeSync::NotifyHeaderTip(int nHeight, bool fHaveBestHeader, bool fInitialDownload)
{
    LogPrint("mnsync", "CMasternodeSync::NotifyHeaderTip -- pindexNew->nHeight: %d fInitialDownload=%d\n", nHeight,
             fInitialDownload);
    // Headers matter only until the chain stage is over; later bumps would prolong the timeout of
    // a data stage that gained nothing from them.
    LOCK(cs);
    if (fHaveBestHeader && nRequestedMasternodeAssets <= MASTERNODE_SYNC_WAITING &&
        nRequestedMasternodeAssets != MASTERNODE_SYNC_FAILED)
        BumpLocked("CMasternodeSync::NotifyHeaderTip");
}

void CMasternodeSync::AcceptedBlockHeader(int nHeight)
{
    LogPrint("mnsync", "CMasternodeSync::AcceptedBlockHeader -- pindexNew->nHeight: %d\n", nHeight);
    LOCK(cs);
    if (nRequestedMasternodeAssets <= MASTERNODE_SYNC_WAITING) BumpLocked("CMasternodeSync::AcceptedBlockHeader");
}

// Moves the tracker out of its two chain stages once the tip equals the best known header, and
// starts over when that stops being true. Each qualifying tip advances one stage: the first takes
// INITIAL to WAITING, the next takes WAITING to the list stage.
void CMasternodeSync::UpdatedBlockTip(int nHeight, const uint256& hashTip, const uint256& hashBestHeader,
                                      bool fInitialDownload, CConnman* connman)
{
    LogPrint("mnsync", "CMasternodeSync::UpdatedBlockTip -- pindexNew->nHeight: %d fInitialDownload=%d\n", nHeight,
             fInitialDownload);
    int nStageLeft;
    {
        LOCK(cs);
        if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED ||
            nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED || hashBestHeader.IsNull())
            return;
        const auto fBlockchainSynced = [this] { return nRequestedMasternodeAssets > MASTERNODE_SYNC_WAITING; };
        if (!fBlockchainSynced()) BumpLocked("CMasternodeSync::UpdatedBlockTip");
        if (fInitialDownload) {
            // The tracker moved on while blocks still arrive: start over.
            if (fBlockchainSynced()) ResetLocked();
            return;
        }
        const bool fReached = hashTip == hashBestHeader;
        // The tip had caught up before and a better header is now known, so data gathered so far
        // may be out of date. The flag is cleared so that the following tips do not reset again.
        if (fReachedBestHeader && !fReached) {
            ResetLocked();
            fReachedBestHeader = false;
            return;
        }
        fReachedBestHeader = fReached;
        LogPrint("mnsync",
                 "CMasternodeSync::UpdatedBlockTip -- pindexNew->nHeight: %d fInitialDownload=%d fReachedBestHeader=%d\n",
                 nHeight, fInitialDownload, fReached);
        // Past the chain stages, progress belongs to ProcessTick, so a new tip must not push a
        // data stage forward.
        if (fBlockchainSynced() || !fReached) return;
        nStageLeft = SwitchToNextAssetLocked();
    }
    AfterSwitch(nStageLeft, connman);
}

int CMasternodeSync::GetStage() const
{
    LOCK(cs);
    return nRequestedMasternodeAssets;
}

int CMasternodeSync::GetAttempt() const
{
    LOCK(cs);
    return nRequestedMasternodeAttempt;
}

int64_t CMasternodeSync::GetAssetStartTime() const
{
    LOCK(cs);
    return nTimeAssetStarted;
}

double CMasternodeSync::GetProgress() const
{
    LOCK(cs);
    return ProgressLocked();
}

double CMasternodeSync::ProgressLocked() const
{
    // One stage is worth a quarter and one attempt a thirty-second: a stage numbered 2 with 3
    // attempts gives (3 + 16 - 8) / 32 = 0.34375. Requires cs, so that both numbers belong
    // together.
    return (nRequestedMasternodeAttempt + 8.0 * nRequestedMasternodeAssets - 8.0) / 32.0;
}

bool CMasternodeSync::IsFailed() const { return GetStage() == MASTERNODE_SYNC_FAILED; }
// These tests rely on the stage constants rising in the order of the sync. Each takes the lock on
// its own, so two successive answers may describe different stages.
bool CMasternodeSync::IsBlockchainSynced() const { return GetStage() > MASTERNODE_SYNC_WAITING; }
bool CMasternodeSync::IsMasternodeListSynced() const { return GetStage() > MASTERNODE_SYNC_LIST; }
bool CMasternodeSync::IsWinnersListSynced() const { return GetStage() > MASTERNODE_SYNC_MNW; }
bool CMasternodeSync::IsSynced() const { return GetStage() == MASTERNODE_SYNC_FINISHED; }
