/*
 * Feeds estimators with small hand-computed blocks and compares the answers with worked numbers.
 * Entries arrive through ProcessTransaction, leave through RemoveTransaction and are then counted
 * by ProcessBlock, which also decays the averages the estimates are drawn from. Order matters: the
 * tests process the block at the entry height first, because entries behind the best height are
 * not counted. The later tests add a pool, first as the source of a minimum fee for the smart
 * estimates and then as the one that drives its own estimator.
 */
#include "mempool/fee_estimator.h"

#include "mempool/fee_estimator_test_util.h"
#include "mempool/fee_file_test_util.h"
#include "mempool/txmempool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <vector>

TEST(FeeEstimatorTest, BucketsFollowTheRelayFee)
{
    const CFeeEstimator estimator(CFeeRate(1000));
    const std::vector<double>& fee = estimator.GetFeeStats().GetBucketBounds();
    ASSERT_EQ(fee.size(), 98u);
    EXPECT_EQ(fee[0], 1000);
    EXPECT_EQ(fee[1], 1100);
    // Each bound is 1.1 times the one before, so this is 1000 * 1.1^96. Repeated multiplication
    // rounds, hence the tolerance. The last bucket is a catch-all up to 2e16.
    EXPECT_NEAR(fee[96], 9412343.65, 0.01);
    EXPECT_EQ(fee[97], 2e16);
    const std::vector<double>& priority = estimator.GetPriorityStats().GetBucketBounds();
    ASSERT_EQ(priority.size(), 29u);
    EXPECT_EQ(priority[0], 57600000);
    // Doubling is exact in binary floating point, so equality can be demanded even after 27 steps.
    EXPECT_EQ(priority[27], 57600000 * std::pow(2.0, 27));
    EXPECT_EQ(priority[28], 2e25);
    EXPECT_EQ(estimator.GetFeeStats().GetMaxConfirms(), 25u);
    EXPECT_EQ(estimator.GetPriorityStats().GetMaxConfirms(), 25u);
    EXPECT_EQ(estimator.GetFeeStats().GetDecay(), 0.998);

    // The lowest tracked rate is never below 10 pilts per 1000 bytes.
    EXPECT_EQ(CFeeEstimator(CFeeRate(0)).GetFeeStats().GetBucketBounds()[0], 10);
    EXPECT_EQ(CFeeEstimator(CFeeRate(5000)).GetFeeStats().GetBucketBounds()[0], 5000);
}

// Targets outside 1 to 25 get the same "no answer" as valid ones without data: 0 for a fee, -1 for
// a priority.
TEST(FeeEstimatorTest, NewEstimatorHasNoAnswers)
{
    const CFeeEstimator estimator(CFeeRate(1000));
    for (int target : {-1, 0, 1, 2, 10, 25, 26}) {
        EXPECT_EQ(estimator.EstimateFee(target), CFeeRate(0)) << target;
        EXPECT_EQ(estimator.EstimatePriority(target), -1) << target;
    }
}

TEST(FeeEstimatorTest, SampleClassesAtTheInitialCutoffs)
{
    const CFeeEstimator estimator(CFeeRate(1000));
    // A priority sample here has a rate below 1000 and a priority of at least 57600000; a fee
    // sample has the opposite on both sides. When both are high or both are low it is unclear why
    // a transaction confirmed, and it belongs to neither class.
    struct {
        CAmount rate;
        double priority;
        bool isPriority;
        bool isFee;
    } const cases[] = {
        {999, 57600000, true, false}, {0, 1e20, true, false},       {1000, 57600000, false, false},
        {999, 57599999, false, false}, {1000, 57599999, false, true}, {1000, 0, false, true},
        {999, 0, false, false},         {1000000, 0, false, true},
    };
    for (const auto& c : cases) {
        const CFeeRate rate(c.rate);
        EXPECT_EQ(estimator.IsPrioritySample(rate, c.priority), c.isPriority) << c.rate << " " << c.priority;
        EXPECT_EQ(estimator.IsFeeSample(rate, c.priority), c.isFee) << c.rate << " " << c.priority;
    }
}

