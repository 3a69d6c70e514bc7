// How far the masternode layer's synchronisation got, as a sequence of stages
// (MasternodeSyncStage, mining/masternode_mining_hooks.h). In this network it runs only during
// initial block download: the first acting tick after it finishes the synchronisation.
//
// One lock (cs) guards every field and the tick's own counters; nothing else (the connection
// manager, the list, payment and governance stores) is called under it. Every member may be called
// from any thread.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_SYNC_H
#define ZORVANE_MASTERNODE_MASTERNODE_SYNC_H

#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <functional>
#include <string>

class CConnman;
class CNode;

inline constexpr int SYNC_TICK_SECONDS = 6;
inline constexpr int64_t SYNC_STAGE_TIMEOUT_SECONDS = 30;
inline constexpr int64_t SYNC_FAILURE_COOLDOWN_SECONDS = 60;
inline constexpr int64_t SYNC_SLEEP_RESET_SECONDS = 3600;
inline constexpr int MIN_GOVERNANCE_SYNC_PROTO_VERSION = 70206;

// Peer tags of the fulfilled-request manager: the peer was asked for that data, or a whole
// synchronisation finished while it was connected.
inline constexpr const char* SYNC_TAG_SPORKS = "spork-sync";
inline constexpr const char* SYNC_TAG_LIST = "masternode-list-sync";
inline constexpr const char* SYNC_TAG_PAYMENTS = "masternode-payment-sync";
inline constexpr const char* SYNC_TAG_GOVERNANCE = "governance-sync";
inline constexpr const char* SYNC_TAG_FULL = "full-sync";

class CMasternodeSync
{
public:
    using InitialDownloadQuery = std::function<bool()>;

    using QuickModeQuery = std::function<bool()>;

    // isInitialDownload: whether the chain is still in initial download (IsInitialBlockDownload
    // when empty); isQuickMode: whether to serve peers as on the regression-test network (whether
    // it is selected, when empty). Starts reset.
    explicit CMasternodeSync(InitialDownloadQuery isInitialDownload = {}, QuickModeQuery isQuickMode = {});

    // Stage INITIAL, no attempt, the stage clock and the last progress now, no failure time.
    // Announces the initial stage's progress (negative: not yet synced) to the user interface.
    void Reset();
    // The next stage (FINISHED stays FINISHED), attempt 0, the stage clock restarted; reaching
    // FINISHED announces the progress 1.0 to the user interface (every way to FINISHED does). Throws
    // std::runtime_error "Can't switch to next asset from failed, should use Reset() first!" in
    // FAILED, changing nothing. With a connection manager, leaving INITIAL or WAITING clears the
    // peers' sync tags, and finishing manages the local masternode (the data sources'
    // ManageLocalMasternode) and tags every connected peer "full-sync".
    void SwitchToNextAsset(CConnman* connman = nullptr);
    // Called once a second by the maintenance thread; acts on every SYNC_TICK_SECONDS-th call
    // (the first included) and asks at most one peer of connman (none when null) per acting call.
    // An acting call that works on a stage announces its progress to the user interface
    // (uiInterface.NotifyAdditionalDataSyncProgressChanged), always with the tracker's lock released.
    void ProcessTick(CConnman* connman = nullptr);
    // "govsync" for all objects: the zero hash, and an empty filter for a peer of protocol 70206
    // or later.
    static void SendGovernanceSyncRequest(CNode* pnode, CConnman& connman);
    // "ssc": logged while the stage is neither FINISHED nor FAILED; its counts are not used.
    // Throws the stream's error for a short payload.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Stage FAILED from now; a tick more than SYNC_FAILURE_COOLDOWN_SECONDS later restarts.
    void Fail();
    // Progress of the current stage: postpones its timeout. Nothing once FINISHED or FAILED.
    void BumpAssetLastTime(const std::string& strCaller);

    // Block notifications: hashBestHeader null while no best header is known. A new tip during
    // initial download after the tracker moved past WAITING, or outside it a tip short of the best
    // header after one that reached it, resets; a tip that reaches the best header outside
    // initial download moves on from INITIAL and WAITING (switching with connman).
    void UpdatedBlockTip(int nHeight, const uint256& hashTip, const uint256& hashBestHeader, bool fInitialDownload,
                         CConnman* connman = nullptr);
    void NotifyHeaderTip(int nHeight, bool fHaveBestHeader, bool fInitialDownload);
    void AcceptedBlockHeader(int nHeight);

    int GetStage() const;
    int GetAttempt() const;
    int64_t GetAssetStartTime() const;
    // The progress the tick reports: (attempt + 8 * stage - 8) / 32.
    double GetProgress() const;
    static std::string GetStageName(int nStage);
    std::string GetStageName() const { return GetStageName(GetStage()); }
    // The stage as the graphical program's progress label reads it, translated; empty for a
    // value that is no stage.
    static std::string GetSyncStatusText(int nStage);
    std::string GetSyncStatusText() const { return GetSyncStatusText(GetStage()); }

    bool IsFailed() const;
    bool IsBlockchainSynced() const;
    bool IsMasternodeListSynced() const;
    bool IsWinnersListSynced() const;
    bool IsSynced() const;

private:
    void ResetLocked();
    double ProgressLocked() const;
    static void NotifyProgress(double dProgress);
    // The stage left.
    int SwitchToNextAssetLocked();
    void BumpLocked(const std::string& strCaller);
    void AfterSwitch(int nStageLeft, CConnman* connman);
    static void ClearSyncMarks(CConnman& connman);
    // One peer of the acting tick; false ends the tick.
    bool ServePeer(CNode* pnode, CConnman& connman, int nTickNow);
    bool ServePeerQuickly(CNode* pnode, CConnman& connman);
    // The stage timed out: logged, then failed (no request made, unless fCanFail is off) or
    // switched.
    void HandleTimeout(int nTickNow, bool fCanFail, CConnman& connman);
    bool TimedOut() const;
    int IncrementAttempt();

    mutable CCriticalSection cs;
    int nRequestedMasternodeAssets = 0;   // cs
    int nRequestedMasternodeAttempt = 0;  // cs
    int64_t nTimeAssetStarted = 0;        // cs
    int64_t nTimeLastBumped = 0;          // cs
    int64_t nTimeFailed = 0;              // cs
    int nTick = 0;                        // cs
    int64_t nTimeLastProcess = 0;         // cs; 0 until the first acting tick
    bool fReachedBestHeader = false;      // cs
    int64_t nTimeNothingLeft = 0;         // cs; governance: since when no object was left to ask
    int nLastTick = 0;                    // cs
    int nLastVoteCount = 0;               // cs
    InitialDownloadQuery isInitialDownload;
    QuickModeQuery isQuickMode;
};

// The node's one synchronisation tracker.
extern CMasternodeSync syncTracker;

#endif // ZORVANE_MASTERNODE_MASTERNODE_SYNC_H
