// Following the best chain on a node's own databases: rounds of connection, reorganisations with
// the pool repaired, invalid blocks, ChainGuard, invalidation and reconsideration by hand.
#include "event_recorder.h"
#include "node_fixture.h"

#include "chain/validation_state.h"
#include "util/log_capture.h"
#include "validation/lighthouse_tip.h"
#include "validation/mempool_accept.h"
#include "validation/chain_activation.h"
#include "validation/tip_change.h"

#include <atomic>
#include <chrono>
#include <thread>

using nodetest::FixtureBlocks;

namespace {

class ChainActivationTest : public nodetest::NodeTest
{
protected:
    static bool InPool(const CMutableTransaction& tx) { return mempool.HasTransaction(tx.GetHash()); }

    static bool Accept(const CMutableTransaction& tx)
    {
        LOCK(cs_main);
        CValidationState state;
        const bool fAccepted = AcceptToMemoryPool(mempool, state, CTransaction(tx), false, nullptr);
        EXPECT_TRUE(fAccepted) << FormatStateMessage(state);
        return fAccepted;
    }

    static uint32_t StatusOf(const CBlockIndex* pindex)
    {
        LOCK(cs_main);
        return pindex->nStatus & BLOCK_FAILED_MASK;
    }
};

} // namespace

TEST_F(ChainActivationTest, AlreadyOnTheBestCandidateNothingHappens)
{
    LoadFixture(10);
    nodetest::EventRecorder events;
    EXPECT_TRUE(Activate());
    EXPECT_TRUE(events.tips.empty());
    EXPECT_TRUE(events.uiBlockTips.empty());
    EXPECT_EQ(Tip()->nHeight, 10);
}

TEST_F(ChainActivationTest, FortyStoredBlocksConnectOneRoundEach)
{
    for (int h = 1; h <= 40; h++) Store(FixtureBlocks()[h]);
    EXPECT_EQ(Tip()->nHeight, 0);

    nodetest::EventRecorder events;
    EXPECT_TRUE(Activate());
    ASSERT_EQ(Tip()->nHeight, 40);
    // Each round stops once the tip gained work, so each block has its own announcement.
    ASSERT_EQ(events.tips.size(), 40u);
    for (int h = 1; h <= 40; h++) {
        EXPECT_EQ(events.tips[h - 1].pindexNew->nHeight, h);
        EXPECT_EQ(events.tips[h - 1].pindexFork->nHeight, h - 1);
    }
    EXPECT_EQ(events.uiBlockTips.size(), 40u);
    EXPECT_EQ(events.checked.size(), 40u);
}

TEST_F(ChainActivationTest, AnInvalidBlockIsMarkedAndTheBlocksBeforeItStay)
{
    LoadFixture();
    CBlockIndex* pindex150 = Tip();
    CBlockIndex* pindex151 = Store(MakeBlock(pindex150));
    CBlockIndex* pindex152 = Store(MakeBlock(pindex151));
    // The coinbase claims a fee the block does not collect: only the connection finds out.
    CBlockIndex* pindex153 = Store(MakeBlock(pindex152, {}, 1));
    ASSERT_NE(pindex153, nullptr);

    nodetest::EventRecorder events;
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip(), pindex152);
    EXPECT_EQ(StatusOf(pindex153), static_cast<uint32_t>(BLOCK_FAILED_VALID));
    EXPECT_FALSE(IsCandidate(pindex153));
    EXPECT_EQ(pindexBestInvalid, pindex153);
    ASSERT_EQ(events.checked.size(), 3u);
    EXPECT_FALSE(events.checked[2].fValid);
    EXPECT_EQ(events.checked[2].reason, "bad-cb-amount");
    ASSERT_EQ(events.tips.size(), 3u);
    // The last round found the invalid block and left the tip where it was.
    EXPECT_EQ(events.tips[2].pindexNew, pindex152);
    EXPECT_EQ(events.tips[2].pindexFork, pindex152);
    EXPECT_EQ(events.uiBlockTips.size(), 2u);
}

