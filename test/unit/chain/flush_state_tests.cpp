#include "chain/flush_state.h"

#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainstate_fixture.h"
#include "primitives/coin_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chainstatetest::ChainStateTest;
using chainstatetest::MiB;
using dbtest::Filled;

// Counts the best-chain announcements and keeps the last locator.
class BestChainListener : public CValidationInterface
{
public:
    void SetBestChain(const CBlockLocator& locator) override
    {
        ++calls;
        last = locator;
    }
    int calls = 0;
    CBlockLocator last;
};

class Flush : public ChainStateTest
{
protected:
    explicit Flush(const std::vector<std::string>& options = {}) : ChainStateTest(options) {}

    void SetUp() override
    {
        ChainStateTest::SetUp();
        RegisterValidationInterface(&listener);
        // A small chain with every entry dirty, one file with statistics, and coins in the cache.
        chain = tree.Chain(3);
        LOCK2(cs_main, cs_LastBlockFile);
        chainActive.SetTip(chain.back());
        for (CBlockIndex* pindex : chain) setDirtyBlockIndex.insert(pindex);
        vinfoBlockFile.resize(1);
        vinfoBlockFile[0].AddBlock(3, 1500000000);
        vinfoBlockFile[0].nSize = 4000;
        setDirtyFileInfo.insert(0);
        AddCoins(5);
        pcoinsTip->SetBestBlock(chain.back()->GetBlockHash());
    }
    void TearDown() override
    {
        UnregisterValidationInterface(&listener);
        ChainStateTest::TearDown();
    }

    void AddCoins(int n)
    {
        for (int i = 0; i < n; ++i) {
            pcoinsTip->AddCoin(COutPoint(Filled(0x40), nextCoin++),
                               Coin(CTxOut(1000, cointest::KeyHashScript()), 1, false), false);
        }
    }

    bool Run(FlushStateMode mode)
    {
        LogCapture capture;
        state = CValidationState();
        const bool ok = FlushStateToDisk(state, mode);
        log = capture.Finish();
        return ok;
    }

    // Whether the block-tree database holds the index records of the chain and the file.
    bool IndexWritten()
    {
        int last = -1;
        if (!pblocktree->ReadLastBlockFile(last)) return false;
        CBlockFileInfo info;
        EXPECT_TRUE(pblocktree->ReadBlockFileInfo(0, info));
        for (const CBlockIndex* pindex : chain) {
            EXPECT_TRUE(pblocktree->Exists(std::make_pair(DB_BLOCK_INDEX, pindex->GetBlockHash())));
        }
        return true;
    }
    bool CoinsWritten() { return pcoinsdbview->GetBestBlock() == chain.back()->GetBlockHash(); }
    bool IndexStillDirty() { return setDirtyBlockIndex.size() == chain.size() && setDirtyFileInfo.count(0) == 1; }

    BestChainListener listener;
    std::vector<CBlockIndex*> chain;
    CValidationState state;
    std::string log;
    uint32_t nextCoin = 0;
};

TEST_F(Flush, PeriodicFlushRightAfterStartWritesNothing)
{
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_FALSE(IndexWritten());
    EXPECT_TRUE(IndexStillDirty());
    EXPECT_FALSE(CoinsWritten());
    EXPECT_EQ(listener.calls, 0);
    ASSERT_TRUE(Run(FLUSH_STATE_NONE));
    ASSERT_TRUE(Run(FLUSH_STATE_IF_NEEDED)); // the cache is far below its budget
    EXPECT_FALSE(IndexWritten());
}

TEST_F(Flush, ByTime)
{
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC)); // starts the intervals
    AdvanceSeconds(3600);
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_FALSE(IndexWritten()); // not yet past the hour

    AdvanceSeconds(1);
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_TRUE(setDirtyFileInfo.empty());
    EXPECT_FALSE(CoinsWritten()); // coins only daily
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 5u);
    EXPECT_EQ(listener.calls, 1);

    AdvanceSeconds(86400 - 3601);
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_FALSE(CoinsWritten());
    EXPECT_EQ(listener.calls, 2); // another hour since the last announcement
    AdvanceSeconds(1);
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_TRUE(CoinsWritten());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 0u);
    EXPECT_EQ(listener.calls, 3); // every full flush announces
    EXPECT_EQ(listener.last.vHave.front(), chain.back()->GetBlockHash());
}

TEST_F(Flush, AlwaysWritesEverythingAndAnnouncesTheTip)
{
    FlushStateToDisk();
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(CoinsWritten());
    EXPECT_EQ(listener.calls, 1);
    ASSERT_EQ(listener.last.vHave.size(), chain.size());
    EXPECT_EQ(listener.last.vHave.back(), chain.front()->GetBlockHash());

    // Nothing dirty, within the hour: announced again only in always mode.
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_EQ(listener.calls, 1);
    ASSERT_TRUE(Run(FLUSH_STATE_ALWAYS));
    EXPECT_EQ(listener.calls, 2);
}

struct SizeCase {
    const char* name;
    FlushStateMode mode;
    // The coins budget relative to the cache's count, twice its memory use.
    int64_t budgetOffset;
    // The pool's memory use in units of its limit (-maxmempool's default).
    double poolFill;
    bool flushes;
};

class FlushBySize : public Flush, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(FlushBySize, FlushesWhenTheCacheOutgrowsItsShare)
{
    const SizeCase& c = GetParam();
    const int64_t counted = static_cast<int64_t>(2 * pcoinsTip->DynamicMemoryUsage());
    nCoinCacheUsage = static_cast<size_t>(counted + c.budgetOffset);
    mempoolUsage = static_cast<size_t>(c.poolFill * 300 * 1000000);
    ASSERT_TRUE(Run(c.mode));
    EXPECT_EQ(CoinsWritten(), c.flushes);
    EXPECT_EQ(IndexWritten(), c.flushes);
}

