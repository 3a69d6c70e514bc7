/*
 * Estimates the fee or priority level that confirms within a given number of blocks, from decaying
 * sums kept per value bucket. For a block, ClearCurrent resets the counters, Record counts the
 * confirmed transactions and UpdateMovingAverages then folds the counters into the sums. NewTx and
 * RemoveTx meanwhile count the transactions still waiting, by entry height and bucket.
 * EstimateMedianVal weighs both kinds of data, while Write and Read keep only the sums, bounds and
 * decay.
 */
#include "mempool/fee_bucket_stats.h"

#include "serialize/streams.h"
#include "util/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The most targets a file may keep: a week of blocks.
constexpr uint64_t MAX_FILE_CONFIRMS = 1008;
constexpr uint64_t MIN_FILE_BUCKETS = 2;
constexpr uint64_t MAX_FILE_BUCKETS = 1000;

// Every value of a record is a count, a sum or a bound: finite and not negative. (What the
// estimates derive from them is range-checked where it becomes an amount.)
void CheckFileValues(const std::vector<double>& values)
{
    for (const double value : values) {
        if (!std::isfinite(value) || value < 0) {
            throw std::runtime_error("Corrupt estimates file. Values must be finite, not negative and in range");
        }
    }
}

// Entries that remain keep their values and added ones start at zero.
template <typename T>
void ResizeRows(std::vector<std::vector<T>>& rows, size_t nRows, size_t nColumns)
{
    rows.resize(nRows);
    for (std::vector<T>& row : rows) row.resize(nColumns);
}

} // namespace

void CFeeBucketStats::Initialize(const std::vector<double>& bounds, unsigned int maxConfirms, double decay,
                                 const std::string& name)
{
    dDecay = decay;
    strDataType = name;
    vBucketBounds = bounds;
    BuildBucketIndex();

    const size_t n = vBucketBounds.size();
    // Row i stands for confirmation within i + 1 blocks and each column for a bucket. maxConfirms
    // must be at least 1, because ring positions are taken modulo the number of rows.
    vConfirmedAvg.assign(maxConfirms, std::vector<double>(n, 0));
    vConfirmedCurrent.assign(maxConfirms, std::vector<int>(n, 0));
    vUnconfirmed.assign(maxConfirms, std::vector<int>(n, 0));
    vOldUnconfirmed.assign(n, 0);
    vTxCountCurrent.assign(n, 0);
    vTxCountAvg.assign(n, 0);
    vValueCurrent.assign(n, 0);
    vValueAvg.assign(n, 0);
}

void CFeeBucketStats::BuildBucketIndex()
{
    mapBucketIndex.clear();
    for (unsigned int i = 0; i < vBucketBounds.size(); i++) mapBucketIndex[vBucketBounds[i]] = i;
}

unsigned int CFeeBucketStats::BucketOf(double value) const
{
    // Bounds are inclusive upper limits: with bounds 10, 20 and 30, the value 20 falls into bucket
    // 1 and 21 into bucket 2. A value of 31 is past the last bound and joins the last bucket too.
    const auto it = mapBucketIndex.lower_bound(value);
    if (it == mapBucketIndex.end()) return static_cast<unsigned int>(vBucketBounds.size() - 1);
    return it->second;
}

void CFeeBucketStats::ClearCurrent(unsigned int nBlockHeight)
{
    // The rows form a ring over entry heights. With 25 rows, height 100 reuses row 0, which still
    // counts the transactions that entered at height 75; they move to the old count before the row
    // is zeroed. This must happen before NewTx counts entries of the new height.
    std::vector<int>& row = vUnconfirmed[nBlockHeight % vUnconfirmed.size()];
    for (size_t b = 0; b < vBucketBounds.size(); b++) {
        vOldUnconfirmed[b] += row[b];
        row[b] = 0;
        for (std::vector<int>& current : vConfirmedCurrent) current[b] = 0;
        vTxCountCurrent[b] = 0;
        vValueCurrent[b] = 0;
    }
}

void CFeeBucketStats::Record(int nBlocksToConfirm, double value)
{
    if (nBlocksToConfirm < 1) return;
    const unsigned int b = BucketOf(value);
    // The counts are cumulative: with 5 rows, a confirmation after 3 blocks adds to rows 2, 3 and
    // 4, that is to targets 3, 4 and 5. One slower than the last target adds to no row but still
    // enters the total below, which lowers the success share.
    for (size_t i = static_cast<size_t>(nBlocksToConfirm); i <= vConfirmedCurrent.size(); i++) {
        vConfirmedCurrent[i - 1][b]++;
    }
    vTxCountCurrent[b]++;
    vValueCurrent[b] += value;
}

// The returned bucket belongs with the entry height: the caller hands both to RemoveTx to undo
// this count.
unsigned int CFeeBucketStats::NewTx(unsigned int nBlockHeight, double value)
{
    const unsigned int b = BucketOf(value);
    vUnconfirmed[nBlockHeight % vUnconfirmed.size()][b]++;
    LogPrint("estimatefee", "adding to %s", strDataType);
    return b;
}

