// QueryHashesSince: a reader's walk from its mark brings what entered the pool since its last walk
// and nothing that was there already and unchanged, whatever the entry times; a clock set back
// makes the next walk a whole one. Checked on random sequences against a plain record of what
// entered when.
#include "mempool_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeTx;

namespace {

std::set<uint256> Walk(const CTxMemPool& pool, MempoolWalkMark& mark)
{
    std::vector<uint256> vtxid;
    pool.QueryHashesSince(mark, vtxid);
    const std::set<uint256> hashes(vtxid.begin(), vtxid.end());
    EXPECT_EQ(hashes.size(), vtxid.size()) << "a hash twice in one walk";
    return hashes;
}

std::set<uint256> PoolHashes(const CTxMemPool& pool)
{
    std::vector<uint256> vtxid;
    pool.QueryHashes(vtxid);
    return {vtxid.begin(), vtxid.end()};
}

TEST(MempoolWalkTest, AWalkFromAMarkBringsWhatEnteredSinceAndAWholeWalkAfterTheClockWentBack)
{
    for (uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        CTxMemPool pool(CFeeRate(0));
        struct Reader {
            MempoolWalkMark mark;
            std::set<uint256> entered; // since its last walk
            bool fClockWentBack = false;
        };
        std::vector<Reader> readers(3);
        std::vector<CTransaction> pooled;
        int64_t nClock = 1000;
        uint32_t nNext = 1;
        for (int step = 0; step < 400; step++) {
            const unsigned roll = rng() % 100;
            if (roll < 55) {
                // Several entries often share a second; now and then the clock steps back.
                const unsigned clockRoll = rng() % 20;
                if (clockRoll == 0) {
                    nClock -= 1 + rng() % 5;
                    for (Reader& reader : readers) reader.fClockWentBack = true;
                } else if (clockRoll < 8) {
                    nClock += 1;
                }
                const CMutableTransaction tx = MakeTx({ChainOutpoint(nNext++)}, {1000});
                mempooltest::AddTx(pool, tx, EntryBuilder().Time(nClock));
                pooled.emplace_back(tx);
                for (Reader& reader : readers) reader.entered.insert(tx.GetHash());
            } else if (roll < 70 && !pooled.empty()) {
                const size_t n = rng() % pooled.size();
                std::list<CTransaction> removed;
                pool.RemoveRecursive(pooled[n], removed);
                pooled.erase(pooled.begin() + n);
            } else {
                Reader& reader = readers[rng() % readers.size()];
                const bool fWhole = !reader.mark.fSet || reader.fClockWentBack;
                const std::set<uint256> walked = Walk(pool, reader.mark);
                const std::set<uint256> present = PoolHashes(pool);
                if (fWhole) {
                    EXPECT_EQ(walked, present);
                } else {
                    std::set<uint256> expected;
                    for (const uint256& hash : reader.entered) {
                        if (present.count(hash)) expected.insert(hash);
                    }
                    EXPECT_EQ(walked, expected);
                }
                reader.entered.clear();
                reader.fClockWentBack = false;
            }
        }
    }
}

TEST(MempoolWalkTest, AChangedEntryOfTheMarksSecondIsWalkedAgainAnOlderOneIsNot)
{
    CTxMemPool pool(CFeeRate(0));
    const CMutableTransaction older = MakeTx({ChainOutpoint(1)}, {1000});
    const CMutableTransaction last = MakeTx({ChainOutpoint(2)}, {1000});
    mempooltest::AddTx(pool, older, EntryBuilder().Time(100));
    mempooltest::AddTx(pool, last, EntryBuilder().Time(101));
    MempoolWalkMark mark;
    EXPECT_EQ(Walk(pool, mark), (std::set<uint256>{older.GetHash(), last.GetHash()}));
    EXPECT_TRUE(Walk(pool, mark).empty());

    // Prioritising re-places both entries: only the one of the mark's second is looked at again.
    ASSERT_TRUE(pool.PrioritiseTransaction(older.GetHash(), "older", 0, 10));
    ASSERT_TRUE(pool.PrioritiseTransaction(last.GetHash(), "last", 0, 10));
    EXPECT_EQ(Walk(pool, mark), std::set<uint256>{last.GetHash()});
    EXPECT_TRUE(Walk(pool, mark).empty());

    // A child of an older entry, in a later second: the child alone.
    const CMutableTransaction child = MakeTx({COutPoint(older.GetHash(), 0)}, {900});
    mempooltest::AddTx(pool, child, EntryBuilder().Time(102));
    EXPECT_EQ(Walk(pool, mark), std::set<uint256>{child.GetHash()});
}

} // namespace
