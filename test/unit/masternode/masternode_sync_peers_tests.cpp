// The synchronisation tracker asking peers: one request per peer and stage, the protocol floor,
// timeouts that fail or move on, the payment stage's data check, "govsync" and "full-sync".
#include "masternode/masternode_sync.h"
#include "masternode/sync_data_sources.h"

#include "sync_progress_recorder.h"

#include "mining/masternode_mining_hooks.h"
#include "net/net_commands.h"
#include "net/netfulfilledman.h"
#include "util/time.h"

#include "p2p/peer_intake_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A fixed start for the mocked clock, so that the timeouts can be tested to the second.
constexpr int64_t NOW = 1700000000;

// Payment data that is enough from the start, counting how often it was asked.
class CountingSources : public CSyncDataSources
{
public:
    bool HasEnoughPaymentData() const override
    {
        ++nAsked;
        return true;
    }
    void ManageLocalMasternode(CConnman&) override { ++nManaged; }
    // Mutable because the interface's query is const.
    mutable int nAsked = 0;
    int nManaged = 0;
};

// Runs the tracker against wired peers under a mocked clock. The fulfilled-request tags and the
// data sources are global, so they are cleaned up around each test to keep one from deciding what
// another asks.
class SyncPeersTest : public p2ptest::PeerIntakeTest
{
protected:
    void SetUp() override
    {
        p2ptest::PeerIntakeTest::SetUp();
        SetMockTime(NOW);
        fulfilledRequestMan.Clear();
    }
    void TearDown() override
    {
        // Withdraws the sources a test may have installed, before the next test runs.
        SetSyncDataSources(nullptr);
        fulfilledRequestMan.Clear();
        SetMockTime(0);
        p2ptest::PeerIntakeTest::TearDown();
    }

    // One acting tick and the five quiet ones after it.
    void Act(CMasternodeSync& tracker)
    {
        // Always runs a full cycle, so the next call starts on an acting tick again. A lone
        // ProcessTick between two calls would shift that rhythm.
        for (int i = 0; i < SYNC_TICK_SECONDS; ++i) tracker.ProcessTick(&connman);
    }
    // The target must lie ahead: FINISHED stays FINISHED, so a stage already passed would never be
    // reached. Without a connection manager, the steps are taken on the tracker alone.
    void MoveTo(CMasternodeSync& tracker, int nStage)
    {
        while (tracker.GetStage() != nStage) tracker.SwitchToNextAsset();
    }
    // Each id gets its own address, because the fulfilled-request tags are kept by address and
    // peers sharing one would share their tags.
    p2ptest::WiredPeer& Peer(NodeId id, int nVersion)
    {
        p2ptest::WiredPeer& peer = ConnectFully(id, true, nodetest::PeerAt("8.8.8." + std::to_string(id), 18444));
        peer->nPeerVersion = nVersion;
        return peer;
    }

    // The first function reports initial download, and true keeps an acting tick from finishing
    // the sync at once. The second turns on the quick mode.
    CMasternodeSync tracker{[] { return true; }, [] { return false; }};
    CMasternodeSync quickTracker{[] { return true; }, [] { return true; }};
};

TEST_F(SyncPeersTest, ListStageTagsAPeerBelowTheProtocolWithoutAskingIt)
{
    MoveTo(tracker, MASTERNODE_SYNC_LIST);
    p2ptest::WiredPeer& old = Peer(1, 70205);
    p2ptest::WiredPeer& current = Peer(2, 70208);
    Act(tracker);
    EXPECT_EQ(old.SentCommands(), std::vector<std::string>({"getsporks"}));
    EXPECT_TRUE(fulfilledRequestMan.HasFulfilledRequest(old->peerAddr, SYNC_TAG_LIST));
    EXPECT_EQ(current.SentCommands(), std::vector<std::string>({"getsporks", "nxeg"}));
    // Only the real request counts; tagging the old peer does not raise the attempt.
    EXPECT_EQ(tracker.GetAttempt(), 1);
    Act(tracker); // both asked already
    EXPECT_TRUE(old.SentCommands().empty());
    EXPECT_TRUE(current.SentCommands().empty());
}