TEST(FeeEstimatorTest, MedianOfHandComputedBlocks)
{
    // high transactions paying 3000 and low paying 1500 enter at height 100 and are mined in
    // block 101. Walking down from the top bucket, ranges are closed once they hold 500 samples
    // (1 / (1 - 0.998), just under 500); here every sample confirmed within one block. The
    // answer is the average value of the bucket where half the range's count is reached: the
    // lower bucket as soon as it holds at least half.
    struct {
        int high, low;
        CAmount expected;
    } const cases[] = {
        {301, 299, 3000}, {300, 300, 1500}, {250, 350, 1500}, {499, 1, 3000},
        {500, 0, 3000},   {499, 0, 0},      {200, 200, 0},
    };
    // With 301/299 half of the range is 300: the lower bucket's 299 falls short and the answer is
    // 3000, while at 300/300 the lower bucket reaches it. 499/0 closes no range, but a single
    // sample at 1500 completes it, and the median stays at 3000.
    for (const auto& c : cases) {
        EstimatorDriver d;
        // Brings the best height to 100, so that the entries arriving next are not behind it.
        d.Mine(100);
        d.Mine(101, Join(d.Arrive(c.high, 3000, 100), d.Arrive(c.low, 1500, 100)));
        // Confirmation within one block also counts for longer targets, so the three must agree.
        for (int target : {1, 2, 25}) {
            EXPECT_EQ(d.estimator.EstimateFee(target), CFeeRate(c.expected)) << c.high << "/" << c.low << " " << target;
        }
    }
}

// Each block without entries multiplies both the sample count and the value average by 0.998.
// Their quotient, the estimate, keeps its size until the count no longer closes a range, and then
// the answer disappears at once.
TEST(FeeEstimatorTest, AveragesDecayUntilTooFewSamples)
{
    EstimatorDriver d;
    d.MineTheStandardRange();
    // 600 * 0.998^91 is just above 500, 600 * 0.998^92 just below.
    for (unsigned int h = 102; h <= 192; h++) d.Mine(h);
    EXPECT_EQ(d.estimator.EstimateFee(1), CFeeRate(3000));
    d.Mine(193);
    EXPECT_EQ(d.estimator.EstimateFee(1), CFeeRate(0));
}

TEST(FeeEstimatorTest, WhichArrivalsCountAgainstTheEstimate)
{
    // After block 101 the 3000/1500 range confirmed entirely within a block. 40 more at 3000 wait
    // from height 101 through block 102: when counted, 598.8 / (598.8 + 40) falls below 0.95 at
    // target 1; target 2 looks at entries from height 100 back only. (Block 102's decay leaves
    // the bucket's average value a hair under 3000, and estimates are truncated: 2999.)
    struct {
        const char* name;
        std::function<void(EstimatorDriver&)> arrive;
        CAmount target1;
    } const cases[] = {
        {"counted", [](EstimatorDriver& d) { d.Arrive(40, 3000, 101); }, 0},
        {"with pool parents", [](EstimatorDriver& d) { d.Arrive(40, 3000, 101, 0, false); }, 2999},
        {"while not current", [](EstimatorDriver& d) { d.Arrive(40, 3000, 101, 0, true, false); }, 2999},
        {"behind the best height", [](EstimatorDriver& d) { d.Arrive(40, 3000, 100); }, 2999},
        {"free, so a priority sample", [](EstimatorDriver& d) { d.Arrive(40, 0, 101); }, 2999},
        {"in neither class", [](EstimatorDriver& d) { d.Arrive(40, 3000, 101, 1e8); }, 2999},
    };
    // Every row leaves its 40 entries waiting through block 102. When counted, they bring target 1
    // down to 598.8 / 638.8, about 0.937.
    for (const auto& c : cases) {
        EstimatorDriver d;
        d.MineTheStandardRange();
        c.arrive(d);
        d.Mine(102);
        EXPECT_EQ(d.estimator.EstimateFee(1), CFeeRate(c.target1)) << c.name;
        EXPECT_EQ(d.estimator.EstimateFee(2), CFeeRate(2999)) << c.name;
        // Uncounted entries are tracked too, so a later removal finds their record.
        EXPECT_EQ(d.estimator.GetTrackedCount(), 40u) << c.name;
    }
}

