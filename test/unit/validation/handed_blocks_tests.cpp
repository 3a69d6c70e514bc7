// Blocks the node made or was handed: their announcements wait for the one sync of the call that
// holds them, a block two calls hold waits for both, a call that ends without syncing syncs as it
// ends, and a failed sync keeps the announcements waiting.
#include "validation/handed_blocks.h"

#include "chain/chainstate_fixture.h"
#include "chain/validation_state.h"
#include "validation/chain_activation.h"

#include <gtest/gtest.h>

namespace {

class HandedBlocksTest : public chainstatetest::ChainStateTest
{
protected:
    void SetUp() override
    {
        ChainStateTest::SetUp();
        SetTipReleasedHook([this] { ++nWakes; });
        chain = tree.Chain(2);
        LOCK(cs_main);
        for (CBlockIndex* pindex : chain) setDirtyBlockIndex.insert(pindex);
    }
    void TearDown() override
    {
        SetTipReleasedHook({});
        ChainStateTest::TearDown();
    }

    bool Stored(const CBlockIndex* pindex)
    {
        return pblocktree->Exists(std::make_pair(DB_BLOCK_INDEX, pindex->GetBlockHash()));
    }

    std::vector<CBlockIndex*> chain;
    int nWakes = 0;
};

TEST_F(HandedBlocksTest, AnnouncementsWaitForTheSyncOfEveryCallHoldingTheBlock)
{
    const uint256 a = chain[1]->GetBlockHash();
    const uint256 b = chain[2]->GetBlockHash();
    EXPECT_FALSE(AwaitsSync(a));
    {
        HandedBlocks later;
        later.Hold(b);
        {
            HandedBlocks call;
            call.Hold(a);
            call.Hold(b);
            EXPECT_TRUE(AwaitsSync(a));
            EXPECT_TRUE(AwaitsSync(b));
            EXPECT_FALSE(Stored(chain[1]));

            CValidationState state;
            ASSERT_TRUE(call.Sync(state));
            EXPECT_TRUE(Stored(chain[1]));
            EXPECT_TRUE(Stored(chain[2]));
            EXPECT_FALSE(AwaitsSync(a));
            EXPECT_TRUE(AwaitsSync(b)); // the other call holds it still
            EXPECT_EQ(nWakes, 1);
        }
        EXPECT_EQ(nWakes, 1); // nothing left to sync
        EXPECT_TRUE(AwaitsSync(b));
    }
    // A call that ends without its sync makes it as it ends.
    EXPECT_FALSE(AwaitsSync(b));
    EXPECT_EQ(nWakes, 2);
}

TEST_F(HandedBlocksTest, AFailedSyncKeepsTheAnnouncementsWaiting)
{
    const uint256 a = chain[1]->GetBlockHash();
    HandedBlocks call;
    call.Hold(a);
    disk.freeBytes = 0;
    CValidationState state;
    EXPECT_FALSE(call.Sync(state));
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_TRUE(AwaitsSync(a));
    EXPECT_FALSE(Stored(chain[1]));
    EXPECT_EQ(nWakes, 0);

    disk.freeBytes = uint64_t{1} << 40;
    state = CValidationState();
    ASSERT_TRUE(call.Sync(state));
    EXPECT_FALSE(AwaitsSync(a));
    EXPECT_TRUE(Stored(chain[1]));
}

} // namespace
