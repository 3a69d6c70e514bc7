// The pool's memory estimate, the construction state and the estimator forwards.
#include "mempool_test_util.h"

#include <gtest/gtest.h>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::MakeTx;

// Checks a pool's memory estimate against a sum over a small known graph, then what a pool reports
// before it has seen any block data. Each test makes its own pool, so counters and records start
// from the constructor's values.
TEST(MempoolMemoryTest, TheEstimateIsFixedCostsPerRecordPlusEntryHeapAndLinks)
{
    CTxMemPool pool(CFeeRate(1000));
    EXPECT_EQ(pool.MemoryUsage(), 0u);
    // This hash has no transaction in the pool, yet its record is kept and costs 96 bytes.
    pool.PrioritiseTransaction(ChainOutpoint(77).hash, "x", 1, 0);
    EXPECT_EQ(pool.MemoryUsage(), 96u);

    // Two roots, a child of both with three inputs, and a grandchild: 4 entries, 3 links,
    // 1 + 1 + 3 + 1 spent outpoints.
    const CMutableTransaction a = AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000, 5000}), EntryBuilder());
    const CMutableTransaction b = AddTx(pool, MakeTx({ChainOutpoint(2)}, {5000}), EntryBuilder());
    // Two inputs spend outputs of the same parent, but that makes one link: c has the parents a
    // and b, not three.
    const CMutableTransaction c = AddTx(
        pool, MakeTx({COutPoint(a.GetHash(), 0), COutPoint(a.GetHash(), 1), COutPoint(b.GetHash(), 0)}, {9000}),
        EntryBuilder());
    const CMutableTransaction d = AddTx(pool, MakeTx({COutPoint(c.GetHash(), 0)}, {8000}), EntryBuilder());
    pool.PrioritiseTransaction(d.GetHash(), "d", 0, 3);

    size_t nHeap = 0;
    for (const auto& tx : {a, b, c, d}) nHeap += EntryOf(pool, tx.GetHash()).GetUsageSize();
    // Each link is held twice, as a parent on one side and a child on the other.
    const size_t nLinkMembers = 2 * 3;
    EXPECT_EQ(pool.GetCachedInnerUsage(), nHeap + 64 * nLinkMembers);
    // The fixed part is 1344 + 672 + 192 + 640 = 2848, and the links add 384.
    EXPECT_EQ(pool.MemoryUsage(), 336 * 4 + 112 * 6 + 96 * 2 + 160 * 4 + nHeap + 64 * nLinkMembers);

    // Everything but the prioritisation records goes again with the entries.
    std::list<CTransaction> removed;
    pool.RemoveRecursive(CTransaction(a), removed);
    // Removing a took c and d with it, so only b is left for this call.
    pool.RemoveRecursive(CTransaction(b), removed);
    EXPECT_EQ(pool.MemoryUsage(), 96u * 2);
}

TEST(MempoolMemoryTest, ConstructionStateAndTheEstimatesOfAPoolWithoutData)
{
    CTxMemPool pool(CFeeRate(1000));
    EXPECT_EQ(pool.GetTransactionsUpdated(), 1u);
    // The unsigned counter wraps: 1 + 0xffffffff gives 0.
    pool.BumpTransactionsUpdated(0xffffffffu);
    EXPECT_EQ(pool.GetTransactionsUpdated(), 0u);
    EXPECT_EQ(pool.GetCheckFrequency(), 0u);
    EXPECT_EQ(pool.GetMinReasonableRelayFee(), CFeeRate(1000));
    EXPECT_EQ(mempool.GetMinReasonableRelayFee(), CFeeRate(1000));

    EXPECT_EQ(pool.EstimateFee(2), CFeeRate(0));
    EXPECT_EQ(pool.EstimatePriority(2), -1);
    int nFound = 0;
    EXPECT_EQ(pool.EstimateSmartFee(3, &nFound), CFeeRate(0));
    // The search went through the longer targets up to the last one without finding an answer.
    EXPECT_EQ(nFound, FEE_ESTIMATOR_MAX_TARGET);
    EXPECT_EQ(pool.EstimateSmartFee(0, &nFound), CFeeRate(0));
    // Target 0 is refused without a search, so the found target stays 0.
    EXPECT_EQ(nFound, 0);
    EXPECT_EQ(pool.EstimateSmartPriority(3, &nFound), -1);
    EXPECT_EQ(nFound, FEE_ESTIMATOR_MAX_TARGET);

    // After an eviction the smart answers follow the pool's minimum fee.
    AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000}), EntryBuilder().Fee(0));
    // The evicted transaction paid nothing, so the pool's minimum becomes 0 plus the 1000 of the
    // relay fee.
    pool.TrimToSize(0);
    EXPECT_EQ(pool.EstimateSmartFee(3, &nFound), CFeeRate(1000));
    EXPECT_EQ(nFound, FEE_ESTIMATOR_MAX_TARGET);
    EXPECT_EQ(pool.EstimateSmartPriority(3, &nFound), 2e25);
    // The priority answer comes at the target asked for, while the fee answer above still reports
    // the last target.
    EXPECT_EQ(nFound, 3);
}