TEST(FeeEstimatorTest, WhichConfirmationsAreCounted)
{
    // What a block of these confirmed transactions teaches: fee estimate and priority estimate
    // for target 1. Priority samples need 0.2 / (1 - 0.998), just under 100.
    struct {
        const char* name;
        int count;
        CAmount fee;
        double priority;
        bool fNoDependencies;
        // 0 stands for no fee estimate.
        CAmount fee1;
        // -1 stands for no answer, while 0 is a real one: 100 free transactions of priority 0
        // average to 0. Free transactions are priority samples however low their priority is.
        double priority1;
    } const cases[] = {
        {"fee samples", 600, 3000, 0, true, 3000, -1},
        {"fee samples with pool parents", 600, 3000, 0, false, 0, -1},
        {"priority samples", 100, 500, 1e9, true, 0, 1e9},
        {"too few priority samples", 99, 500, 1e9, true, 0, -1},
        {"free with a low priority", 100, 0, 0, true, 0, 0},
        {"free with a high priority", 100, 0, 1e12, true, 0, 1e12},
        {"priority samples with pool parents", 100, 0, 1e9, false, 0, -1},
        {"in neither class", 600, 3000, 1e8, true, 0, -1},
    };
    for (const auto& c : cases) {
        EstimatorDriver d;
        d.Mine(100);
        d.Mine(101, d.Arrive(c.count, c.fee, 100, c.priority, c.fNoDependencies));
        EXPECT_EQ(d.estimator.EstimateFee(1), CFeeRate(c.fee1)) << c.name;
        // The average is a quotient of decayed sums, so a few last bits of difference are
        // tolerated.
        EXPECT_DOUBLE_EQ(d.estimator.EstimatePriority(1), c.priority1) << c.name;
    }
}

TEST(FeeEstimatorTest, OldOrUncurrentBlocksOnlyMoveTheHeight)
{
    EstimatorDriver d;
    d.MineTheStandardRange();
    const std::vector<unsigned char> before = WrittenBytes(d.estimator);

    // At or below the best height: nothing but the removal of the mined entries' records.
    d.Mine(101, d.Arrive(600, 8000, 101));
    d.Mine(50, d.Arrive(600, 8000, 101));
    EXPECT_EQ(WrittenBytes(d.estimator), before);
    EXPECT_EQ(d.estimator.GetTrackedCount(), 0u);

    // Not current: the height moves, the statistics stay.
    d.Mine(102, d.Arrive(600, 8000, 101), false);
    std::vector<unsigned char> expected = before;
    // The height is the first field written, least significant byte first, so going from 101 to
    // 102 changes a single byte.
    expected[0] = 102;
    EXPECT_EQ(WrittenBytes(d.estimator), expected);
    EXPECT_EQ(d.estimator.GetBestHeightSeen(), 102u);
}

TEST(FeeEstimatorTest, InconsistenciesAreLoggedOnly)
{
    EstimatorDriver d;
    d.Mine(100);
    LogCapture log;
    SetEstimateFeeLogging(true);
    // Copied out of the vector, which is a temporary; a pointer into it would dangle after this
    // statement.
    const CTxMemPoolEntry counted = d.Arrive(1, 3000, 100).front();
    const CTxMemPoolEntry free = d.Arrive(1, 0, 100).front();
    const CTxMemPoolEntry neither = d.Arrive(1, 3000, 100, 1e8).front();
    // A second arrival of a tracked transaction must be reported and leave the record as it is, so
    // that the removal below still finds it.
    d.estimator.ProcessTransaction(counted, true);
    d.estimator.RemoveTransaction(uint256S("ff"));
    d.estimator.RemoveTransaction(counted.GetTx().GetHash());
    d.estimator.RemoveTransaction(free.GetTx().GetHash());
    d.estimator.RemoveTransaction(neither.GetTx().GetHash());
    // Called directly because Mine would first try to remove this untracked entry and log one more
    // error. Entered at 101 and mined in 101, it took 0 blocks to confirm, which the estimator
    // reports as an error.
    d.estimator.ProcessBlock(101, {KiloByteEntry(99999, 3000, 101)}, true);
    // The categories outlive this test, so they are switched off before the checks.
    SetEstimateFeeLogging(false);
    const std::string text = log.Take();

    auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
    const std::string hash = counted.GetTx().GetHash().ToString();
    // The "adding" lines carry the first 10 characters of the hash, the error lines all of it.
    EXPECT_TRUE(has("Blockpolicy mempool tx " + hash.substr(0, 10) + " adding to FeeRate\n"));
    EXPECT_TRUE(has("Blockpolicy mempool tx " + free.GetTx().GetHash().ToString().substr(0, 10) +
                    " adding to Priority\n"));
    EXPECT_TRUE(has("Blockpolicy mempool tx " + neither.GetTx().GetHash().ToString().substr(0, 10) +
                    " not adding\n"));
    EXPECT_TRUE(has("Blockpolicy error mempool tx " + hash + " already being tracked\n"));
    EXPECT_TRUE(has("Blockpolicy error mempool tx " + uint256S("ff").ToString() + " not found for removeTx\n"));
    EXPECT_TRUE(has("Blockpolicy recalculating dynamic cutoffs:\n"));
    EXPECT_TRUE(has("Blockpolicy error Transaction had negative blocksToConfirm\n"));
    EXPECT_TRUE(has("Blockpolicy after updating estimates for 1 confirmed entries, new mempool map size 0\n"));
    EXPECT_FALSE(has("removed from")) << "each record was taken from its own counter once";
    EXPECT_EQ(d.estimator.GetTrackedCount(), 0u);
}

