// Removal: recursive and single, conflicts, a connected block, emptying, and prioritisation
// records with their lifetimes.
#include "mempool_test_util.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::HashesInOrder;
using mempooltest::MakeTx;
using mempooltest::RecordingFeeEstimator;

namespace {

// Keeps the list's order, so comparing the result with a sorted vector also checks the order of
// removal.
std::vector<uint256> Hashes(const std::list<CTransaction>& txs)
{
    std::vector<uint256> hashes;
    for (const CTransaction& tx : txs) hashes.push_back(tx.GetHash());
    return hashes;
}

// Works on its own copy. It builds the expected ascending hash order, and also levels lists whose
// order a test does not want to check.
std::vector<uint256> Sorted(std::vector<uint256> hashes)
{
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// The pool's totals recomputed from its entries and links.
void ExpectTotalsConsistent(const CTxMemPool& pool)
{
    LOCK(pool.cs);
    uint64_t nUsage = 0, nSize = 0;
    size_t nNextTx = 0;
    for (auto it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
        // Every link appears twice in this sum, once as a child and once as a parent, matching how
        // the pool charges 64 for each end.
        nUsage += it->GetUsageSize() + 64 * (pool.GetMemPoolParents(it).size() + pool.GetMemPoolChildren(it).size());
        nSize += it->GetTxSize();
        // Each input of a pool transaction must have exactly one spend record, so leftover records
        // after a removal show up as a surplus.
        nNextTx += it->GetTx().vin.size();
    }
    EXPECT_EQ(pool.GetCachedInnerUsage(), nUsage);
    EXPECT_EQ(pool.GetTotalTxSize(), nSize);
    EXPECT_EQ(pool.mapNextTx.size(), nNextTx);
    // An entry without parents or children still has its link record, so the two counts must
    // agree.
    EXPECT_EQ(pool.GetLinksCount(), pool.mapTx.size());
}

// A -> B -> C, and D spending A's second output.
class MempoolRemovalTest : public testing::Test
{
protected:
    // The pool takes ownership of the estimator, while the shared log stays readable from the
    // tests. The four transactions go in parent first so that their links form, and their
    // different fees make each one recognisable in a package total.
    MempoolRemovalTest()
        : log(std::make_shared<RecordingFeeEstimator::Log>()),
          pool(CFeeRate(1000), std::make_unique<RecordingFeeEstimator>(log))
    {
        a = AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000, 5000}), EntryBuilder().Fee(100));
        b = AddTx(pool, MakeTx({COutPoint(a.GetHash(), 0)}, {4000}), EntryBuilder().Fee(200));
        c = AddTx(pool, MakeTx({COutPoint(b.GetHash(), 0)}, {3000}), EntryBuilder().Fee(300));
        d = AddTx(pool, MakeTx({COutPoint(a.GetHash(), 1)}, {4000}), EntryBuilder().Fee(400));
    }

    bool Linked(const CMutableTransaction& parent, const CMutableTransaction& child) const
    {
        // Reads the parent's side of the link alone. Both transactions must be in the pool, since
        // the results of find are used unchecked.
        LOCK(pool.cs);
        return pool.GetMemPoolChildren(pool.mapTx.find(parent.GetHash())).count(pool.mapTx.find(child.GetHash())) != 0;
    }

    // Must be declared before pool: members are initialised in declaration order, and the pool's
    // estimator is built from this log.
    std::shared_ptr<RecordingFeeEstimator::Log> log;
    CTxMemPool pool;
    CMutableTransaction a, b, c, d;
};

} // namespace

