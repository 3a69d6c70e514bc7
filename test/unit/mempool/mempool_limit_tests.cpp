// The size limit, expiry and the rolling minimum fee under mock time.
#include "mempool_test_util.h"

#include "util/time.h"

#include <gtest/gtest.h>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::MakeTx;

namespace {

constexpr int64_t kStart = 1600000000;

class MempoolLimitTest : public testing::Test
{
protected:
    MempoolLimitTest() { SetMockTime(kStart); }
    ~MempoolLimitTest() override { SetMockTime(0); }

    // A one-input transaction paying exactly rate pilts per 1000 bytes.
    CMutableTransaction AddAtRate(uint32_t n, CAmount rate, int64_t nTime = 0)
    {
        const CMutableTransaction tx = MakeTx({ChainOutpoint(n)}, {100000});
        const CAmount nFee = rate * CTransaction(tx).GetTotalSize() / 1000;
        return AddTx(pool, tx, EntryBuilder().Fee(nFee).Time(nTime));
    }

    CTxMemPool pool{CFeeRate(1000)};
};

} // namespace

TEST_F(MempoolLimitTest, TrimmingStartsOneByteAboveTheLimitWithTheLowestPackage)
{
    // A cheap parent with a child that leaves the package the lowest, and two better payers.
    const CMutableTransaction cheap = AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000}), EntryBuilder().Fee(10));
    const CMutableTransaction child =
        AddTx(pool, MakeTx({COutPoint(cheap.GetHash(), 0)}, {4000}), EntryBuilder().Fee(20));
    const CMutableTransaction good = AddAtRate(2, 5000);
    const CMutableTransaction better = AddAtRate(3, 9000);

    pool.TrimToSize(pool.MemoryUsage());
    EXPECT_EQ(pool.Size(), 4u);
    EXPECT_EQ(pool.GetMinFee(1), CFeeRate(0));

    pool.TrimToSize(pool.MemoryUsage() - 1);
    EXPECT_EQ(pool.Size(), 2u);
    EXPECT_FALSE(pool.HasTransaction(cheap.GetHash()));
    EXPECT_FALSE(pool.HasTransaction(child.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(good.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(better.GetHash()));
}

TEST_F(MempoolLimitTest, TrimmingReportsTheInputsNoPoolTransactionSuppliesAnyMore)
{
    const CMutableTransaction keeper = AddAtRate(1, 50000);
    // The victim spends a chain coin and the keeper; its child spends the victim.
    const CMutableTransaction victim =
        AddTx(pool, MakeTx({ChainOutpoint(2), COutPoint(keeper.GetHash(), 0)}, {5000}), EntryBuilder().Fee(1));
    const CMutableTransaction child =
        AddTx(pool, MakeTx({COutPoint(victim.GetHash(), 0)}, {4000}), EntryBuilder().Fee(1));

    std::vector<COutPoint> noSpends;
    pool.TrimToSize(pool.MemoryUsage() - 1, &noSpends);
    ASSERT_EQ(pool.Size(), 1u);

    // In the evicted transactions' hash order, each one's inputs in order.
    std::vector<COutPoint> expected;
    const std::vector<COutPoint> victimInputs = {ChainOutpoint(2)};
    const std::vector<COutPoint> childInputs = {COutPoint(victim.GetHash(), 0)};
    if (victim.GetHash() < child.GetHash()) {
        expected = {victimInputs[0], childInputs[0]};
    } else {
        expected = {childInputs[0], victimInputs[0]};
    }
    EXPECT_EQ(noSpends, expected);
}

TEST_F(MempoolLimitTest, AnEmptyPoolStopsTrimmingWhateverItsPrioritisationRecordsCost)
{
    pool.PrioritiseTransaction(ChainOutpoint(1).hash, "x", 0, 1);
    pool.PrioritiseTransaction(ChainOutpoint(2).hash, "y", 0, 1);
    ASSERT_EQ(pool.MemoryUsage(), 2 * CTxMemPool::DELTA_USAGE);
    std::vector<COutPoint> noSpends;
    pool.TrimToSize(0, &noSpends);
    EXPECT_TRUE(noSpends.empty());
    EXPECT_EQ(pool.GetMinFee(1000000), CFeeRate(0));
    EXPECT_EQ(pool.mapDeltas.size(), 2u);
}

TEST_F(MempoolLimitTest, TheRollingFeeHalvesPerHalfLifeAfterABlockWithTheFloorAndTheCutOff)
{
    struct Case {
        const char* name;
        size_t limitFactor; // the limit as a multiple of the pool's usage after the eviction
        int64_t halflife;
    };
    const Case cases[] = {
        {"pool at or above half of the limit", 1, 43200},
        {"pool below half of the limit", 3, 21600},
        {"pool below a quarter of the limit", 5, 10800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockTime(kStart);
        CTxMemPool testPool(CFeeRate(1000));
        const CMutableTransaction filler = MakeTx({ChainOutpoint(1)}, {100000});
        const CMutableTransaction victim = MakeTx({ChainOutpoint(2)}, {100000});
        AddTx(testPool, filler, EntryBuilder().Fee(100000));
        AddTx(testPool, victim, EntryBuilder().Fee(2 * CTransaction(victim).GetTotalSize()));
        EXPECT_EQ(testPool.GetMinFee(1), CFeeRate(0));

        // The package paid 2000 per kB: the floor on top makes 3000, with no decay before a block.
        testPool.TrimToSize(testPool.MemoryUsage() - 1);
        ASSERT_EQ(testPool.Size(), 1u);
        const size_t limit = testPool.MemoryUsage() * c.limitFactor;
        SetMockTime(kStart + 5 * 43200);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(3000));

        std::list<CTransaction> conflicts;
        const int64_t tBlock = kStart + 1000000;
        SetMockTime(tBlock);
        testPool.RemoveForBlock({}, 1, conflicts);
        SetMockTime(tBlock + 10);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(3000));
        SetMockTime(tBlock + c.halflife);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(1500));
        // 750: reported as the floor while it lasts.
        SetMockTime(tBlock + 2 * c.halflife);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(1000));
        // 375, below half of the floor: gone for good.
        SetMockTime(tBlock + 3 * c.halflife);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(0));
        SetMockTime(tBlock);
        EXPECT_EQ(testPool.GetMinFee(limit), CFeeRate(0));
    }
}

