// "fee_estimates.dat" through the pool: its header, a bit-exact round trip, and every refusal.
#include "mempool/fee_estimator.h"

#include "mempool/fee_estimator_test_util.h"
#include "mempool/fee_file_test_util.h"
#include "mempool/txmempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A pool whose estimator the test can reach.
struct EstimatingPool {
    // The raw pointer is taken before std::move empties owned. The pool then holds the estimator,
    // so estimator stays usable as long as the pool member does.
    EstimatingPool()
    {
        auto owned = std::make_unique<CFeeEstimator>(CFeeRate(1000));
        estimator = owned.get();
        pool = std::make_unique<CTxMemPool>(CFeeRate(1000), std::move(owned));
    }

    // Starts from an empty temporary file, because FileBytes takes the current position as the
    // length. A failed write is recorded with EXPECT_TRUE rather than ASSERT_TRUE, which cannot be
    // used in a function that returns a value.
    Bytes WriteFile() const
    {
        CAutoFile file(TempFileWith({}), SER_DISK, CLIENT_VERSION);
        EXPECT_TRUE(pool->WriteFeeEstimates(file));
        return FileBytes(file);
    }

    // Hands back the pool's own verdict, so that a caller can expect a refusal as well as a
    // success.
    bool ReadFile(const Bytes& bytes)
    {
        CAutoFile file(TempFileWith(bytes), SER_DISK, CLIENT_VERSION);
        return pool->ReadFeeEstimates(file);
    }

    CFeeEstimator* estimator;
    std::unique_ptr<CTxMemPool> pool;
};

// Shifts make the least significant byte come first whatever the host's byte order: 120000 is
// 0x1D4C0 and becomes C0 D4 01 00.
Bytes Le32(uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Fee and priority statistics with data, at best height 102.
void Train(CFeeEstimator& estimator)
{
    // The standard range ends at block 101, so the entries arriving at 101 confirm within one
    // block. The 120 free ones exceed the roughly 100 samples that a priority estimate needs; with
    // fewer, the priority half of the round trip would compare only "no answer" values.
    EstimatorDriver d(estimator);
    d.MineTheStandardRange();
    d.Mine(102, Join(d.Arrive(40, 5000, 101), d.Arrive(120, 0, 101, 3e9)));
}

// A priority record whose decay is 1: refused by the first check.
Bytes CorruptPriorityRecord(const CFeeEstimator& estimator)
{
    // The decay is the first field, 8 bytes long, so overwriting it keeps the record's length and
    // all later fields intact. Writing 1.0 through CDataStream gives it the encoding the record
    // itself uses.
    Bytes record = WrittenBytes(estimator.GetPriorityStats());
    CDataStream one(SER_DISK, CLIENT_VERSION);
    one << 1.0;
    std::copy(one.begin(), one.end(), record.begin());
    return record;
}

// The record (of fewer than 253 buckets) with its value averages, which follow the decay and the
// bounds, set to value: the first one only, or all.
Bytes WithValueAverages(Bytes record, double value, bool fAll)
{
    // The count of bounds follows the 8-byte decay. Below 253 it is written as a single byte,
    // which is why larger records cannot be patched this way.
    const size_t nBounds = record[8];
    // Skips the decay, the count byte, the bounds and the count byte of the averages. With 98
    // buckets that is 8 + 1 + 784 + 1 = 794.
    const size_t offset = 8 + 1 + 8 * nBounds + 1;
    CDataStream one(SER_DISK, CLIENT_VERSION);
    one << value;
    for (size_t i = 0; i < (fAll ? nBounds : 1); i++) std::copy(one.begin(), one.end(), record.begin() + offset + 8 * i);
    return record;
}

// One bad average among many is enough for a refusal. A NaN compares false with any limit, so a
// check that merely looks for values beyond its limits would let it through.
Bytes WithNaNAverage(const Bytes& record) { return WithValueAverages(record, std::nan(""), false); }

} // namespace

// Compares bytes rather than doubles, so a difference in the last bit of an average would show.
TEST(FeeEstimatesFileTest, WrittenFileHasItsHeaderAndReadsBackBitExactly)
{
    EstimatingPool source;
    Train(*source.estimator);
    const Bytes bytes = source.WriteFile();

    // 120000, 5020200, the best height, then the fee record (98 buckets, 25 targets: 21989
    // bytes) and the priority record (29 buckets: 6533 bytes).
    ASSERT_EQ(bytes.size(), 12u + 21989u + 6533u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), Cat({Le32(120000), Le32(5020200), Le32(102)}));
    // The fee record comes first and the priority record second, with nothing between or after
    // them.
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()),
              Cat({WrittenBytes(source.estimator->GetFeeStats()), WrittenBytes(source.estimator->GetPriorityStats())}));

    EstimatingPool copy;
    ASSERT_TRUE(copy.ReadFile(bytes));
    // Writing the copy again covers the whole stored state, including averages that no estimate
    // depends on.
    EXPECT_EQ(copy.WriteFile(), bytes);
    EXPECT_EQ(copy.estimator->GetBestHeightSeen(), 102u);
    for (int target = 1; target <= 25; target++) {
        EXPECT_EQ(copy.pool->EstimateFee(target), source.pool->EstimateFee(target)) << target;
        EXPECT_EQ(copy.pool->EstimatePriority(target), source.pool->EstimatePriority(target)) << target;
    }
    // Guards the loop above: two pools without answers would also agree, on 0 and -1.
    EXPECT_NE(copy.pool->EstimateFee(2), CFeeRate(0));
    EXPECT_NE(copy.pool->EstimatePriority(2), -1);
}

