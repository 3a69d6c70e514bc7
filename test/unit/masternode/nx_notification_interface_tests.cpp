// The masternode layer's validation listener: what a tip reaches in and after initial download,
// the order of the managers, and the initial tip.
#include "masternode/masternode_sync.h"
#include "masternode/nx_notification_interface.h"
#include "masternode/tip_subscribers.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "mining/masternode_mining_hooks.h"
#include "net/larger_blocks.h"
#include "util/sync.h"

#include "net/node_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds the listener hand-made block indexes and observes what reacts. SetUp fills the tip
// subscriber slots with callbacks that push their slot number into vReached, so one vector shows
// who was called, how often and in what order. The other effects land in the globals syncTracker
// and fLargerBlocksActive, which a test sets before the call it checks and TearDown resets.
class ListenerTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        nodetest::RegtestTest::SetUp();
        for (size_t i = 0; i < TIP_SUBSCRIBER_COUNT; ++i) {
            SetTipSubscriber(static_cast<TipSubscriber>(i),
                             [this, i](const CBlockIndex*, CConnman*) { vReached.push_back(static_cast<int>(i)); });
        }
        hashes[0] = uint256S("01");
        hashes[1] = uint256S("02");
        for (int i = 0; i < 2; ++i) {
            blocks[i].nHeight = i + 1;
            // The index keeps only a pointer, so the hash must live as long as the block; both are
            // members of the fixture.
            blocks[i].phashBlock = &hashes[i];
        }
        LOCK(cs_main);
        pindexBestHeaderBefore = pindexBestHeader;
        // With the best header at height 2, a tip at blocks[1] has caught up, while one at
        // blocks[0] is still a block behind.
        pindexBestHeader = &blocks[1];
    }
    void TearDown() override
    {
        // The callbacks capture this fixture, so they must be replaced before it is destroyed.
        for (size_t i = 0; i < TIP_SUBSCRIBER_COUNT; ++i) SetTipSubscriber(static_cast<TipSubscriber>(i), {});
        {
            LOCK(cs_main);
            pindexBestHeader = pindexBestHeaderBefore;
            versionbitscache.Clear(); // it keeps states by index address: these indexes go
        }
        fLargerBlocksActive = false;
        syncTracker.Reset();
        nodetest::RegtestTest::TearDown();
    }

    CNXNotificationInterface listener{nullptr};
    std::vector<int> vReached;
    uint256 hashes[2];
    CBlockIndex blocks[2];
    CBlockIndex* pindexBestHeaderBefore = nullptr;
};

TEST_F(ListenerTest, ADisconnectOnlyTipReachesNothing)
{
    syncTracker.Reset();
    fLargerBlocksActive = true;
    // Tip and fork point are the same block, so nothing was connected; the null pair below is
    // equal in the same way.
    listener.UpdatedBlockTip(&blocks[0], &blocks[0], false);
    listener.UpdatedBlockTip(nullptr, nullptr, false);
    EXPECT_TRUE(vReached.empty());
    EXPECT_TRUE(fLargerBlocksActive); // left as it was
    EXPECT_EQ(syncTracker.GetStage(), MASTERNODE_SYNC_INITIAL);
}

TEST_F(ListenerTest, DuringDownloadOnlyTheTrackerAndTheFlagHearOfATip)
{
    syncTracker.Reset();
    syncTracker.SwitchToNextAsset();
    // Reset starts at INITIAL, and the two switches pass WAITING to reach LIST.
    syncTracker.SwitchToNextAsset(); // LIST: moved on too early
    fLargerBlocksActive = true;
    listener.UpdatedBlockTip(&blocks[0], nullptr, true);
    EXPECT_TRUE(vReached.empty());
    EXPECT_FALSE(fLargerBlocksActive); // not active at this tip
    EXPECT_EQ(syncTracker.GetStage(), MASTERNODE_SYNC_INITIAL);
}

TEST_F(ListenerTest, OutsideDownloadEveryManagerHearsOnceInOrder)
{
    syncTracker.Reset();
    listener.UpdatedBlockTip(&blocks[1], &blocks[0], false); // the best header: INITIAL moves on
    EXPECT_EQ(vReached, std::vector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(syncTracker.GetStage(), MASTERNODE_SYNC_WAITING);
}

TEST_F(ListenerTest, TheInitialTipOfAnEmptyChainReachesNothing)
{
    {
        LOCK(cs_main);
        ASSERT_EQ(chainActive.Tip(), nullptr);
    }
    listener.SendInitialTip();
    EXPECT_TRUE(vReached.empty());
}

} // namespace