TEST_F(ChainActivationTest, AReorganisationReturnsTransactionsAndDropsConflicts)
{
    LoadFixture();
    CBlockIndex* pindex150 = Tip();
    const CAmount nCoin = FixtureCoinbaseValue(1);
    const CMutableTransaction txA = Spend({FixtureCoinbase(1)}, {ToKey(nCoin - 10000)});
    const CMutableTransaction txB = Spend({FixtureCoinbase(2)}, {ToKey(nCoin - 10000)});
    const CBlock blockA = MakeBlock(pindex150, {txA, txB}, 20000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &blockA, true, nullptr, nullptr));
    ASSERT_EQ(Tip()->GetBlockHash(), blockA.GetHash());

    // Children of both block transactions wait in the pool.
    const CMutableTransaction txAChild = Spend({COutPoint(txA.GetHash(), 0)}, {ToKey(nCoin - 20000)});
    const CMutableTransaction txBChild = Spend({COutPoint(txB.GetHash(), 0)}, {ToKey(nCoin - 20000)});
    ASSERT_TRUE(Accept(txAChild));
    ASSERT_TRUE(Accept(txBChild));

    // A competing branch whose first block spends txA's coin otherwise.
    const CMutableTransaction txConflict = Spend({FixtureCoinbase(1)}, {ToKey(nCoin - 30000)});
    const CBlock blockB1 = MakeBlock(pindex150, {txConflict}, 30000, 2);
    ASSERT_TRUE(ProcessNewBlock(Params(), &blockB1, true, nullptr, nullptr));
    EXPECT_EQ(Tip()->GetBlockHash(), blockA.GetHash()); // same work: the first one stays
    const CBlock blockB2 = MakeBlock(EntryOf(blockB1.GetHash()));

    nodetest::EventRecorder events;
    ASSERT_TRUE(ProcessNewBlock(Params(), &blockB2, true, nullptr, nullptr));
    EXPECT_EQ(Tip()->GetBlockHash(), blockB2.GetHash());

    // txB came back and found its child; txA came back and went again with its child.
    EXPECT_TRUE(InPool(txB));
    EXPECT_TRUE(InPool(txBChild));
    EXPECT_FALSE(InPool(txA));
    EXPECT_FALSE(InPool(txAChild));
    EXPECT_EQ(mempool.Size(), 2u);
    {
        LOCK(mempool.cs);
        const auto it = mempool.mapTx.find(txB.GetHash());
        EXPECT_EQ(mempool.GetMemPoolChildren(it).size(), 1u);
        EXPECT_EQ(it->GetCountWithDescendants(), 2u);
        EXPECT_EQ(it->GetSizeWithDescendants(),
                  it->GetTxSize() + CTransaction(txBChild).GetTotalSize());
    }
    LOCK(cs_main);
    mempool.CheckConsistency(*pcoinsTip);

    // One round: disconnect to the fork point, connect both blocks, one announcement.
    ASSERT_EQ(events.tips.size(), 1u);
    EXPECT_EQ(events.tips[0].pindexFork, pindex150);
    EXPECT_EQ(events.uiBlockTips.size(), 1u);
    const auto synced = [&events](const CMutableTransaction& tx, bool fInBlock) {
        for (const auto& sync : events.syncs) {
            if (sync.txid == tx.GetHash() && sync.fInBlock == fInBlock) return true;
        }
        return false;
    };
    EXPECT_TRUE(synced(txA, false));
    EXPECT_TRUE(synced(txAChild, false)); // removed as a conflict of the new chain
    EXPECT_TRUE(synced(txConflict, true));
}

TEST_F(ChainActivationTest, ChainGuardRefusesAReorganisationDeeperThanTen)
{
    LoadFixture();
    CBlockIndex* pindexTip = MineOnTip(3);
    // Twelve blocks on height 142 (the first block whose SHA256D successors have waited out the
    // same-algorithm streak): more work than the active chain, but undoing eleven blocks.
    CBlockIndex* pindexFork = pindexTip->GetAncestor(142);
    for (int i = 0; i < 12; i++) pindexFork = Store(MakeBlock(pindexFork, {}, 0, 2));
    ASSERT_GT(pindexFork->nChainWork, pindexTip->nChainWork);

    nodetest::EventRecorder events;
    LogCapture log;
    EXPECT_TRUE(Activate());
    EXPECT_NE(log.Finish().find("it would undo 11 blocks (max 10)"), std::string::npos);
    EXPECT_EQ(Tip(), pindexTip);
    EXPECT_FALSE(IsCandidate(pindexFork));
    EXPECT_EQ(StatusOf(pindexFork), 0u); // refused, not marked invalid
    EXPECT_TRUE(events.tips.empty());
}