TEST_F(SyncPeersTest, ListProgressAfterTwoRequests)
{
    MoveTo(tracker, MASTERNODE_SYNC_LIST);
    Peer(1, 70208);
    Peer(2, 70208);
    Act(tracker);
    Act(tracker);
    EXPECT_EQ(tracker.GetAttempt(), 2);
    // LIST starts at 0.25 and each attempt adds an eighth of a stage's quarter: 0.25 + 2 * 0.03125
    // = 0.3125.
    EXPECT_DOUBLE_EQ(tracker.GetProgress(), 0.3125);
}

TEST_F(SyncPeersTest, ListWithoutARequestFailsAfterThirtySecondsAndRestartsAfterSixty)
{
    MoveTo(tracker, MASTERNODE_SYNC_LIST);
    // A peer below the protocol floor gets no list request, so the attempt stays 0 and the stage
    // can only time out.
    Peer(1, 70205);
    Act(tracker);
    SetMockTime(NOW + 30);
    Act(tracker);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_LIST);
    // Both limits must be exceeded, not just reached: 30 s still waits and 31 s fails. The
    // cooldown counts from that failure, so 91 is exactly 60 s and still failed, while 92
    // restarts.
    SetMockTime(NOW + 31);
    Act(tracker);
    EXPECT_TRUE(tracker.IsFailed());
    SetMockTime(NOW + 91);
    Act(tracker);
    EXPECT_TRUE(tracker.IsFailed());
    SetMockTime(NOW + 92);
    Act(tracker);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_WAITING);
}

// The sources would say "enough" at once, so a count of 0 after two ticks shows that they were not
// consulted. Each of those ticks asks one peer.
TEST_F(SyncPeersTest, PaymentDataIsJudgedOnlyAfterTwoRequests)
{
    auto sources = std::make_shared<CountingSources>();
    SetSyncDataSources(sources);
    MoveTo(tracker, MASTERNODE_SYNC_MNW);
    p2ptest::WiredPeer& first = Peer(1, 70208);
    p2ptest::WiredPeer& second = Peer(2, 70208);
    Act(tracker);
    Act(tracker);
    EXPECT_EQ(sources->nAsked, 0);
    EXPECT_EQ(first.SentCommands(), std::vector<std::string>({"getsporks", "mnget"}));
    EXPECT_EQ(second.SentCommands(), std::vector<std::string>({"getsporks", "mnget"}));
    EXPECT_EQ(tracker.GetAttempt(), 2);
    // With two attempts made, this tick consults the data and moves on.
    Act(tracker);
    EXPECT_EQ(sources->nAsked, 1);
    EXPECT_EQ(tracker.GetStage(), MASTERNODE_SYNC_GOVERNANCE);
}

TEST_F(SyncPeersTest, GovsyncCarriesTheEmptyFilterFromProtocol70206)
{
    p2ptest::WiredPeer& old = Peer(1, 70205);
    p2ptest::WiredPeer& current = Peer(2, 70206);
    CMasternodeSync::SendGovernanceSyncRequest(&old.Node(), connman);
    CMasternodeSync::SendGovernanceSyncRequest(&current.Node(), connman);
    const auto oldSent = old.Sent();
    const auto currentSent = current.Sent();
    ASSERT_EQ(oldSent.size(), 1u);
    ASSERT_EQ(currentSent.size(), 1u);
    EXPECT_EQ(oldSent[0].command, "govsync");
    EXPECT_EQ(oldSent[0].payload.size(), 32u);
    // The ten bytes more are the empty filter: 1 for the length of its data, 4 for the number of
    // hash functions, 4 for the tweak and 1 for the flags.
    EXPECT_EQ(currentSent[0].payload.size(), 42u);
}