void CFeeBucketStats::RemoveTx(unsigned int nEntryHeight, unsigned int nBestSeenHeight, unsigned int bucketIndex)
{
    // A best height of 0 makes the age 0. Otherwise the unsigned difference is read as signed, so
    // an entry at 105 against a best height of 100 gives -5 and is turned away below.
    int blocksAgo = nBestSeenHeight == 0 ? 0 : static_cast<int>(nBestSeenHeight - nEntryHeight);
    if (blocksAgo < 0) {
        LogPrint("estimatefee", "Blockpolicy error, blocks ago is negative for mempool tx\n");
        return;
    }
    // A bucket beyond the current bounds (counted before a file replaced them) has no counter
    // left to take from.
    const bool fBucketKnown = bucketIndex < vBucketBounds.size();
    // Mirrors the ring in ClearCurrent: with 25 rows and a best height of 100, an entry from
    // height 75 is 25 blocks old and sits in the old count, while one from 76 is still in its row.
    if (static_cast<unsigned int>(blocksAgo) >= vUnconfirmed.size()) {
        if (fBucketKnown && vOldUnconfirmed[bucketIndex] > 0) {
            vOldUnconfirmed[bucketIndex]--;
        } else {
            LogPrint("estimatefee", "Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=%u already\n",
                     bucketIndex);
        }
        return;
    }
    const unsigned int blockIndex = nEntryHeight % vUnconfirmed.size();
    // Taking only from a positive counter keeps a repeated removal from making it negative, which
    // would distort the estimates.
    if (fBucketKnown && vUnconfirmed[blockIndex][bucketIndex] > 0) {
        vUnconfirmed[blockIndex][bucketIndex]--;
    } else {
        LogPrint("estimatefee", "Blockpolicy error, mempool tx removed from blockIndex=%u,bucketIndex=%u already\n",
                 blockIndex, bucketIndex);
    }
}

void CFeeBucketStats::UpdateMovingAverages()
{
    for (size_t b = 0; b < vBucketBounds.size(); b++) {
        for (size_t i = 0; i < vConfirmedAvg.size(); i++) {
            // This is a decayed sum, not a mean: with decay 0.5 and 10 transactions in each block
            // it goes 10, 15, 17.5 and tends to 20. All three sums decay alike, so their ratios
            // remain shares and mean values.
            vConfirmedAvg[i][b] = vConfirmedAvg[i][b] * dDecay + vConfirmedCurrent[i][b];
        }
        vValueAvg[b] = vValueAvg[b] * dDecay + vValueCurrent[b];
        vTxCountAvg[b] = vTxCountAvg[b] * dDecay + vTxCountCurrent[b];
    }
}

// Walks the buckets from the top down, or from the bottom up without requireGreater, and merges
// neighbours until a group has enough data to judge. The last group that passes before the first
// failure is the answer's range; the result is the average value in the bucket of its median
// transaction, or -1 if no group passed.
double CFeeBucketStats::EstimateMedianVal(int confTarget, double sufficientTxVal, double successBreakPoint,
                                          bool requireGreater, unsigned int nBlockHeight) const
{
    // A file may keep fewer targets than the callers ask for: no data for those.
    if (confTarget < 1 || static_cast<unsigned int>(confTarget) > GetMaxConfirms()) return -1;

    const int maxBucket = static_cast<int>(vBucketBounds.size()) - 1;
    const int step = requireGreater ? -1 : 1;
    const int startBucket = requireGreater ? maxBucket : 0;
    int curNear = startBucket, curFar = startBucket, bestNear = startBucket, bestFar = startBucket;
    double nConf = 0;
    double totalNum = 0;
    int extraNum = 0;
    bool foundAnswer = false;
    const size_t nRows = vUnconfirmed.size();

    for (int bucket = startBucket; bucket >= 0 && bucket <= maxBucket; bucket += step) {
        curFar = bucket;
        nConf += vConfirmedAvg[confTarget - 1][bucket];
        totalNum += vTxCountAvg[bucket];
        // Adds the transactions that have waited for confTarget blocks or longer and so missed the
        // target. For target 2 of at most 25, the ring gives ages 2 to 24 and the old count the
        // rest.
        for (uint32_t k = static_cast<uint32_t>(confTarget); k < GetMaxConfirms(); k++) {
            // Wraps below height k: kept, the stored statistics follow from it.
            const uint32_t height = nBlockHeight - k;
            extraNum += vUnconfirmed[height % nRows][bucket];
        }
        extraNum += vOldUnconfirmed[bucket];

        // A steady rate per block sums up to rate / (1 - decay), so the threshold is a rate: 0.5
        // transactions per block with decay 0.998 asks for a sum of 250.
        if (totalNum >= sufficientTxVal / (1 - dDecay)) {
            // Waiting transactions count as failures: 90 in time out of 95 confirmed, with 5 more
            // waiting, give 0.9.
            const double curPct = nConf / (totalNum + extraNum);
            if (requireGreater && curPct < successBreakPoint) break;
            if (!requireGreater && curPct > successBreakPoint) break;
            foundAnswer = true;
            bestNear = curNear;
            bestFar = curFar;
            nConf = 0;
            totalNum = 0;
            extraNum = 0;
            // The next group starts empty at the neighbouring bucket, so a later failure cannot
            // change the range already accepted.
            curNear = bucket + step;
        }
    }

    const int low = std::min(bestNear, bestFar);
    const int high = std::max(bestNear, bestFar);
    double txSum = 0;
    for (int j = low; j <= high; j++) txSum += vTxCountAvg[j];

    double median = -1;
    if (foundAnswer && txSum != 0) {
        // Finds the bucket of the median transaction: counts 10, 30 and 20 give a half of 30, the
        // first bucket leaves 20 of it, and the second holds at least that many. The half stays
        // above zero, so the bucket chosen has a nonzero count to divide by.
        double half = txSum / 2;
        for (int j = low; j <= high; j++) {
            if (vTxCountAvg[j] < half) {
                half -= vTxCountAvg[j];
            } else {
                median = vValueAvg[j] / vTxCountAvg[j];
                break;
            }
        }
    }

    LogPrint("estimatefee",
             "%3d: For conf success %s %4.2f need %s %s: %12.5g from buckets %8g - %8g  Cur Bucket stats %6.2f%%  "
             "%8.1f/(%.1f+%d mempool)\n",
             confTarget, requireGreater ? ">" : "<", successBreakPoint, requireGreater ? ">" : "<", strDataType,
             median, vBucketBounds[low], vBucketBounds[high], 100 * nConf / (totalNum + extraNum), nConf,
             totalNum + extraNum, extraNum);
    return median;
}

