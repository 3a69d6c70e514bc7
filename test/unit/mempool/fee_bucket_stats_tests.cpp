#include "mempool/fee_bucket_stats.h"

#include "mempool/fee_file_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <string>
#include <vector>

namespace {

// Four buckets up to 10, 20, 30 and 40, three targets, and a decay of 0.5, so that a range
// needs 1 / (1 - 0.5) = 2 confirmed samples.
CFeeBucketStats SmallStats()
{
    CFeeBucketStats stats;
    stats.Initialize({10, 20, 30, 40}, 3, 0.5, "FeeRate");
    return stats;
}

// One block at height h confirming the given (blocks to confirm, value) samples.
void ConfirmBlock(CFeeBucketStats& stats, unsigned int h, const std::vector<std::pair<int, double>>& samples)
{
    stats.ClearCurrent(h);
    for (const auto& [blocks, value] : samples) stats.Record(blocks, value);
    stats.UpdateMovingAverages();
}

// Block 1: four samples of 40 confirmed at once, two of 15 after three blocks.
CFeeBucketStats AfterFirstBlock()
{
    CFeeBucketStats stats = SmallStats();
    ConfirmBlock(stats, 1, {{1, 40}, {1, 40}, {1, 40}, {1, 40}, {3, 15}, {3, 15}});
    return stats;
}

} // namespace

TEST(FeeBucketStatsTest, ValuesFallIntoTheFirstBucketNotBelowThem)
{
    const CFeeBucketStats stats = SmallStats();
    const std::pair<double, unsigned int> cases[] = {
        {0, 0}, {-5, 0}, {10, 0}, {10.5, 1}, {20, 1}, {39.9, 3}, {40, 3}, {1e300, 3},
    };
    for (const auto& [value, bucket] : cases) EXPECT_EQ(stats.BucketOf(value), bucket) << value;
}

TEST(FeeBucketStatsTest, MedianOfTheCheapestRangeThatConfirmsInTime)
{
    const CFeeBucketStats stats = AfterFirstBlock();
    // Target 1: only the top bucket confirmed within a block; its average value is 40.
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.95, true, 1), 40);
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(2, 1, 0.95, true, 1), 40);
    // Target 3: the range of buckets 2 and 1 confirmed too; its median sample sits in bucket 1,
    // whose average is 15.
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(3, 1, 0.95, true, 1), 15);
    // Walking up, the lowest range in which at most half confirmed within one block.
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.5, false, 1), 15);
    // Not enough samples anywhere for a range of 3 / (1 - 0.5) = 6.
    EXPECT_EQ(stats.EstimateMedianVal(1, 3, 0.95, true, 1), -1);
    // Targets the statistics do not keep.
    EXPECT_EQ(stats.EstimateMedianVal(0, 1, 0.95, true, 1), -1);
    EXPECT_EQ(stats.EstimateMedianVal(4, 1, 0.95, true, 1), -1);
    // A fresh object has no answer at all.
    EXPECT_EQ(SmallStats().EstimateMedianVal(1, 1, 0.95, true, 1), -1);
}

TEST(FeeBucketStatsTest, AveragesDecayEveryBlock)
{
    CFeeBucketStats stats = AfterFirstBlock();
    // Block 2: two more samples of 40 that took two blocks. Top bucket: count 4 * 0.5 + 2 = 4,
    // confirmed within one block 4 * 0.5 = 2, so only half: no answer at target 1.
    ConfirmBlock(stats, 2, {{2, 40}, {2, 40}});
    EXPECT_EQ(stats.EstimateMedianVal(1, 1, 0.95, true, 2), -1);
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(2, 1, 0.95, true, 2), 40);
    // Bucket 1 decayed to a count of 1, below the 2 a range needs, so at target 3 the range
    // reaches down to bucket 0 without a second success: the answer stays with the top bucket.
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(3, 1, 0.95, true, 2), 40);
}

TEST(FeeBucketStatsTest, WaitingSamplesCountAgainstTheirBucket)
{
    CFeeBucketStats stats = AfterFirstBlock();
    // One sample of 40 entered at height 1 and is still waiting at height 2: 4 / (4 + 1).
    const unsigned int bucket = stats.NewTx(1, 40);
    EXPECT_EQ(bucket, 3u);
    EXPECT_EQ(stats.EstimateMedianVal(1, 1, 0.95, true, 2), -1);
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.75, true, 2), 40);
    // One that entered at the height asked about has not had a block yet and does not count.
    CFeeBucketStats fresh = AfterFirstBlock();
    fresh.NewTx(2, 40);
    EXPECT_DOUBLE_EQ(fresh.EstimateMedianVal(1, 1, 0.95, true, 2), 40);

    stats.RemoveTx(1, 2, bucket);
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.95, true, 2), 40);
}