TEST_F(MempoolLimitTest, DecayStepsAreMoreThanTenSecondsApartAndAnEvictionStopsThem)
{
    const CMutableTransaction filler = AddAtRate(1, 100000);
    AddAtRate(2, 2000);
    pool.TrimToSize(pool.MemoryUsage() - 1);
    const size_t limit = pool.MemoryUsage();
    std::list<CTransaction> conflicts;
    pool.RemoveForBlock({}, 1, conflicts);

    // 3000 / 2^(11 / 43200) is 2999.47: a step 11 seconds after the block, none 10 seconds after
    // that step, the next one a second later.
    const std::pair<int64_t, CAmount> steps[] = {{10, 3000}, {11, 2999}, {21, 2999}, {22, 2998}};
    for (const auto& [t, rate] : steps) {
        SetMockTime(kStart + t);
        EXPECT_EQ(pool.GetMinFee(limit), CFeeRate(rate)) << t;
    }

    // A new eviction at a higher rate raises it again and holds it until the next block.
    AddAtRate(3, 20000);
    pool.TrimToSize(pool.MemoryUsage() - 1);
    ASSERT_TRUE(pool.HasTransaction(filler.GetHash()));
    SetMockTime(kStart + 10 * 43200);
    EXPECT_EQ(pool.GetMinFee(limit), CFeeRate(21000));
}

TEST_F(MempoolLimitTest, ExpiryTakesStrictlyOlderEntriesWithTheirDescendants)
{
    const CMutableTransaction old = AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000}), EntryBuilder().Time(100));
    const CMutableTransaction young =
        AddTx(pool, MakeTx({COutPoint(old.GetHash(), 0)}, {4000}), EntryBuilder().Time(300));
    const CMutableTransaction exact = AddTx(pool, MakeTx({ChainOutpoint(2)}, {5000}), EntryBuilder().Time(200));

    EXPECT_EQ(pool.Expire(100), 0);
    EXPECT_EQ(pool.Expire(200), 2);
    EXPECT_FALSE(pool.HasTransaction(old.GetHash()));
    EXPECT_FALSE(pool.HasTransaction(young.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(exact.GetHash()));
    EXPECT_EQ(pool.Expire(201), 1);
    EXPECT_EQ(pool.Size(), 0u);
}