TEST_F(ChainActivationTest, InvalidatingTwoBelowTheTipAndReconsidering)
{
    LoadFixture();
    CBlockIndex* pindex150 = Tip();
    CBlockIndex* pindex149 = pindex150->pprev;
    CBlockIndex* pindex148 = pindex149->pprev;

    nodetest::EventRecorder events;
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(InvalidateBlock(state, Params(), pindex148));
    }
    EXPECT_EQ(Tip(), pindex148->pprev);
    EXPECT_EQ(StatusOf(pindex148), static_cast<uint32_t>(BLOCK_FAILED_VALID | BLOCK_FAILED_CHILD));
    EXPECT_EQ(StatusOf(pindex149), static_cast<uint32_t>(BLOCK_FAILED_CHILD));
    EXPECT_EQ(StatusOf(pindex150), static_cast<uint32_t>(BLOCK_FAILED_CHILD));
    ASSERT_FALSE(events.uiBlockTips.empty());
    EXPECT_EQ(events.uiBlockTips.back(), pindex148->pprev);
    EXPECT_TRUE(Activate()); // nothing better left
    EXPECT_EQ(Tip(), pindex148->pprev);

    {
        LOCK(cs_main);
        EXPECT_TRUE(ResetBlockFailureFlags(pindex148));
    }
    for (CBlockIndex* pindex : {pindex148, pindex149, pindex150}) {
        EXPECT_EQ(StatusOf(pindex), 0u);
        EXPECT_TRUE(IsCandidate(pindex));
    }
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip(), pindex150);
}

TEST_F(ChainActivationTest, InvalidationReturnsBlockTransactionsAndDropsWhatTheLowerTipRefuses)
{
    LoadFixture();
    const CAmount nCoin = FixtureCoinbaseValue(3);
    const CMutableTransaction txInBlock = Spend({FixtureCoinbase(3)}, {ToKey(nCoin - 10000)});
    const CBlock block151 = MakeBlock(Tip(), {txInBlock}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block151, true, nullptr, nullptr));
    CBlockIndex* pindex151 = Tip();
    // Final in block 152, not in a block at 151.
    const CMutableTransaction txLocked =
        Spend({FixtureCoinbase(4)}, {ToKey(nCoin - 10000)}, CTxIn::SEQUENCE_FINAL - 1, 1, 151);
    ASSERT_TRUE(Accept(txLocked));

    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(InvalidateBlock(state, Params(), pindex151));
    }
    EXPECT_EQ(Tip()->nHeight, 150);
    EXPECT_TRUE(InPool(txInBlock));
    EXPECT_FALSE(InPool(txLocked));

    {
        LOCK(cs_main);
        ResetBlockFailureFlags(pindex151);
    }
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip(), pindex151);
    EXPECT_FALSE(InPool(txInBlock));
}

TEST_F(ChainActivationTest, DisconnectBlocksTakesBlocksOffTheTip)
{
    LoadFixture();
    {
        LogCapture log;
        EXPECT_TRUE(DisconnectBlocks(0));
        EXPECT_NE(log.Finish().find("DisconnectBlocks -- Got command to replay 0 blocks\n"), std::string::npos);
    }
    EXPECT_EQ(Tip()->nHeight, 150);
    EXPECT_TRUE(DisconnectBlocks(3));
    EXPECT_EQ(Tip()->nHeight, 147);
    // The disconnected blocks are still the best candidates.
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->nHeight, 150);
}

