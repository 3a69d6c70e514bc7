// The synchronisation tracker's stages: the tick's rhythm and progress, the finish once initial
// download is over, failures and restarts, and the block notifications that reset it.
#include "masternode/masternode_sync.h"

#include "sync_progress_recorder.h"

#include "mining/masternode_mining_hooks.h"
#include "net/net_commands.h"
#include "serialize/version.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr int64_t NOW = 1700000000;

class SyncTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMockTime(NOW); }
    void TearDown() override { SetMockTime(0); }

    // n calls of the once-a-second tick.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) tracker.ProcessTick();
    }

    bool fInitialDownload = true;
    CMasternodeSync tracker{[this] { return fInitialDownload; }};
};

TEST_F(SyncTrackerTest, TicksActAtZeroSixAndTwelve)
{
    fInitialDownload = false;
    tracker.ProcessTick(); // tick 0 acts: download is over
    EXPECT_TRUE(tracker.IsSynced());
    tracker.Reset();
    Ticks(5); // ticks 1 to 5 do nothing
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
    tracker.ProcessTick(); // tick 6
    EXPECT_TRUE(tracker.IsSynced());
    tracker.Reset();
    Ticks(5);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
    tracker.ProcessTick(); // tick 12
    EXPECT_TRUE(tracker.IsSynced());
}

TEST_F(SyncTrackerTest, ProgressByStageAndAttempt)
{
    EXPECT_DOUBLE_EQ(tracker.GetProgress(), -0.25); // INITIAL, no request
    tracker.SwitchToNextAsset();
    EXPECT_DOUBLE_EQ(tracker.GetProgress(), 0.0); // WAITING
    tracker.SwitchToNextAsset();
    tracker.SwitchToNextAsset();
    tracker.SwitchToNextAsset();
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_GOVERNANCE);
    EXPECT_DOUBLE_EQ(tracker.GetProgress(), 0.75);
}

TEST_F(SyncTrackerTest, StageSequenceStatusQueriesAndNames)
{
    struct Row {
        int nStage;
        const char* pszName;
        bool fBlockchain, fList, fWinners, fSynced;
    };
    const Row rows[] = {
        {MASTERNODE_SYNC_INITIAL, "MASTERNODE_SYNC_INITIAL", false, false, false, false},
        {MASTERNODE_SYNC_WAITING, "MASTERNODE_SYNC_WAITING", false, false, false, false},
        {MASTERNODE_SYNC_LIST, "MASTERNODE_SYNC_LIST", true, false, false, false},
        {MASTERNODE_SYNC_MNW, "MASTERNODE_SYNC_MNW", true, true, false, false},
        {MASTERNODE_SYNC_GOVERNANCE, "MASTERNODE_SYNC_GOVERNANCE", true, true, true, false},
        {MASTERNODE_SYNC_FINISHED, "MASTERNODE_SYNC_FINISHED", true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        EXPECT_EQ(tracker.GetStage(), row.nStage);
        EXPECT_EQ(tracker.GetStageName(), row.pszName);
        EXPECT_EQ(tracker.IsBlockchainSynced(), row.fBlockchain);
        EXPECT_EQ(tracker.IsMasternodeListSynced(), row.fList);
        EXPECT_EQ(tracker.IsWinnersListSynced(), row.fWinners);
        EXPECT_EQ(tracker.IsSynced(), row.fSynced);
        EXPECT_FALSE(tracker.IsFailed());
        if (row.nStage != MASTERNODE_SYNC_FINISHED) tracker.SwitchToNextAsset();
    }
    // "next" when finished keeps the stage and restarts its clock.
    SetMockTime(NOW + 50);
    tracker.SwitchToNextAsset();
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_FINISHED);
    EXPECT_EQ(tracker.GetAssetStartTime(), NOW + 50);
    EXPECT_EQ(CMasternodeSync::GetStageName(7), "UNKNOWN");
}

TEST_F(SyncTrackerTest, StatusTextPerStage)
{
    const std::pair<int, const char*> rows[] = {
        {MASTERNODE_SYNC_INITIAL, "Synchroning blockchain..."},
        {MASTERNODE_SYNC_WAITING, "Synchronization pending..."},
        {MASTERNODE_SYNC_LIST, "Synchronizing masternodes..."},
        {MASTERNODE_SYNC_MNW, "Synchronizing masternode payments..."},
        {MASTERNODE_SYNC_GOVERNANCE, "Synchronizing governance objects..."},
        {MASTERNODE_SYNC_FINISHED, "Synchronization finished"},
        {MASTERNODE_SYNC_FAILED, "Synchronization failed"},
        {5, ""},
    };
    for (const auto& [nStage, pszText] : rows) EXPECT_EQ(CMasternodeSync::GetSyncStatusText(nStage), pszText);
    tracker.SwitchToNextAsset();
    EXPECT_EQ(tracker.GetSyncStatusText(), "Synchronization pending...");
    tracker.Fail();
    EXPECT_EQ(tracker.GetSyncStatusText(), "Synchronization failed");
}

