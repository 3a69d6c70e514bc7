// The statistics of one kind of fee estimator sample (fee rates or priorities): samples sorted
// into buckets by value, with decaying counts of how soon they confirmed and counts of those still
// waiting. No lock: the owning estimator is only entered under the pool lock.
#ifndef ZORVANE_MEMPOOL_FEE_BUCKET_STATS_H
#define ZORVANE_MEMPOOL_FEE_BUCKET_STATS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CAutoFile;

class CFeeBucketStats
{
public:
    // bounds: the inclusive upper bound of each bucket, ascending, at least one; maxConfirms
    // (T) the targets counted, 1..T; decay the factor every moving average is multiplied by per
    // block; name "FeeRate" or "Priority", for the log only. Every counter starts at 0.
    void Initialize(const std::vector<double>& bounds, unsigned int maxConfirms, double decay,
                    const std::string& name);

    // A new block at nBlockHeight: the unconfirmed row of that height ages into the old counts,
    // and the current-block counts restart at 0.
    void ClearCurrent(unsigned int nBlockHeight);
    // A sample of this value confirmed nBlocksToConfirm blocks after it entered (nothing for
    // less than 1): counted as confirmed within every target from there to T.
    void Record(int nBlocksToConfirm, double value);
    // A sample of this value entered the pool at nBlockHeight; returns its bucket.
    unsigned int NewTx(unsigned int nBlockHeight, double value);
    // The sample entered at nEntryHeight in bucketIndex left the pool; nBestSeenHeight is the
    // highest block processed. Inconsistencies are logged under "estimatefee", never counted
    // below 0.
    void RemoveTx(unsigned int nEntryHeight, unsigned int nBestSeenHeight, unsigned int bucketIndex);
    // Folds the current-block counts into the moving averages.
    void UpdateMovingAverages();

    // The average value of the bucket holding the median sample of the best bucket range for
    // confTarget: walking down from the top bucket (requireGreater) the last range in which at
    // least successBreakPoint of the samples confirmed within the target, or walking up the last
    // range in which at most that share did; a range needs sufficientTxVal / (1 - decay)
    // confirmed samples. -1 when no range qualifies or confTarget lies outside 1..T.
    double EstimateMedianVal(int confTarget, double sufficientTxVal, double successBreakPoint, bool requireGreater,
                             unsigned int nBlockHeight) const;

    unsigned int GetMaxConfirms() const { return static_cast<unsigned int>(vConfirmedAvg.size()); }
    size_t GetBucketCount() const { return vBucketBounds.size(); }
    double GetDecay() const { return dDecay; }
    const std::vector<double>& GetBucketBounds() const { return vBucketBounds; }
    // The bucket of a value: the first whose bound is not below it, else the last.
    unsigned int BucketOf(double value) const;

    // Writes decay, bounds, value averages, count averages and confirmation averages.
    void Write(CAutoFile& fileout) const;
    // Reads what Write wrote and replaces this object's saved fields and bounds with it; the
    // per-block and unconfirmed counts are resized to the new shape, keeping what fits. Throws
    // std::runtime_error "Corrupt estimates file. ..." when the record is inconsistent (also for
    // a value that is not finite or is negative), or the
    // stream's error when it is cut short; this object is then unchanged.
    void Read(CAutoFile& filein);

private:
    std::vector<double> vBucketBounds;
    std::map<double, unsigned int> mapBucketIndex;
    std::vector<double> vTxCountAvg;
    std::vector<int> vTxCountCurrent;
    // [target - 1][bucket]
    std::vector<std::vector<double>> vConfirmedAvg;
    std::vector<std::vector<int>> vConfirmedCurrent;
    std::vector<double> vValueAvg;
    std::vector<double> vValueCurrent;
    std::string strDataType;
    double dDecay = 0;
    // [entry height mod T][bucket]
    std::vector<std::vector<int>> vUnconfirmed;
    std::vector<int> vOldUnconfirmed;

    void ResizeCounters();
    void BuildBucketIndex();
};

#endif // ZORVANE_MEMPOOL_FEE_BUCKET_STATS_H