TEST(FeeBucketStatsTest, SamplesWaitingAWholeRingMoveToTheOldCount)
{
    CFeeBucketStats stats = AfterFirstBlock();
    const unsigned int bucket = stats.NewTx(1, 40);
    // Height 4 reuses row 1 of the ring: the waiting sample ages into the old counts, which
    // count against every target.
    ConfirmBlock(stats, 4, {});
    EXPECT_EQ(stats.EstimateMedianVal(2, 1, 0.95, true, 4), -1);
    EXPECT_EQ(stats.EstimateMedianVal(3, 1, 0.95, true, 4), -1);

    LogCapture log;
    SetEstimateFeeLogging(true);
    stats.RemoveTx(1, 4, bucket); // three blocks ago: from the old count
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(3, 1, 0.95, true, 4), 40);
    stats.RemoveTx(1, 4, bucket); // again: nothing left there
    stats.RemoveTx(3, 4, bucket); // one block ago, never added
    stats.RemoveTx(5, 4, bucket); // entered after the best height
    stats.RemoveTx(3, 4, 99);     // a bucket beyond the bounds
    SetEstimateFeeLogging(false);
    const std::string text = log.Take();
    EXPECT_NE(text.find("Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=3 already\n"),
              std::string::npos);
    EXPECT_NE(text.find("Blockpolicy error, mempool tx removed from blockIndex=0,bucketIndex=3 already\n"),
              std::string::npos);
    EXPECT_NE(text.find("Blockpolicy error, blocks ago is negative for mempool tx\n"), std::string::npos);
    EXPECT_NE(text.find("Blockpolicy error, mempool tx removed from blockIndex=0,bucketIndex=99 already\n"),
              std::string::npos);
    // Nothing went below 0: the estimate is as before.
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(3, 1, 0.95, true, 4), 40);
}

TEST(FeeBucketStatsTest, RingIndexWrapsAsUnsignedBelowTheTargetCount)
{
    // 25 targets, two buckets, four samples of 20 confirmed within a block.
    CFeeBucketStats stats;
    stats.Initialize({10, 20}, 25, 0.5, "FeeRate");
    ConfirmBlock(stats, 1, {{1, 20}, {1, 20}, {1, 20}, {1, 20}});
    // A sample waiting in row 0. At height 3 the rows read for target 1 are 3 - k for k = 1..24,
    // taken modulo 2^32 before the ring: row 0 is read at k = 3 and again at k = 24 (2^32 - 21 is
    // 0 modulo 25), so it weighs twice: 4 / (4 + 2) falls below 0.7.
    stats.NewTx(0, 20);
    EXPECT_EQ(stats.EstimateMedianVal(1, 1, 0.7, true, 3), -1);
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.65, true, 3), 20);
    // From height 24 on nothing wraps: row 0 is read once (4 / 5).
    EXPECT_DOUBLE_EQ(stats.EstimateMedianVal(1, 1, 0.75, true, 24), 20);
}

TEST(FeeBucketStatsTest, WriteAndReadRestoreEverySavedFieldExactly)
{
    CFeeBucketStats stats = AfterFirstBlock();
    ConfirmBlock(stats, 2, {{2, 40}, {1, 33.3333333333333}, {3, 1e-300}});
    const std::vector<unsigned char> bytes = WrittenBytes(stats);

    CFeeBucketStats other;
    other.Initialize({1, 2}, 7, 0.25, "FeeRate");
    ReadFromBytes(other, bytes);
    EXPECT_EQ(WrittenBytes(other), bytes);
    EXPECT_EQ(other.GetBucketBounds(), stats.GetBucketBounds());
    EXPECT_EQ(other.GetMaxConfirms(), 3u);
    EXPECT_EQ(other.GetDecay(), 0.5);
    for (int target = 1; target <= 3; target++) {
        EXPECT_EQ(other.EstimateMedianVal(target, 1, 0.95, true, 2), stats.EstimateMedianVal(target, 1, 0.95, true, 2));
    }
    // The counters took the new shape: a sample can be added to the top bucket of the new bounds.
    EXPECT_EQ(other.NewTx(5, 1000), 3u);
}