TEST_F(SyncPeersTest, APeerOfAFinishedSyncIsDroppedAndMasternodeConnectionsAreSkipped)
{
    MoveTo(tracker, MASTERNODE_SYNC_LIST);
    p2ptest::WiredPeer& synced = Peer(1, 70208);
    p2ptest::WiredPeer& masternode = Peer(2, 70208);
    masternode->fMasternode = true;
    // Set by hand, as a finished sync would leave it. Such a peer is marked for disconnection
    // before anything is sent to it.
    fulfilledRequestMan.AddFulfilledRequest(synced->peerAddr, SYNC_TAG_FULL);
    Act(tracker);
    EXPECT_TRUE(synced->fDisconnectRequested);
    EXPECT_TRUE(synced.SentCommands().empty());
    EXPECT_TRUE(masternode.SentCommands().empty());
}

TEST_F(SyncPeersTest, FinishingManagesTheLocalMasternodeTagsEveryPeerAndRestartingClearsTheTags)
{
    auto sources = std::make_shared<CountingSources>();
    SetSyncDataSources(sources);
    p2ptest::WiredPeer& peer = Peer(1, 70208);
    // Stops one stage short, because the finish itself needs the connection manager to tag the
    // connected peers and manage the local masternode.
    MoveTo(tracker, MASTERNODE_SYNC_GOVERNANCE);
    EXPECT_EQ(sources->nManaged, 0);
    tracker.SwitchToNextAsset(&connman);
    EXPECT_TRUE(tracker.IsSynced());
    EXPECT_EQ(sources->nManaged, 1);
    tracker.SwitchToNextAsset(&connman); // FINISHED stays FINISHED and manages nothing more
    EXPECT_EQ(sources->nManaged, 1);
    EXPECT_TRUE(fulfilledRequestMan.HasFulfilledRequest(peer->peerAddr, SYNC_TAG_FULL));
    tracker.Reset();
    // The step out of INITIAL is given the connection manager too, and the peer's tag is looked at
    // only after it.
    tracker.SwitchToNextAsset(&connman);
    EXPECT_FALSE(fulfilledRequestMan.HasFulfilledRequest(peer->peerAddr, SYNC_TAG_FULL));
}

// Quick mode stays in INITIAL and chooses its message by the attempt: three times "getsporks",
// once "nxeg", twice "mnget" with "govsync", then the finish.
TEST_F(SyncPeersTest, QuickModeServesOnePeerPerTickAndFinishesOnTheSeventh)
{
    p2ptest::WiredPeer& peer = Peer(1, 70208);
    std::vector<std::string> vCommands;
    for (int i = 0; i < 6; ++i) {
        Act(quickTracker);
        for (auto& msg : peer.Sent()) {
            vCommands.push_back(msg.command);
            if (msg.command == "mnget") {
                int32_t nCount = -1;
                msg.payload >> nCount;
                EXPECT_EQ(nCount, 0);
            }
            if (msg.command == "govsync") {
                EXPECT_EQ(msg.payload.size(), 42u);
            }
        }
    }
    EXPECT_EQ(vCommands, std::vector<std::string>({"getsporks", "getsporks", "getsporks", "nxeg", "mnget", "govsync",
                                                   "mnget", "govsync"}));
    EXPECT_FALSE(quickTracker.IsSynced());
    // Attached only now, so that it records the seventh tick alone. Its first value is -0.25 + 6 *
    // 0.03125 = -0.0625.
    SyncProgressRecorder recorder(quickTracker);
    Act(quickTracker);
    EXPECT_TRUE(quickTracker.IsSynced());
    // The tick's progress (INITIAL after six requests), then the finish.
    EXPECT_EQ(recorder.Take(), std::vector<double>({-0.0625, 1.0}));
    // Listeners are told outside the tracker's lock.
    EXPECT_FALSE(recorder.fLockHeld);
}

} // namespace
