// The pool entry: its sizes and heap estimate, priority, descendant totals and the dirty state.
#include "mempool_test_util.h"

#include "mempool/txmempool_entry.h"
#include "primitives/memusage.h"

#include <gtest/gtest.h>

using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeTx;
using mempooltest::ScriptOfSize;

// Builds entries from small hand-made transactions and compares what they report with values
// worked out from the same transactions, so no serialized size is written down as a number. The
// descendant test changes one entry step by step, and each step starts from the totals the step
// before it left. The death test feeds values that break a condition and expects the process to
// end with that condition's text.
TEST(MempoolEntryTest, SizesComeFromTheSerializedTransaction)
{
    CMutableTransaction mtx = MakeTx({ChainOutpoint(1), ChainOutpoint(2)}, {1000, 2000});
    mtx.vin[0].scriptSig = ScriptOfSize(120);
    const CTransaction tx(mtx);
    const CTxMemPoolEntry entry = EntryBuilder().Fee(500).FromTx(mtx);

    EXPECT_EQ(entry.GetTxSize(), tx.GetTotalSize());
    // Each input is not charged for 41 bytes and up to 110 bytes of its signature script.
    EXPECT_EQ(entry.GetModSize(), tx.GetTotalSize() - (41 + 110) - 41);
    EXPECT_EQ(entry.GetFee(), 500);
    EXPECT_EQ(entry.GetModifiedFee(), 500);
    // A new entry counts itself as its first descendant, so the count starts at 1 and the totals
    // at its own size and fee.
    EXPECT_EQ(entry.GetCountWithDescendants(), 1u);
    EXPECT_EQ(entry.GetSizeWithDescendants(), entry.GetTxSize());
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 500);
    EXPECT_FALSE(entry.IsDirty());
}

TEST(MempoolEntryTest, HeapUsageCountsVectorBlocksAndLongScripts)
{
    CMutableTransaction mtx = MakeTx({ChainOutpoint(1)}, {1000, 2000, 3000});
    mtx.vin[0].scriptSig = ScriptOfSize(100);      // on the heap
    mtx.vout[0].scriptPubKey = ScriptOfSize(28);   // the last size kept inline
    mtx.vout[1].scriptPubKey = ScriptOfSize(29);   // the first on the heap
    const CTransaction tx(mtx);
    // The sum below is written for blocks of exactly these capacities. A vector with spare room
    // would make it wrong, so the test stops here first.
    ASSERT_EQ(tx.vin.capacity(), 1u);
    ASSERT_EQ(tx.vout.capacity(), 3u);
    ASSERT_EQ(tx.vin[0].scriptSig.capacity(), 100u);
    ASSERT_EQ(tx.vout[1].scriptPubKey.capacity(), 29u);

    // The 28-byte script adds no term, since inline bytes are already part of sizeof(CTxOut).
    const size_t expected = MallocUsage(sizeof(CTxIn)) + MallocUsage(3 * sizeof(CTxOut)) + 128 /* 100 bytes */ +
                            48 /* 29 bytes */;
    EXPECT_EQ(TransactionHeapUsage(tx), expected);
    EXPECT_EQ(EntryBuilder().FromTx(mtx).GetUsageSize(), expected);

    // The allocation rounding itself: 0 for nothing, else (n + 31) / 16 * 16.
    for (const auto& [n, usage] : std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 32}, {16, 32}, {17, 48}, {100, 128}}) {
        EXPECT_EQ(MallocUsage(n), usage) << n;
    }
}

TEST(MempoolEntryTest, PriorityAgesWithTheInChainInputsAndNeverGoesNegative)
{
    const CMutableTransaction mtx = MakeTx({ChainOutpoint(1)}, {100000});
    const CTxMemPoolEntry entry = EntryBuilder().Priority(1e5).Height(100).InChainValue(50000).FromTx(mtx);
    const double perBlock = 50000.0 / entry.GetModSize();
    ASSERT_LT(100 * perBlock, 1e5 * 10);
    // Height 0 lies 100 blocks before the entry height. Without this bound the unclamped priority
    // there would stay positive and the last check would not reach the clamp at zero.
    ASSERT_GT(100 * perBlock, 1e5);

    EXPECT_DOUBLE_EQ(entry.GetPriority(100), 1e5);
    EXPECT_DOUBLE_EQ(entry.GetPriority(110), 1e5 + 10 * perBlock);
    EXPECT_DOUBLE_EQ(entry.GetPriority(99), 1e5 - perBlock);
    EXPECT_EQ(entry.GetPriority(0), 0);
}

TEST(MempoolEntryTest, DescendantTotalsFollowUpdatesUntilDirty)
{
    CTxMemPoolEntry entry = EntryBuilder().Fee(1000).FromTx(MakeTx({ChainOutpoint(1)}, {5000}));
    const int64_t nSize = static_cast<int64_t>(entry.GetTxSize());

    // The arguments are changes in size, modified fees and count: 1000 + 700 = 1700 and 1 + 2 = 3.
    entry.AdjustDescendantTotals(300, 700, 2);
    EXPECT_EQ(entry.GetSizeWithDescendants(), static_cast<uint64_t>(nSize + 300));
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 1700);
    EXPECT_EQ(entry.GetCountWithDescendants(), 3u);

    // A fee delta moves the package's modified fees by its change only.
    entry.SetFeeDelta(50);
    // The second delta replaces the first: the package goes up by 50, then by 30, so 1700 becomes
    // 1780.
    entry.SetFeeDelta(80);
    EXPECT_EQ(entry.GetModifiedFee(), 1080);
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 1780);

    // Going dirty drops the descendants' share but keeps the fee delta: 1000 + 80 = 1080.
    entry.FlagDirty();
    EXPECT_TRUE(entry.IsDirty());
    EXPECT_EQ(entry.GetSizeWithDescendants(), static_cast<uint64_t>(nSize));
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 1080);
    // The same adjustment that worked above must now leave the totals alone.
    entry.AdjustDescendantTotals(300, 700, 2);
    EXPECT_TRUE(entry.IsDirty());
    EXPECT_EQ(entry.GetSizeWithDescendants(), static_cast<uint64_t>(nSize));
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 1080);
}

TEST(MempoolEntryDeathTest, BrokenInvariantsStopWithTheirText)
{
    // This style runs the death statement in a freshly started process instead of a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CMutableTransaction mtx = MakeTx({ChainOutpoint(1)}, {5000});
    // In-chain inputs worth more than outputs plus fee.
    EXPECT_DEATH(EntryBuilder().Fee(100).InChainValue(5101).FromTx(mtx), "inChainInputValue <= nValueIn");
    // Taking away the entry's whole size leaves 0, which the strict check rejects.
    EXPECT_DEATH(
        {
            CTxMemPoolEntry entry = EntryBuilder().FromTx(mtx);
            entry.AdjustDescendantTotals(-static_cast<int64_t>(entry.GetTxSize()), 0, 0);
        },
        "int64_t\\(nSizeWithDescendants\\) > 0");
    // The size stays valid here, so it is the count, 1 - 1 = 0, that stops the process.
    EXPECT_DEATH(
        {
            CTxMemPoolEntry entry = EntryBuilder().FromTx(mtx);
            entry.AdjustDescendantTotals(0, 0, -1);
        },
        "int64_t\\(nCountWithDescendants\\) > 0");
}