namespace {

// The five saved fields of a statistics record, in file order.
struct StatsRecord {
    double decay = 0.5;
    std::vector<double> bounds{10, 20};
    std::vector<double> values{1, 2};
    std::vector<double> counts{3, 4};
    std::vector<std::vector<double>> confirmed{{5, 6}, {7, 8}};
};

std::vector<unsigned char> RecordBytes(const StatsRecord& r)
{
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << r.decay << r.bounds << r.values << r.counts << r.confirmed;
    return std::vector<unsigned char>(ds.begin(), ds.end());
}

// The text of what Read throws, "stream failure" for the stream's own error (whose text is the
// library's), or "" when it reads the bytes.
std::string ReadError(CFeeBucketStats& stats, const std::vector<unsigned char>& bytes)
{
    try {
        ReadFromBytes(stats, bytes);
    } catch (const std::ios_base::failure&) {
        return "stream failure";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(FeeBucketStatsTest, CorruptRecordsAreRefusedAndChangeNothing)
{
    const std::string kDecay = "Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)";
    const std::string kBuckets = "Corrupt estimates file. Must have between 2 and 1000 fee/pri buckets";
    const std::string kValues = "Corrupt estimates file. Mismatch in fee/pri average bucket count";
    const std::string kCounts = "Corrupt estimates file. Mismatch in tx count bucket count";
    const std::string kTargets =
        "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms";
    const std::string kRows = "Corrupt estimates file. Mismatch in fee/pri conf average bucket count";
    const std::string kRange = "Corrupt estimates file. Values must be finite, not negative and in range";
    const double kNaN = std::nan("");
    const double kInf = HUGE_VAL;
    auto with = [](auto change) {
        StatsRecord r;
        change(r);
        return RecordBytes(r);
    };
    auto buckets = [](StatsRecord& r, size_t n) {
        r.bounds.assign(n, 1);
        r.values.assign(n, 0);
        r.counts.assign(n, 0);
        r.confirmed.assign(2, std::vector<double>(n, 0));
    };
    const std::vector<unsigned char> good = RecordBytes(StatsRecord());
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string error;
    } cases[] = {
        {"good", good, ""},
        {"decay 1", with([](auto& r) { r.decay = 1.0; }), kDecay},
        {"decay 0", with([](auto& r) { r.decay = 0.0; }), kDecay},
        {"decay not a number", with([](auto& r) { r.decay = std::nan(""); }), kDecay},
        {"decay checked before the rest", with([&](auto& r) { r.decay = 2; buckets(r, 1); }), kDecay},
        {"one bucket", with([&](auto& r) { buckets(r, 1); }), kBuckets},
        {"1000 buckets", with([&](auto& r) { buckets(r, 1000); }), ""},
        {"1001 buckets", with([&](auto& r) { buckets(r, 1001); }), kBuckets},
        {"values short", with([](auto& r) { r.values.pop_back(); }), kValues},
        {"counts long", with([](auto& r) { r.counts.push_back(0); }), kCounts},
        {"values checked before counts", with([](auto& r) { r.values.clear();
                                               r.counts.clear(); }), kValues},
        {"no targets", with([](auto& r) { r.confirmed.clear(); }), kTargets},
        {"one target", with([](auto& r) { r.confirmed.resize(1); }), ""},
        {"1008 targets", with([](auto& r) { r.confirmed.assign(1008, {0, 0}); }), ""},
        {"1009 targets", with([](auto& r) { r.confirmed.assign(1009, {0, 0}); }), kTargets},
        {"a short row", with([](auto& r) { r.confirmed[1].pop_back(); }), kRows},
        {"a bound not a number", with([&](auto& r) { r.bounds[0] = kNaN; }), kRange},
        {"an infinite bound", with([&](auto& r) { r.bounds[1] = kInf; }), kRange},
        {"a negative bound", with([](auto& r) { r.bounds[0] = -1; }), kRange},
        {"an average not a number", with([&](auto& r) { r.values[1] = kNaN; }), kRange},
        {"an infinite average", with([&](auto& r) { r.values[0] = kInf; }), kRange},
        {"a huge finite average", with([](auto& r) { r.values[0] = 1e300; }), ""},
        {"a negative count", with([](auto& r) { r.counts[0] = -0.5; }), kRange},
        {"a count not a number", with([&](auto& r) { r.counts[1] = kNaN; }), kRange},
        {"a confirmation average not a number", with([&](auto& r) { r.confirmed[1][0] = kNaN; }), kRange},
        {"an infinite confirmation average", with([&](auto& r) { r.confirmed[0][1] = kInf; }), kRange},
        {"values checked as soon as read", with([&](auto& r) { r.values[0] = kNaN;
                                                r.counts.pop_back(); }), kRange},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1), "stream failure"},
        {"empty", {}, "stream failure"},
    };
    for (const auto& c : cases) {
        CFeeBucketStats stats = AfterFirstBlock();
        const std::vector<unsigned char> before = WrittenBytes(stats);
        EXPECT_EQ(ReadError(stats, c.bytes), c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(WrittenBytes(stats), c.bytes) << c.name;
        } else {
            EXPECT_EQ(WrittenBytes(stats), before) << c.name;
        }
    }
}