TEST(FeeEstimatesFileTest, AFileForANewerClientIsRefusedUnread)
{
    EstimatingPool source;
    Train(*source.estimator);
    Bytes bytes = source.WriteFile();

    EstimatingPool target;
    // Taken before the read, to show afterwards that the refused file changed nothing.
    const Bytes before = target.WriteFile();
    // The first header field is the version a reader needs. This value is one above the client's
    // 5020200, the smallest step that must be refused.
    const Bytes newer = Le32(5020201);
    std::copy(newer.begin(), newer.end(), bytes.begin());
    LogCapture log;
    EXPECT_FALSE(target.ReadFile(bytes));
    EXPECT_NE(log.Take().find("ERROR: CTxMemPool::ReadFeeEstimates(): up-version (5020201) fee estimate file\n"),
              std::string::npos);
    EXPECT_EQ(target.WriteFile(), before);

    // This client's own version may read it.
    const Bytes own = Le32(5020200);
    std::copy(own.begin(), own.end(), bytes.begin());
    EXPECT_TRUE(target.ReadFile(bytes));
    // Height 102 comes from the file, so the same body that was refused above has now been loaded;
    // the first field alone made the difference.
    EXPECT_EQ(target.estimator->GetBestHeightSeen(), 102u);
}

TEST(FeeEstimatesFileTest, AFailedReadLeavesTheEstimatorAsItWas)
{
    EstimatingPool source;
    Train(*source.estimator);
    const Bytes sourceFee = WrittenBytes(source.estimator->GetFeeStats());
    const Bytes header = Cat({Le32(120000), Le32(5020200), Le32(102)});

    // Each reading pool stands at height 7 without data.
    auto readingPool = [] {
        // Height 7 differs both from a new estimator's state and from the file's 102, so a reset
        // and a partial load would each be noticed.
        auto pool = std::make_unique<EstimatingPool>();
        EstimatorDriver(*pool->estimator).Mine(7);
        return pool;
    };
    // The temporary pool lives until the end of the full expression, which keeps the statistics
    // reference valid while it is written.
    const Bytes targetFee = WrittenBytes(readingPool()->estimator->GetFeeStats());
    const Bytes targetPriority = WrittenBytes(readingPool()->estimator->GetPriorityStats());

    const Bytes whole = source.WriteFile();
    const std::string kRange = "Corrupt estimates file. Values must be finite, not negative and in range";
    // The first two rows put an intact fee record before a bad priority record: replacing the fee
    // statistics before the priority record has been read would fail the comparison below. The cut
    // rows end inside successive parts of the file, down to no bytes at all.
    const struct {
        const char* name;
        Bytes file;
        std::string reason; // logged before the non-fatal line, when not empty
    } cases[] = {
        {"corrupt priority record", Cat({header, sourceFee, CorruptPriorityRecord(*source.estimator)}),
         "Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)"},
        {"not a number in the priority record", Cat({header, sourceFee, WithNaNAverage(WrittenBytes(
                                                     source.estimator->GetPriorityStats()))}), kRange},
        {"not a number in the fee record",
         Cat({header, WithNaNAverage(sourceFee), WrittenBytes(source.estimator->GetPriorityStats())}), kRange},
        {"cut in the priority record", Bytes(whole.begin(), whole.end() - 1), ""},
        {"no priority record", Cat({header, sourceFee}), ""},
        {"cut in the fee record", Bytes(whole.begin(), whole.begin() + 12 + 100), ""},
        {"no best height", Bytes(whole.begin(), whole.begin() + 10), ""},
        {"half a header", Bytes(whole.begin(), whole.begin() + 6), ""},
        {"empty", Bytes(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pool for each row, so that one row's damage cannot carry over to the next.
        const std::unique_ptr<EstimatingPool> reading = readingPool();
        EstimatingPool& pool = *reading;
        LogCapture log;
        EXPECT_FALSE(pool.ReadFile(c.file));
        const std::string logged = log.Take();
        EXPECT_NE(logged.find("CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n"),
                  std::string::npos);
        // Rows with an empty reason run out of bytes; just the common non-fatal line is checked
        // for them.
        if (!c.reason.empty()) {
            EXPECT_NE(logged.find("CTxMemPool::ReadFeeEstimates(): " + c.reason + "\n"), std::string::npos) << logged;
        }
        EXPECT_EQ(pool.estimator->GetBestHeightSeen(), 7u);
        EXPECT_EQ(WrittenBytes(pool.estimator->GetFeeStats()), targetFee);
        EXPECT_EQ(WrittenBytes(pool.estimator->GetPriorityStats()), targetPriority);
        EXPECT_EQ(pool.pool->EstimateFee(1), CFeeRate(0));
    }
}

TEST(FeeEstimatesFileTest, HugeAveragesGiveTheLargestEstimateThatComputesExactly)
{
    EstimatingPool source;
    Train(*source.estimator);
    const Bytes header = Cat({Le32(120000), Le32(5020200), Le32(102)});
    // 1e300 is finite and not negative, so the record is accepted although the rates it yields are
    // far beyond what CAmount can hold.
    const Bytes fee = WithValueAverages(WrittenBytes(source.estimator->GetFeeStats()), 1e300, true);
    EstimatingPool pool;
    ASSERT_TRUE(pool.ReadFile(Cat({header, fee, WrittenBytes(source.estimator->GetPriorityStats())})));
    // Every estimate that exists is held to the largest rate whose fee for a kilobyte computes
    // without wrapping, the smart one too.
    const CAmount nLargest = std::numeric_limits<CAmount>::max() / 1000;
    bool fAny = false;
    for (int nBlocks = 1; nBlocks <= 25; nBlocks++) {
        const CAmount nFee = pool.pool->EstimateFee(nBlocks).GetFeePerK();
        // Targets without an answer stay at 0, so both values are allowed here and fAny makes sure
        // that the loop saw a real estimate.
        EXPECT_TRUE(nFee == 0 || nFee == nLargest) << nBlocks << " " << nFee;
        fAny = fAny || nFee != 0;
    }
    EXPECT_TRUE(fAny);
    int nFound = 0;
    EXPECT_EQ(pool.pool->EstimateSmartFee(1, &nFound).GetFeePerK(), nLargest);
}

TEST(FeeEstimatesFileTest, WriteFailuresAreNonFatal)
{
    EstimatingPool pool;
    // With no file behind it the write cannot succeed. The pool has to report that by its result
    // and the log, since an exception escaping here would fail the test.
    CAutoFile closed(nullptr, SER_DISK, CLIENT_VERSION);
    LogCapture log;
    EXPECT_FALSE(pool.pool->WriteFeeEstimates(closed));
    EXPECT_NE(log.Take().find("CTxMemPool::WriteFeeEstimates(): unable to write policy estimator data (non-fatal)\n"),
              std::string::npos);
}

TEST(FeeEstimatesFileTest, APoolWithoutStatisticsHasNoFile)
{
    EstimatingPool source;
    // Bytes from a pool that can write them, so the refusal to read below is due to the other
    // estimator and not to the content.
    const Bytes bytes = source.WriteFile();
    CTxMemPool pool(CFeeRate(1000),
                    std::make_unique<mempooltest::RecordingFeeEstimator>(
                        std::make_shared<mempooltest::RecordingFeeEstimator::Log>()));
    LogCapture log;
    CAutoFile out(TempFileWith({}), SER_DISK, CLIENT_VERSION);
    EXPECT_FALSE(pool.WriteFeeEstimates(out));
    CAutoFile in(TempFileWith(bytes), SER_DISK, CLIENT_VERSION);
    EXPECT_FALSE(pool.ReadFeeEstimates(in));
    const std::string text = log.Take();
    EXPECT_NE(text.find("unable to write policy estimator data (non-fatal)"), std::string::npos);
    EXPECT_NE(text.find("unable to read policy estimator data (non-fatal)"), std::string::npos);
}

TEST(FeeEstimatesFileTest, AFileMayKeepFewerTargetsThanTheCutoffsAskFor)
{
    // One target per record: the cut-offs' targets 2 and 10 have no data, which leaves them at
    // their initial values, and every estimate beyond target 1 is unknown.
    CFeeBucketStats fee, priority;
    // Two buckets, up to 1000 and up to 2e16, and a single target.
    fee.Initialize({1000, 2e16}, 1, 0.998, "FeeRate");
    priority.Initialize({57600000, 2e25}, 1, 0.998, "Priority");
    EstimatingPool pool;
    ASSERT_TRUE(pool.ReadFile(Cat({Le32(120000), Le32(5020200), Le32(50), WrittenBytes(fee), WrittenBytes(priority)})));

    EstimatorDriver d(*pool.estimator);
    // The file set the best height to 50, so these entries count and confirm in one block. 600
    // samples pass the limit of about 500, and all fall into the upper bucket, whose average is
    // 3000.
    d.Mine(51, d.Arrive(600, 3000, 50));
    EXPECT_EQ(pool.pool->EstimateFee(1), CFeeRate(3000));
    EXPECT_EQ(pool.pool->EstimateFee(2), CFeeRate(0));
    EXPECT_EQ(pool.pool->EstimatePriority(2), -1);
    int found = 0;
    EXPECT_EQ(pool.pool->EstimateSmartFee(1, &found), CFeeRate(3000));
    EXPECT_EQ(found, 1);
    // Rate 1000 and priority 57600000 are still the limits, each tried at its exact value.
    EXPECT_TRUE(pool.estimator->IsFeeSample(CFeeRate(1000), 0));
    EXPECT_TRUE(pool.estimator->IsPrioritySample(CFeeRate(999), 57600000));
}