TEST_F(MempoolRemovalTest, RecursiveRemovalTakesTheDescendantsInHashOrder)
{
    const unsigned int nUpdated = pool.GetTransactionsUpdated();
    std::list<CTransaction> removed;
    pool.RemoveRecursive(CTransaction(b), removed);

    // The removed list is compared unsorted on the left, so its hash order is part of the check.
    // The estimator's log is sorted first, because its order is not.
    EXPECT_EQ(Hashes(removed), Sorted({b.GetHash(), c.GetHash()}));
    EXPECT_EQ(Sorted(log->removed), Sorted({b.GetHash(), c.GetHash()}));
    EXPECT_EQ(pool.Size(), 2u);
    // The counter rises once per removed entry, not once per call.
    EXPECT_EQ(pool.GetTransactionsUpdated(), nUpdated + 2);
    const CTxMemPoolEntry& ea = EntryOf(pool, a.GetHash());
    EXPECT_EQ(ea.GetCountWithDescendants(), 2u);
    // a and d remain in the package: 100 + 400. The fees of b and c, 200 and 300, have both been
    // taken off.
    EXPECT_EQ(ea.GetModFeesWithDescendants(), 500);
    EXPECT_EQ(ea.GetSizeWithDescendants(), ea.GetTxSize() + EntryOf(pool, d.GetHash()).GetTxSize());
    EXPECT_FALSE(pool.IsSpent(COutPoint(a.GetHash(), 0)));
    ExpectTotalsConsistent(pool);
}

TEST_F(MempoolRemovalTest, ATransactionOutsideThePoolTakesItsSpendersOnlyWhenRecursive)
{
    // a leaves the pool, as in a block, without its children.
    std::list<CTransaction> removed;
    pool.RemoveRecursive(CTransaction(a), removed, false);
    EXPECT_EQ(Hashes(removed), std::vector<uint256>{a.GetHash()});

    // Out of the pool now: non-recursive does nothing, recursive takes every spender's package.
    removed.clear();
    pool.RemoveRecursive(CTransaction(a), removed, false);
    EXPECT_TRUE(removed.empty());
    // The spenders are found through a's outputs even though a has no entry: b and d directly, c
    // through b. Since a is not in the pool, it is not in the list either.
    pool.RemoveRecursive(CTransaction(a), removed);
    EXPECT_EQ(Hashes(removed), Sorted({b.GetHash(), c.GetHash(), d.GetHash()}));
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(pool.MemoryUsage(), 0u);
    ExpectTotalsConsistent(pool);
}

TEST_F(MempoolRemovalTest, SingleRemovalUnlinksTheChildrenAndLowersTheAncestorsByItselfOnly)
{
    // A copy, because the pool changes its own entry during the removal; a reference would show
    // the new totals.
    const CTxMemPoolEntry before = EntryOf(pool, a.GetHash());
    const size_t nSizeB = EntryOf(pool, b.GetHash()).GetTxSize();
    std::list<CTransaction> removed;
    pool.RemoveRecursive(CTransaction(b), removed, false);

    EXPECT_TRUE(pool.HasTransaction(c.GetHash()));
    LOCK(pool.cs);
    EXPECT_TRUE(pool.GetMemPoolParents(pool.mapTx.find(c.GetHash())).empty());
    const CTxMemPoolEntry& ea = EntryOf(pool, a.GetHash());
    // The count falls from 4 to 3 and the fees from 1000 to 800. c is no longer linked to a
    // through b, yet its share stays in a's totals, unlike in a recursive removal, which subtracts
    // c as well.
    EXPECT_EQ(ea.GetCountWithDescendants(), before.GetCountWithDescendants() - 1);
    EXPECT_EQ(ea.GetSizeWithDescendants(), before.GetSizeWithDescendants() - nSizeB);
    EXPECT_EQ(ea.GetModFeesWithDescendants(), before.GetModFeesWithDescendants() - 200);
    ExpectTotalsConsistent(pool);
}

