// The four orderings of the pool and their tie rules, and the read-only queries.
#include "mempool_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::HashesInOrder;
using mempooltest::MakeTx;

namespace {

class MempoolOrderingsTest : public testing::Test
{
protected:
    CTxMemPool pool{CFeeRate(1000)};

    // A one-input, one-output transaction: all of them have the same size.
    uint256 AddSimple(uint32_t n, CAmount nFee, int64_t nTime)
    {
        return AddTx(pool, MakeTx({ChainOutpoint(n)}, {100000}), EntryBuilder().Fee(nFee).Time(nTime)).GetHash();
    }
};

} // namespace

TEST_F(MempoolOrderingsTest, MiningScoreIsDescendingRateThenDescendingHash)
{
    const uint256 a = AddSimple(1, 1000, 0);
    const uint256 b = AddSimple(2, 1000, 0);
    const uint256 rich = AddSimple(3, 5000, 0);
    const uint256 poor = AddSimple(4, 10, 0);
    const uint256 high = std::max(a, b);
    const uint256 low = std::min(a, b);
    EXPECT_EQ(HashesInOrder<mining_score>(pool), (std::vector<uint256>{rich, high, low, poor}));
}

TEST_F(MempoolOrderingsTest, DescendantScoreTiesGoToTheLaterTimeThenTheLatestPlaced)
{
    const uint256 a = AddSimple(1, 1000, 100);
    const uint256 b = AddSimple(2, 1000, 200);
    const uint256 c = AddSimple(3, 1000, 200);
    const uint256 cheap = AddSimple(4, 10, 50);
    // Lowest score first; equal scores: later time first, and of equal times the one placed last.
    EXPECT_EQ(HashesInOrder<descendant_score>(pool), (std::vector<uint256>{cheap, c, b, a}));

    // Every change of an entry places it again, in front of its equals.
    pool.PrioritiseTransaction(b, b.ToString(), 0, 0);
    EXPECT_EQ(HashesInOrder<descendant_score>(pool), (std::vector<uint256>{cheap, b, c, a}));
}

TEST_F(MempoolOrderingsTest, DescendantScoreTakesThePackageRateOnlyWhenItIsHigher)
{
    // A parent paying 100 whose child pays 20000: the package's rate beats a lone entry paying
    // 1000, so the lone entry is evicted first.
    const CMutableTransaction parent = AddTx(pool, MakeTx({ChainOutpoint(1)}, {100000}), EntryBuilder().Fee(100));
    AddTx(pool, MakeTx({COutPoint(parent.GetHash(), 0)}, {90000}), EntryBuilder().Fee(20000));
    const uint256 lone = AddSimple(2, 1000, 0);
    // A parent paying 15000 with a child paying 1: scored by its own rate, which is higher.
    const CMutableTransaction proud = AddTx(pool, MakeTx({ChainOutpoint(3)}, {100000}), EntryBuilder().Fee(15000));
    const uint256 cheapChild =
        AddTx(pool, MakeTx({COutPoint(proud.GetHash(), 0)}, {90000}), EntryBuilder().Fee(1)).GetHash();

    double fee = 0, size = 0;
    CompareTxMemPoolEntryByDescendantScore::GetScore(mempooltest::EntryOf(pool, parent.GetHash()), fee, size);
    EXPECT_EQ(fee, 20100);
    CompareTxMemPoolEntryByDescendantScore::GetScore(mempooltest::EntryOf(pool, proud.GetHash()), fee, size);
    EXPECT_EQ(fee, 15000);

    const std::vector<uint256> order = HashesInOrder<descendant_score>(pool);
    const auto pos = [&](const uint256& h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    EXPECT_EQ(pos(cheapChild), 0);
    EXPECT_LT(pos(lone), pos(parent.GetHash()));
    EXPECT_LT(pos(parent.GetHash()), pos(proud.GetHash()));
}

TEST_F(MempoolOrderingsTest, EntryTimeIsAscendingWithEqualTimesInArrivalOrder)
{
    const uint256 late = AddSimple(1, 1000, 300);
    const uint256 first = AddSimple(2, 1000, 100);
    const uint256 second = AddSimple(3, 9000, 100);
    const uint256 third = AddSimple(4, 10, 100);
    pool.PrioritiseTransaction(first, first.ToString(), 0, 5000);
    EXPECT_EQ(HashesInOrder<entry_time>(pool), (std::vector<uint256>{first, second, third, late}));
}

TEST_F(MempoolOrderingsTest, HashQueriesRunInAscendingHashOrder)
{
    std::vector<uint256> hashes = {uint256()};
    pool.QueryHashes(hashes);
    EXPECT_TRUE(hashes.empty());

    std::vector<uint256> added;
    for (uint32_t n = 1; n <= 6; n++) added.push_back(AddSimple(n, 1000 * n, n));
    std::sort(added.begin(), added.end());
    pool.QueryHashes(hashes);
    EXPECT_EQ(hashes, added);
    EXPECT_EQ(pool.Size(), 6u);

    // Lookups copy the transaction or leave the output as it was.
    CTransaction tx(MakeTx({ChainOutpoint(99)}, {7}));
    const CTransaction before = tx;
    EXPECT_FALSE(pool.LookupTransaction(uint256(), tx));
    EXPECT_EQ(tx, before);
    EXPECT_FALSE(pool.HasTransaction(before.GetHash()));
    EXPECT_TRUE(pool.LookupTransaction(added[2], tx));
    EXPECT_EQ(tx.GetHash(), added[2]);
    EXPECT_TRUE(pool.HasTransaction(added[2]));
}