namespace {

// The 3000/1500 range of the tests above, with 40 waiting so that only targets from 2 on have an
// answer (2999, see above).
void TrainTargetTwoOnly(EstimatorDriver& d)
{
    d.MineTheStandardRange();
    d.Arrive(40, 3000, 101);
    d.Mine(102);
}

void SetPoolMinimumFee(CTxMemPool& pool, CAmount rate)
{
    // The lock is held across the call, which changes the pool's state.
    LOCK(pool.cs);
    // Reports a removed package at this rate, which sets the pool's minimum without having to fill
    // and trim the pool.
    pool.TrackPackageRemoved(CFeeRate(rate));
}

} // namespace

// A target of 0 or 26 is refused before the pool is asked: the fee stays 0 despite a minimum of
// 5000, and the target itself comes back.
TEST(FeeEstimatorTest, SmartEstimatesTryLongerTargetsAndRespectThePoolMinimum)
{
    struct {
        const char* name;
        bool train;
        CAmount poolMin;
        int target;
        CAmount fee;
        // The target whose estimate was used, which can be longer than the one asked for. It is 25
        // when the search ended without an answer, even if the pool minimum then supplied the fee.
        int feeFoundAt;
        // With a pool minimum, a valid target gets 2e25 at once: no priority is enough while the
        // pool turns away low fees.
        double priority;
        int priorityFoundAt;
    } const cases[] = {
        {"no data", false, 0, 1, 0, 25, -1, 25},
        {"no data, pool minimum", false, 5000, 1, 5000, 25, 2e25, 1},
        {"target 0", false, 5000, 0, 0, 0, -1, 0},
        {"target 26", false, 5000, 26, 0, 26, -1, 26},
        {"target 25", false, 0, 25, 0, 25, -1, 25},
        {"answer at 2", true, 0, 1, 2999, 2, -1, 25},
        {"answer at 2 under a higher pool minimum", true, 5000, 1, 5000, 2, 2e25, 1},
        {"answer at 2 over a lower pool minimum", true, 2000, 1, 2999, 2, 2e25, 1},
        {"answer at the target itself", true, 0, 3, 2999, 3, -1, 25},
    };
    for (const auto& c : cases) {
        EstimatorDriver d;
        if (c.train) TrainTargetTwoOnly(d);
        CTxMemPool pool(CFeeRate(1000));
        SetPoolMinimumFee(pool, c.poolMin);
        // A value that no row expects, so a call that left the result unset would fail.
        int found = -7;
        EXPECT_EQ(d.estimator.EstimateSmartFee(c.target, &found, pool), CFeeRate(c.fee)) << c.name;
        EXPECT_EQ(found, c.feeFoundAt) << c.name;
        found = -7;
        EXPECT_EQ(d.estimator.EstimateSmartPriority(c.target, &found, pool), c.priority) << c.name;
        EXPECT_EQ(found, c.priorityFoundAt) << c.name;
        // The answer target is optional.
        EXPECT_EQ(d.estimator.EstimateSmartFee(c.target, nullptr, pool), CFeeRate(c.fee)) << c.name;
    }
}

TEST(FeeEstimatorTest, EveryPoolFeedsItsOwnEstimator)
{
    // The standard range again, through the pool's insertion and block paths.
    CTxMemPool pool(CFeeRate(1000));
    std::list<CTransaction> conflicts;
    // An empty block at 100 moves the estimator's height there before the entries arrive.
    pool.RemoveForBlock({}, 100, conflicts);
    std::vector<CTransaction> block;
    for (uint32_t id = 1; id <= 600; id++) {
        // Ids up to 301 pay 3000 and the other 299 pay 1500, the split of the standard range.
        const CTxMemPoolEntry entry = KiloByteEntry(id, id <= 301 ? 3000 : 1500, 100);
        mempooltest::AddToPool(pool, entry);
        block.push_back(entry.GetTx());
    }
    // Entries that merely wait in the pool give no estimate.
    EXPECT_EQ(pool.EstimateFee(1), CFeeRate(0));
    pool.RemoveForBlock(block, 101, conflicts);
    EXPECT_EQ(pool.Size(), 0u);
    // The same answer as with the driver, so the pool passed on both the arrivals and the block.
    EXPECT_EQ(pool.EstimateFee(1), CFeeRate(3000));
    int found = 0;
    EXPECT_EQ(pool.EstimateSmartFee(1, &found), CFeeRate(3000));
    EXPECT_EQ(found, 1);
}