TEST_F(MempoolRemovalTest, ConflictsGoWithTheirDescendantsButNeverTheGivenTransaction)
{
    pool.PrioritiseTransaction(b.GetHash(), "b", 0, 10);
    pool.PrioritiseTransaction(c.GetHash(), "c", 0, 10);
    pool.PrioritiseTransaction(d.GetHash(), "d", 0, 10);

    // A rival of b spending the same output of a, and an unspent chain coin.
    const CTransaction rival(MakeTx({ChainOutpoint(50), COutPoint(a.GetHash(), 0)}, {1}));
    std::list<CTransaction> removed;
    // The chain coin has no spender in the pool and adds nothing; the output of a leads to b, and
    // c follows as its descendant.
    pool.RemoveConflicts(rival, removed);
    EXPECT_EQ(Hashes(removed), Sorted({b.GetHash(), c.GetHash()}));
    EXPECT_EQ(pool.mapDeltas.count(b.GetHash()), 0u);
    // Only the direct spender's record goes.
    EXPECT_EQ(pool.mapDeltas.count(c.GetHash()), 1u);
    EXPECT_EQ(pool.mapDeltas.count(d.GetHash()), 1u);

    // Given a pool transaction, its own spends are not conflicts.
    removed.clear();
    // d is the recorded spender of its own input, so the search does find it; it must be
    // recognised as the given transaction and kept.
    pool.RemoveConflicts(CTransaction(d), removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(pool.HasTransaction(d.GetHash()));
    ExpectTotalsConsistent(pool);
}

TEST_F(MempoolRemovalTest, ABlockTakesItsTransactionsAndConflictsAndTellsTheEstimator)
{
    // x spends a chain coin that the block's t spends too; y is x's child.
    const CMutableTransaction x = AddTx(pool, MakeTx({ChainOutpoint(60)}, {7000}), EntryBuilder().Fee(10));
    const CMutableTransaction y = AddTx(pool, MakeTx({COutPoint(x.GetHash(), 0)}, {6000}), EntryBuilder().Fee(10));
    const CMutableTransaction t = MakeTx({ChainOutpoint(60)}, {6500});
    // t gets a record as well although it never enters the pool, so the test can see the block
    // clear that too.
    for (const auto& tx : {a, b, x, y, t}) pool.PrioritiseTransaction(tx.GetHash(), "", 0, 1);

    std::list<CTransaction> conflicts;
    // a is in the pool and t is not. a therefore leaves as mined, without its children, while t
    // matters through the coin it shares with x.
    pool.RemoveForBlock({CTransaction(a), CTransaction(t)}, 77, conflicts, false);

    // a has left the pool too but is not listed, since it was mined and did not conflict. y is
    // there as x's descendant.
    EXPECT_EQ(Hashes(conflicts), Sorted({x.GetHash(), y.GetHash()}));
    EXPECT_FALSE(pool.HasTransaction(a.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(b.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(d.GetHash()));
    EXPECT_TRUE(Linked(b, c));
    {
        LOCK(pool.cs);
        // b outlives its mined parent and becomes an entry without pool parents, while its link to
        // c is untouched.
        EXPECT_TRUE(pool.GetMemPoolParents(pool.mapTx.find(b.GetHash())).empty());
    }
    // Prioritisation ends for mined transactions and direct conflicts, not for the rest.
    EXPECT_EQ(pool.mapDeltas.count(a.GetHash()), 0u);
    EXPECT_EQ(pool.mapDeltas.count(t.GetHash()), 0u);
    EXPECT_EQ(pool.mapDeltas.count(x.GetHash()), 0u);
    // y was removed only as a descendant, so its record survives and would apply if y came back.
    EXPECT_EQ(pool.mapDeltas.count(y.GetHash()), 1u);
    EXPECT_EQ(pool.mapDeltas.count(b.GetHash()), 1u);

    ASSERT_EQ(log->blocks.size(), 1u);
    EXPECT_EQ(log->blocks[0].nHeight, 77u);
    // t is missing because the estimator hears just of those block transactions that were in the
    // pool.
    EXPECT_EQ(log->blocks[0].confirmed, std::vector<uint256>{a.GetHash()});
    EXPECT_FALSE(log->blocks[0].fCurrent);
    // The mined entry left through the estimator's removal before its block was processed.
    EXPECT_NE(std::find(log->removed.begin(), log->removed.end(), a.GetHash()), log->removed.end());
    ExpectTotalsConsistent(pool);
}

TEST_F(MempoolRemovalTest, ClearEmptiesThePoolButKeepsPrioritisation)
{
    EXPECT_EQ(log->added.size(), 4u);
    EXPECT_TRUE(log->added[0].second);
    pool.PrioritiseTransaction(a.GetHash(), "a", 0, 5);
    // A second record, under a hash with no transaction in the pool, so the usage after clearing
    // must count two.
    pool.PrioritiseTransaction(uint256(), "z", 1, 0);
    const unsigned int nUpdated = pool.GetTransactionsUpdated();
    pool.Clear();
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(pool.GetTotalTxSize(), 0u);
    EXPECT_TRUE(pool.mapNextTx.empty());
    // Emptying counts as one update however many entries it drops.
    EXPECT_EQ(pool.GetTransactionsUpdated(), nUpdated + 1);
    // With no entries left, the two prioritisation records are all that memory usage still covers.
    EXPECT_EQ(pool.MemoryUsage(), 2 * CTxMemPool::DELTA_USAGE);
    EXPECT_EQ(pool.GetMinFee(1000000), CFeeRate(0));

    // The record applies again when the transaction comes back.
    AddTx(pool, a, EntryBuilder().Fee(100));
    // 100 from the entry plus the 5 recorded before the pool was emptied.
    EXPECT_EQ(EntryOf(pool, a.GetHash()).GetModifiedFee(), 105);
}

TEST_F(MempoolRemovalTest, PrioritisingRecordsAndReordersAndLogs)
{
    const uint256 absent = MakeTx({ChainOutpoint(70)}, {1}).GetHash();
    LogCapture capture;
    pool.PrioritiseTransaction(absent, "absent", 1.5, 1000);
    // A hash outside the pool gets a record and nothing more; the number of entries stays at 4.
    EXPECT_EQ(pool.mapDeltas.at(absent), std::make_pair(1.5, CAmount(1000)));
    EXPECT_EQ(pool.Size(), 4u);

    // c pays the least per byte; a large delta puts it first for mining, and its ancestors' packages
    // carry the delta.
    const CTxMemPoolEntry beforeA = EntryOf(pool, a.GetHash());
    // Successive deltas add up: 100000 - 20000 leaves 80000, which is what c and every ancestor's
    // package must show.
    pool.PrioritiseTransaction(c.GetHash(), "c-text", 0, 100000);
    pool.PrioritiseTransaction(c.GetHash(), "c-text", 0, -20000);
    const std::string text = capture.Finish();
    // The log prints the fee in whole coins with trailing zeros cut, so 1000 reads 0.00001 and
    // -20000 reads -0.0002.
    EXPECT_NE(text.find("PrioritiseTransaction: absent priority += 1.500000, fee += 0.00001\n"), std::string::npos);
    EXPECT_NE(text.find("PrioritiseTransaction: c-text priority += 0.000000, fee += -0.0002\n"), std::string::npos);

    EXPECT_EQ(EntryOf(pool, c.GetHash()).GetFeeDelta(), 80000);
    EXPECT_EQ(HashesInOrder<mining_score>(pool).front(), c.GetHash());
    EXPECT_EQ(EntryOf(pool, a.GetHash()).GetModFeesWithDescendants(), beforeA.GetModFeesWithDescendants() + 80000);
    EXPECT_EQ(EntryOf(pool, b.GetHash()).GetModFeesWithDescendants(), 200 + 300 + 80000);
    // d is c's relative only through a, not its ancestor, so its package keeps its own 400.
    EXPECT_EQ(EntryOf(pool, d.GetHash()).GetModFeesWithDescendants(), 400);

    pool.ClearPrioritisation(absent);
    EXPECT_EQ(pool.mapDeltas.count(absent), 0u);
    double dPriority = 2;
    CAmount nFee = 3;
    // With the record gone, the call must leave both values as they were passed in.
    pool.ApplyDeltas(absent, dPriority, nFee);
    EXPECT_EQ(dPriority, 2);
    EXPECT_EQ(nFee, 3);
}
