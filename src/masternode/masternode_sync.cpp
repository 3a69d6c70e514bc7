#include "masternode/masternode_sync.h"

#include "chain/initial_download.h"
#include "mining/masternode_mining_hooks.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/log.h"
#include "util/time.h"

#include <stdexcept>
#include <utility>

CMasternodeSync syncTracker;

CMasternodeSync::CMasternodeSync(InitialDownloadQuery isInitialDownloadIn)
    : isInitialDownload(isInitialDownloadIn ? std::move(isInitialDownloadIn)
                                            : InitialDownloadQuery([] { return IsInitialBlockDownload(); }))
{
    ResetLocked();
}

void CMasternodeSync::Reset()
{
    LOCK(cs);
    ResetLocked();
}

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

void CMasternodeSync::SwitchToNextAsset()
{
    LOCK(cs);
    SwitchToNextAssetLocked();
}

void CMasternodeSync::SwitchToNextAssetLocked()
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
    BumpLocked("CMasternodeSync::SwitchToNextAsset");
}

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

void CMasternodeSync::BumpLocked(const std::string& strCaller)
{
    if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED || nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED)
        return;
    nTimeLastBumped = GetTime();
    LogPrint("mnsync", "CMasternodeSync::BumpAssetLastTime -- %s\n", strCaller);
}

void CMasternodeSync::ProcessTick()
{
    // Asked outside the lock: it may take cs_main.
    const bool fInitialDownload = isInitialDownload();
    LOCK(cs);
    if (nTick++ % SYNC_TICK_SECONDS != 0) return;
    const int64_t nNow = GetTime();
    if (nTimeLastProcess != 0 && nNow - nTimeLastProcess > SYNC_SLEEP_RESET_SECONDS) {
        LogPrintf("CMasternodeSync::HasSyncFailures -- WARNING: no actions for too long, restarting sync...\n");
        ResetLocked();
        SwitchToNextAssetLocked();
        nTimeLastProcess = nNow;
        return;
    }
    nTimeLastProcess = nNow;
    if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED) return;
    if (!fInitialDownload) {
        nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED;
        nRequestedMasternodeAttempt = 0;
        nTimeAssetStarted = nNow;
        LogPrintf("CMasternodeSync::ProcessTick -- QVXO: no masternodes, blockchain synced - sync finished\n");
        return;
    }
    if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED) {
        if (nTimeFailed + SYNC_FAILURE_COOLDOWN_SECONDS < nNow) {
            LogPrintf("CMasternodeSync::HasSyncFailures -- WARNING: failed to sync, trying again...\n");
            ResetLocked();
            SwitchToNextAssetLocked();
        }
        return;
    }
    const double dProgress = (nRequestedMasternodeAttempt + 8.0 * nRequestedMasternodeAssets - 8.0) / 32.0;
    LogPrintf("CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d nRequestedMasternodeAttempt %d "
              "nSyncProgress %f\n",
              nTick - 1, nRequestedMasternodeAssets, nRequestedMasternodeAttempt, dProgress);
}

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
    LOCK(cs);
    if (fHaveBestHeader && nRequestedMasternodeAssets <= MASTERNODE_SYNC_WAITING &&
        nRequestedMasternodeAssets != MASTERNODE_SYNC_FAILED)
        BumpLocked("CMasternodeSync::NotifyHeaderTip");
}

void CMasternodeSync::UpdatedBlockTip(int nHeight, const uint256& hashTip, const uint256& hashBestHeader,
                                      bool fInitialDownload)
{
    LogPrint("mnsync", "CMasternodeSync::UpdatedBlockTip -- pindexNew->nHeight: %d fInitialDownload=%d\n", nHeight,
             fInitialDownload);
    LOCK(cs);
    if (nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED || nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED ||
        hashBestHeader.IsNull())
        return;
    const auto fBlockchainSynced = [this] { return nRequestedMasternodeAssets > MASTERNODE_SYNC_WAITING; };
    if (!fBlockchainSynced()) BumpLocked("CMasternodeSync::UpdatedBlockTip");
    if (fInitialDownload) {
        // The tracker moved on while blocks still arrive: start over.
        if (fBlockchainSynced()) ResetLocked();
        return;
    }
    const bool fReached = hashTip == hashBestHeader;
    if (fReachedBestHeader && !fReached) {
        ResetLocked();
        fReachedBestHeader = false;
        return;
    }
    fReachedBestHeader = fReached;
    if (!fBlockchainSynced() && fReached) SwitchToNextAssetLocked();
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
    return (nRequestedMasternodeAttempt + 8.0 * nRequestedMasternodeAssets - 8.0) / 32.0;
}

bool CMasternodeSync::IsFailed() const { return GetStage() == MASTERNODE_SYNC_FAILED; }
bool CMasternodeSync::IsBlockchainSynced() const { return GetStage() > MASTERNODE_SYNC_WAITING; }
bool CMasternodeSync::IsMasternodeListSynced() const { return GetStage() > MASTERNODE_SYNC_LIST; }
bool CMasternodeSync::IsWinnersListSynced() const { return GetStage() > MASTERNODE_SYNC_MNW; }
bool CMasternodeSync::IsSynced() const { return GetStage() == MASTERNODE_SYNC_FINISHED; }