TEST_F(SyncTrackerTest, NotifiedTipsMoveAndResetTheTracker)
{
    const uint256 best = uint256S("11");
    const uint256 other = uint256S("22");
    tracker.UpdatedBlockTip(10, best, uint256(), false); // no best header yet: nothing
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
    tracker.UpdatedBlockTip(10, best, best, false); // reached the best header
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_WAITING);
    tracker.UpdatedBlockTip(11, best, best, false);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_LIST);
    // A tip during download after the tracker moved on starts it over.
    tracker.UpdatedBlockTip(12, other, best, true);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
    // Outside download, a tip short of the best header after one that reached it resets.
    tracker.UpdatedBlockTip(12, best, best, false);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_WAITING);
    tracker.UpdatedBlockTip(13, other, best, false);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
}

TEST_F(SyncTrackerTest, FailedStageThrowsOnNextAndAnHourlyGapRestarts)
{
    tracker.SwitchToNextAsset();
    tracker.SwitchToNextAsset();
    tracker.Fail();
    EXPECT_TRUE(tracker.IsFailed());
    EXPECT_THROW(tracker.SwitchToNextAsset(), std::runtime_error);
    EXPECT_TRUE(tracker.IsFailed());
    tracker.BumpAssetLastTime("test"); // no effect while failed
    SetMockTime(NOW + SYNC_FAILURE_COOLDOWN_SECONDS);
    tracker.ProcessTick(); // not yet more than 60 s
    EXPECT_TRUE(tracker.IsFailed());
    Ticks(5);
    SetMockTime(NOW + SYNC_FAILURE_COOLDOWN_SECONDS + 1);
    tracker.ProcessTick();
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_WAITING);

    tracker.Reset();
    Ticks(5);
    tracker.ProcessTick(); // first acting tick, in download: INITIAL stays
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_INITIAL);
    Ticks(5);
    SetMockTime(NOW + SYNC_FAILURE_COOLDOWN_SECONDS + 1 + SYNC_SLEEP_RESET_SECONDS + 1);
    tracker.ProcessTick(); // more than an hour since the last acting tick
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_WAITING);
    EXPECT_EQ(tracker.GetAttempt(), 0);
}

// What the user interface is told: the progress of every acting tick on a stage, 1.0 on each way
// to FINISHED, the initial stage's negative progress after a reset; never under the tracker's lock.
TEST_F(SyncTrackerTest, ProgressIsAnnouncedOnActingTicksAndOnEveryWayToFinished)
{
    SyncProgressRecorder recorder(tracker);
    tracker.ProcessTick(); // INITIAL, in download
    Ticks(5);              // quiet ticks announce nothing
    EXPECT_EQ(recorder.Take(), std::vector<double>({-0.25}));
    tracker.SwitchToNextAsset();
    tracker.SwitchToNextAsset();
    tracker.ProcessTick(); // LIST, no request yet
    Ticks(5);
    EXPECT_EQ(recorder.Take(), std::vector<double>({0.25}));

    tracker.SwitchToNextAsset();
    tracker.SwitchToNextAsset(); // to GOVERNANCE
    EXPECT_TRUE(recorder.Take().empty());
    tracker.SwitchToNextAsset(); // GOVERNANCE -> FINISHED
    EXPECT_EQ(recorder.Take(), std::vector<double>({1.0}));
    tracker.SwitchToNextAsset(); // FINISHED stays: no second finish
    tracker.ProcessTick();       // nothing to do once finished
    EXPECT_TRUE(recorder.Take().empty());

    tracker.Reset(); // as "mnsync reset" does
    EXPECT_EQ(recorder.Take(), std::vector<double>({-0.25}));
    fInitialDownload = false;
    Ticks(5);
    tracker.ProcessTick(); // download is over: finished at once
    EXPECT_TRUE(tracker.IsSynced());
    EXPECT_EQ(recorder.Take(), std::vector<double>({1.0}));
    EXPECT_FALSE(recorder.fLockHeld);
}

TEST_F(SyncTrackerTest, SscIsReadOnlyWhileSyncing)
{
    CDataStream ssc(SER_NETWORK, PROTOCOL_VERSION);
    ssc << int32_t{2} << int32_t{0};
    tracker.ProcessMessage(nullptr, NetCommand::SSC, ssc);
    EXPECT_TRUE(ssc.empty());
    CDataStream shortSsc(SER_NETWORK, PROTOCOL_VERSION);
    shortSsc << int32_t{2};
    EXPECT_THROW(tracker.ProcessMessage(nullptr, NetCommand::SSC, shortSsc), std::ios_base::failure);

    fInitialDownload = false;
    tracker.ProcessTick();
    ASSERT_TRUE(tracker.IsSynced());
    CDataStream late(SER_NETWORK, PROTOCOL_VERSION);
    late << int32_t{2} << int32_t{0};
    tracker.ProcessMessage(nullptr, NetCommand::SSC, late);
    EXPECT_EQ(late.size(), 8u); // not read once finished
}

} // namespace