TEST_F(ChainActivationTest, ReprocessBlocksReconsidersOnlyRecentRejections)
{
    struct Case {
        int64_t nAge;  // seconds since the rejection
        int nTipHeight;
    };
    // Ten blocks look back 3000 seconds.
    for (const Case& c : {Case{2999, 150}, Case{3000, 148}}) {
        SCOPED_TRACE(c.nAge);
        if (Tip()->nHeight != 150) LoadFixture();
        CBlockIndex* pindex149 = Tip()->pprev;
        {
            LOCK(cs_main);
            CValidationState state;
            ASSERT_TRUE(InvalidateBlock(state, Params(), pindex149));
            mapRejectedBlocks.clear();
            mapRejectedBlocks[pindex149->GetBlockHash()] = GetTime() - c.nAge;
        }
        ReprocessBlocks(10);
        EXPECT_EQ(Tip()->nHeight, c.nTipHeight);
        LOCK(cs_main);
        ResetBlockFailureFlags(pindex149);
    }
}

TEST_F(ChainActivationTest, EveryNewTipWakesATipChangeWaiter)
{
    LoadFixture(3);
    // The waiter tests the tip under the mutex (reading it under cs_main) and waits with a long
    // deadline, as the block-template long poll does.
    std::atomic<bool> fWaiting{false};
    std::vector<uint256> seen;
    bool fTimedOut = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(tipChangeMutex);
        uint256 hashLast = Tip()->GetBlockHash();
        while (seen.size() < 3) {
            fWaiting = true;
            if (tipChangeCondition.wait_for(lock, std::chrono::seconds(60)) == std::cv_status::timeout) {
                fTimedOut = true;
                return;
            }
            const uint256 hashNow = Tip()->GetBlockHash();
            if (hashNow != hashLast) seen.push_back(hashNow);
            hashLast = hashNow;
        }
    });
    for (int h = 4; h <= 6; h++) {
        while (!fWaiting) std::this_thread::yield();
        {
            // Taken only once the waiter released it inside its wait: the notification cannot be missed.
            std::lock_guard<std::mutex> lock(tipChangeMutex);
            fWaiting = false;
        }
        ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr));
    }
    waiter.join();
    EXPECT_FALSE(fTimedOut);
    EXPECT_EQ(seen, (std::vector<uint256>{FixtureBlocks()[4].GetHash(), FixtureBlocks()[5].GetHash(),
                                          FixtureBlocks()[6].GetHash()}));
}

TEST_F(ChainActivationTest, EveryNewTipReachesTheUpgradeNoticeLayerAndTheTemplateCounter)
{
    LoadFixture(3);
    std::vector<int> heights;
    SetLighthouseTipHeightFunction([&heights](int nHeight) { heights.push_back(nHeight); });
    const unsigned int nUpdatedBefore = mempool.GetTransactionsUpdated();
    for (int h = 4; h <= 6; h++) ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr));
    EXPECT_TRUE(DisconnectBlocks(1));
    SetLighthouseTipHeightFunction({});
    EXPECT_EQ(heights, (std::vector<int>{4, 5, 6, 5}));
    EXPECT_GE(mempool.GetTransactionsUpdated() - nUpdatedBefore, 4u);
    SetLighthouseTipHeight(7); // without a listener: nothing happens
}

// The hook runs once per activation that moved the tip, after cs_main is free again (another
// thread can take it at once), and not when nothing moved; a cleared hook is not called.
TEST_F(ChainActivationTest, TheTipReleasedHookRunsWithCsMainFreeOnlyWhenTheTipMoved)
{
    for (int h = 1; h <= 3; h++) Store(FixtureBlocks()[h]);
    int nCalls = 0;
    bool fMainFree = true;
    struct ClearAtEnd {
        ~ClearAtEnd() { SetTipReleasedHook(nullptr); }
    } clearAtEnd;
    SetTipReleasedHook([&] {
        nCalls++;
        std::thread other([&] {
            TRY_LOCK(cs_main, lockMain);
            fMainFree &= lockMain.OwnsLock();
        });
        other.join();
    });
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->nHeight, 3);
    EXPECT_EQ(nCalls, 1);
    EXPECT_TRUE(fMainFree);

    EXPECT_TRUE(Activate()); // already on the best candidate
    EXPECT_EQ(nCalls, 1);

    SetTipReleasedHook(nullptr);
    Store(FixtureBlocks()[4]);
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->nHeight, 4);
    EXPECT_EQ(nCalls, 1);
}