// Periodic mode counts the budget plus what the pool leaves free of its limit, and flushes above
// 90 per cent of that (or 20 MiB below it, whichever is more).
INSTANTIATE_TEST_SUITE_P(
    Cases, FlushBySize,
    ::testing::Values(SizeCase{"IfNeededOverBudget", FLUSH_STATE_IF_NEEDED, -1, 0, true},
                      SizeCase{"IfNeededAtBudget", FLUSH_STATE_IF_NEEDED, 0, 0, false},
                      SizeCase{"PeriodicPoolFull", FLUSH_STATE_PERIODIC, 0, 1.0, true},
                      SizeCase{"PeriodicPoolOverItsLimit", FLUSH_STATE_PERIODIC, 0, 2.0, true},
                      SizeCase{"PeriodicPoolEmpty", FLUSH_STATE_PERIODIC, 0, 0, false},
                      SizeCase{"PeriodicTenPerCentHeadroom", FLUSH_STATE_PERIODIC, 0, 0.95, false},
                      SizeCase{"None", FLUSH_STATE_NONE, -1000000, 1.0, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(Flush, FailedIndexWriteKeepsEverythingAndSkipsTheCoins)
{
    indexEnv.failWrites = true;
    EXPECT_FALSE(Run(FLUSH_STATE_ALWAYS));
    indexEnv.failWrites = false;
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(state.GetRejectReason(), "System error while flushing: Database I/O error");
    EXPECT_NE(log.find("*** System error while flushing: Database I/O error\n"), std::string::npos);
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: A fatal internal error occurred, see debug.log for details"}));
    EXPECT_TRUE(ShutdownRequested());

    // The dirty sets and the cache are as they were; the coins' best block did not move ahead
    // of the index.
    EXPECT_TRUE(IndexStillDirty());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 5u);
    EXPECT_FALSE(IndexWritten());
    EXPECT_TRUE(pcoinsdbview->GetBestBlock().IsNull());
    EXPECT_EQ(listener.calls, 0);

    // The shutdown flush then writes a consistent state.
    FlushStateToDisk();
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(CoinsWritten());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 0u);
}

// What a block the node made needs before it is named, and what an import writes of the blocks it
// stored: the block index written and synced, not the coins, no announcement of the chain state
// (the wallet's record of the best chain waits for the chain state's own flush); a failed write
// keeps everything for the next try.
TEST_F(Flush, SyncOfBlocksAndIndexWritesTheIndexAlone)
{
    indexEnv.failWrites = true;
    state = CValidationState();
    EXPECT_FALSE(SyncBlocksAndIndex(state));
    indexEnv.failWrites = false;
    EXPECT_EQ(state.GetRejectReason(), "System error while flushing: Database I/O error");
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_TRUE(IndexStillDirty());
    EXPECT_FALSE(IndexWritten());

    state = CValidationState();
    ASSERT_TRUE(SyncBlocksAndIndex(state));
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_TRUE(setDirtyFileInfo.empty());
    EXPECT_FALSE(CoinsWritten());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 5u);
    EXPECT_EQ(listener.calls, 0);

    disk.freeBytes = 0;
    state = CValidationState();
    EXPECT_FALSE(SyncBlocksAndIndex(state));
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
}

TEST_F(Flush, FailedCoinsWriteKeepsTheCache)
{
    coinsEnv.failWrites = true;
    EXPECT_FALSE(Run(FLUSH_STATE_ALWAYS));
    coinsEnv.failWrites = false;
    EXPECT_EQ(state.GetRejectReason(), "System error while flushing: Database I/O error");
    // The index went down first; the coins stay cached, every one still to be written.
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 5u);
    EXPECT_TRUE(pcoinsdbview->GetBestBlock().IsNull());

    FlushStateToDisk();
    EXPECT_TRUE(CoinsWritten());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(pcoinsdbview->HaveCoin(COutPoint(Filled(0x40), i)));

    // Both databases reopen to the same state.
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20);
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    EXPECT_TRUE(IndexWritten());
    EXPECT_TRUE(CoinsWritten());
}

TEST_F(Flush, LowDiskStopsBeforeWriting)
{
    disk.freeBytes = 10 * MiB;
    EXPECT_FALSE(Run(FLUSH_STATE_ALWAYS));
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_TRUE(IndexStillDirty());
    EXPECT_FALSE(IndexWritten());

    // Room for the index, not for the coins (192 bytes each beyond the 50 MiB).
    disk.freeBytes = 50 * MiB + 192 * 5 - 1;
    EXPECT_FALSE(Run(FLUSH_STATE_ALWAYS));
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_TRUE(IndexWritten());
    EXPECT_FALSE(CoinsWritten());
    EXPECT_EQ(pcoinsTip->GetCacheSize(), 5u);
}

class FlushSmallPool : public Flush
{
protected:
    FlushSmallPool() : Flush({"-maxmempool=1"}) {}
};

TEST_F(FlushSmallPool, PoolLimitComesFromTheOption)
{
    // No budget of its own: the cache may use 90 per cent of the pool's 1 MB.
    nCoinCacheUsage = 0;
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_FALSE(CoinsWritten());
    AddCoins(5000);
    ASSERT_GT(2 * pcoinsTip->DynamicMemoryUsage(), 900000u);
    ASSERT_TRUE(Run(FLUSH_STATE_PERIODIC));
    EXPECT_TRUE(CoinsWritten());
}

} // namespace