void CFeeBucketStats::Write(CAutoFile& fileout) const
{
    // The order of these five fields is the file format, and Read must take them in the same
    // order. The waiting counts are not saved.
    fileout << dDecay;
    fileout << vBucketBounds;
    fileout << vValueAvg;
    fileout << vTxCountAvg;
    fileout << vConfirmedAvg;
}

void CFeeBucketStats::Read(CAutoFile& filein)
{
    double fileDecay;
    std::vector<double> fileBounds, fileValueAvg, fileTxCountAvg;
    std::vector<std::vector<double>> fileConfirmedAvg;

    filein >> fileDecay;
    // The negated form also refuses a NaN, for which both comparisons are false.
    if (!(fileDecay > 0 && fileDecay < 1)) {
        throw std::runtime_error("Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)");
    }
    filein >> fileBounds;
    const size_t n = fileBounds.size();
    if (n < MIN_FILE_BUCKETS || n > MAX_FILE_BUCKETS) {
        throw std::runtime_error("Corrupt estimates file. Must have between 2 and 1000 fee/pri buckets");
    }
    CheckFileValues(fileBounds);
    filein >> fileValueAvg;
    if (fileValueAvg.size() != n) {
        throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri average bucket count");
    }
    CheckFileValues(fileValueAvg);
    filein >> fileTxCountAvg;
    if (fileTxCountAvg.size() != n) {
        throw std::runtime_error("Corrupt estimates file. Mismatch in tx count bucket count");
    }
    CheckFileValues(fileTxCountAvg);
    // The target count is checked before the rows are read, so a corrupt count cannot make the
    // reader allocate a row per file byte.
    const uint64_t nConfirms = ReadCompactSize(filein);
    if (nConfirms < 1 || nConfirms > MAX_FILE_CONFIRMS) {
        throw std::runtime_error(
            "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms");
    }
    fileConfirmedAvg.resize(nConfirms);
    for (std::vector<double>& row : fileConfirmedAvg) filein >> row;
    for (const std::vector<double>& row : fileConfirmedAvg) {
        if (row.size() != n) {
            throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri conf average bucket count");
        }
        CheckFileValues(row);
    }

    // The file's data went into locals up to here, so a file that fails a check throws and leaves
    // the statistics in use unchanged.
    dDecay = fileDecay;
    vBucketBounds = std::move(fileBounds);
    vValueAvg = std::move(fileValueAvg);
    vConfirmedAvg = std::move(fileConfirmedAvg);
    vTxCountAvg = std::move(fileTxCountAvg);
    // Both calls derive from the members just replaced: the index from the bounds, the counter
    // sizes from the bounds and the number of target rows.
    BuildBucketIndex();
    ResizeCounters();

    LogPrint("estimatefee", "Reading estimates: %u %s buckets counting confirms up to %u blocks\n",
             vBucketBounds.size(), strDataType, GetMaxConfirms());
}

// Gives the counters the shape of the loaded averages. UpdateMovingAverages walks both with the
// same indexes and would run past the counters if the file had more targets or buckets.
void CFeeBucketStats::ResizeCounters()
{
    const size_t n = vBucketBounds.size();
    ResizeRows(vConfirmedCurrent, vConfirmedAvg.size(), n);
    ResizeRows(vUnconfirmed, vConfirmedAvg.size(), n);
    vTxCountCurrent.resize(n);
    vValueCurrent.resize(n);
    vOldUnconfirmed.resize(n);
}
