// The pool's fee estimator: learns from the transactions that enter the pool and the blocks
// that confirm them which fee rate (or, for free transactions, which priority) gets a
// transaction confirmed within a number of blocks. The pool owns it and calls it only under its
// lock `cs`; it has no lock of its own.
#ifndef ZORVANE_MEMPOOL_FEE_ESTIMATOR_H
#define ZORVANE_MEMPOOL_FEE_ESTIMATOR_H

#include "mempool/fee_bucket_stats.h"
#include "mempool/fee_estimator_interface.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <map>
#include <vector>

class CAutoFile;

// The decay per block of every moving average.
inline constexpr double FEE_ESTIMATOR_DECAY = 0.998;
// Fee buckets start at the larger of the pool's free-transaction floor and this rate, grow by
// FEE_BUCKET_SPACING while at most FEE_BUCKET_TOP, and end with FEE_BUCKET_INFINITY.
inline constexpr CAmount MIN_TRACKED_FEE_RATE = 10;
inline constexpr double FEE_BUCKET_SPACING = 1.1;
inline constexpr double FEE_BUCKET_TOP = 1e7;
inline constexpr double FEE_BUCKET_INFINITY = 2e16;
// Priority buckets: from MIN_TRACKED_PRIORITY, doubling while at most PRIORITY_BUCKET_TOP, and
// PRIORITY_BUCKET_INFINITY last (also the answer that no free transaction gets in).
inline constexpr double MIN_TRACKED_PRIORITY = 57600000;
inline constexpr double PRIORITY_BUCKET_SPACING = 2;
inline constexpr double PRIORITY_BUCKET_TOP = 1e16;
inline constexpr double PRIORITY_BUCKET_INFINITY = 2e25;

// The estimator's record of one pool transaction: the statistics that counted it (none when it
// was not counted), its entry height and bucket there.
struct TrackedTxInfo {
    CFeeBucketStats* stats = nullptr;
    unsigned int nEntryHeight = 0;
    unsigned int nBucketIndex = 0;
};

class CFeeEstimator final : public CFeeEstimatorInterface
{
public:
    // Buckets from minReasonableRelayFee (see above), FEE_ESTIMATOR_MAX_TARGET targets; the
    // cut-offs start at "nothing is likely, nothing unlikely".
    explicit CFeeEstimator(const CFeeRate& minReasonableRelayFee);
    CFeeEstimator(const CFeeEstimator&) = delete;
    CFeeEstimator& operator=(const CFeeEstimator&) = delete;

    // Every call requires the pool lock. Inconsistencies (tracked twice, removed unknown,
    // confirmed before it entered) are logged under "estimatefee" and otherwise ignored.
    void ProcessTransaction(const CTxMemPoolEntry& entry, bool fCurrentEstimate) override;
    void RemoveTransaction(const uint256& hash) override;
    void ProcessBlock(unsigned int nBlockHeight, const std::vector<CTxMemPoolEntry>& entries,
                      bool fCurrentEstimate) override;

    CFeeRate EstimateFee(int nBlocks) const override;
    double EstimatePriority(int nBlocks) const override;
    CFeeRate EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const override;
    double EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const override;

    // The estimates file from its best height on: the height, then the fee and the priority
    // statistics. Stream errors propagate.
    void Write(CAutoFile& fileout) const;
    // Reads what Write wrote. The statistics and the best height are replaced only when
    // everything reads well, else the estimator is left as it was; tracked transactions and
    // cut-offs are never touched. Throws what CFeeBucketStats::Read throws.
    void Read(CAutoFile& filein);

    // The sample classes of a transaction of this fee rate and priority.
    bool IsPrioritySample(const CFeeRate& feeRate, double dPriority) const;
    bool IsFeeSample(const CFeeRate& feeRate, double dPriority) const;

    unsigned int GetBestHeightSeen() const { return nBestHeightSeen; }
    size_t GetTrackedCount() const { return mapTrackedTxs.size(); }
    const CFeeBucketStats& GetFeeStats() const { return statsFee; }
    const CFeeBucketStats& GetPriorityStats() const { return statsPriority; }

private:
    void ProcessBlockTransaction(unsigned int nBlockHeight, const CTxMemPoolEntry& entry);

    CFeeRate minTrackedFeeRate;
    double dMinTrackedPriority;
    unsigned int nBestHeightSeen = 0;
    std::map<uint256, TrackedTxInfo> mapTrackedTxs;
    CFeeBucketStats statsFee;
    CFeeBucketStats statsPriority;
    CFeeRate feeRateLikely;
    CFeeRate feeRateUnlikely;
    double dPriorityLikely;
    double dPriorityUnlikely;
};

#endif // ZORVANE_MEMPOOL_FEE_ESTIMATOR_H
