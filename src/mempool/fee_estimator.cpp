#include "mempool/fee_estimator.h"

#include "chain/mempool_usage.h"
#include "mempool/txmempool.h"
#include "mempool/txmempool_entry.h"
#include "serialize/streams.h"
#include "util/arguments.h"
#include "util/log.h"

#include <algorithm>
#include <limits>

namespace {

// An estimate needs this share of a range's samples confirmed within the target; the unlikely
// cut-offs look for ranges where at most UNLIKELY_SUCCESS_RATE did.
constexpr double MIN_SUCCESS_RATE = 0.95;
constexpr double UNLIKELY_SUCCESS_RATE = 0.5;
// Samples a range needs, before the division by (1 - decay).
constexpr double SUFFICIENT_FEE_TXS = 1;
constexpr double SUFFICIENT_PRIORITY_TXS = 0.2;
// The targets of the likely and unlikely cut-offs.
constexpr int LIKELY_TARGET = 2;
constexpr int UNLIKELY_TARGET = 10;

std::vector<double> GrowingBounds(double first, double spacing, double top, double infinity)
{
    std::vector<double> bounds;
    for (double bound = first; bound <= top; bound *= spacing) bounds.push_back(bound);
    bounds.push_back(infinity);
    return bounds;
}

bool InRange(int nBlocks, const CFeeBucketStats& stats)
{
    return nBlocks > 0 && static_cast<unsigned int>(nBlocks) <= stats.GetMaxConfirms();
}

// The median for the first target from nBlocks on that has one, or -1 when none up to the last;
// nTarget is the last target tried.
double FirstMedianFrom(const CFeeBucketStats& stats, int nBlocks, double sufficientTxs, unsigned int nHeight,
                       int& nTarget)
{
    double median = -1;
    for (nTarget = nBlocks;; nTarget++) {
        median = stats.EstimateMedianVal(nTarget, sufficientTxs, MIN_SUCCESS_RATE, true, nHeight);
        if (median >= 0 || static_cast<unsigned int>(nTarget) >= stats.GetMaxConfirms()) return median;
    }
}

// The largest fee rate an estimate gives: the largest whose fee for a kilobyte computes exactly.
constexpr CAmount MAX_ESTIMATED_FEE_PER_K = std::numeric_limits<CAmount>::max() / 1000;

// A fee rate per 1000 bytes from a median of the fee statistics. Only a corrupt record gives one
// that is not a number or lies far beyond the top bucket bound; it is held to
// 0..MAX_ESTIMATED_FEE_PER_K, so that the conversion to an amount is always defined.
CAmount FeePerKOfMedian(double median)
{
    if (!(median > 0)) return 0;
    if (median >= static_cast<double>(MAX_ESTIMATED_FEE_PER_K)) return MAX_ESTIMATED_FEE_PER_K;
    return static_cast<CAmount>(median);
}

// The pool's minimum fee rate for the configured size limit, per 1000 bytes.
CAmount PoolMinimumFeePerK(const CTxMemPool& pool)
{
    const int64_t nMaxMempool = GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE);
    return pool.GetMinFee(static_cast<size_t>(nMaxMempool) * 1000000).GetFeePerK();
}

} // namespace

CFeeEstimator::CFeeEstimator(const CFeeRate& minReasonableRelayFee)
    : minTrackedFeeRate(std::max(minReasonableRelayFee, CFeeRate(MIN_TRACKED_FEE_RATE))),
      dMinTrackedPriority(MIN_TRACKED_PRIORITY),
      feeRateLikely(static_cast<CAmount>(FEE_BUCKET_INFINITY)),
      feeRateUnlikely(0),
      dPriorityLikely(PRIORITY_BUCKET_INFINITY),
      dPriorityUnlikely(0)
{
    statsFee.Initialize(GrowingBounds(static_cast<double>(minTrackedFeeRate.GetFeePerK()), FEE_BUCKET_SPACING,
                                      FEE_BUCKET_TOP, FEE_BUCKET_INFINITY),
                        FEE_ESTIMATOR_MAX_TARGET, FEE_ESTIMATOR_DECAY, "FeeRate");
    statsPriority.Initialize(GrowingBounds(dMinTrackedPriority, PRIORITY_BUCKET_SPACING, PRIORITY_BUCKET_TOP,
                                           PRIORITY_BUCKET_INFINITY),
                             FEE_ESTIMATOR_MAX_TARGET, FEE_ESTIMATOR_DECAY, "Priority");
}

bool CFeeEstimator::IsPrioritySample(const CFeeRate& feeRate, double dPriority) const
{
    return (feeRate < minTrackedFeeRate && dPriority >= dMinTrackedPriority) ||
           (feeRate < feeRateUnlikely && dPriority > dPriorityLikely);
}

bool CFeeEstimator::IsFeeSample(const CFeeRate& feeRate, double dPriority) const
{
    return (dPriority < dMinTrackedPriority && feeRate >= minTrackedFeeRate) ||
           (dPriority < dPriorityUnlikely && feeRate > feeRateLikely);
}

void CFeeEstimator::ProcessTransaction(const CTxMemPoolEntry& entry, bool fCurrentEstimate)
{
    const uint256& hash = entry.GetTx().GetHash();
    TrackedTxInfo& info = mapTrackedTxs[hash];
    if (info.stats != nullptr) {
        LogPrint("estimatefee", "Blockpolicy error mempool tx %s already being tracked\n", hash.ToString());
        return;
    }

    const unsigned int nHeight = entry.GetHeight();
    // Behind the best block, not synced, or waiting for a pool parent: what confirms it says
    // nothing about its own fee.
    if (nHeight < nBestHeightSeen || !fCurrentEstimate || !entry.HadNoDependencies()) return;

    const CFeeRate feeRate(entry.GetFee(), entry.GetTxSize());
    const double dPriority = entry.GetPriority(nHeight);
    info.nEntryHeight = nHeight;

    LogPrint("estimatefee", "Blockpolicy mempool tx %s ", hash.ToString().substr(0, 10));
    if (entry.GetFee() == 0 || IsPrioritySample(feeRate, dPriority)) {
        info.stats = &statsPriority;
        info.nBucketIndex = statsPriority.NewTx(nHeight, dPriority);
    } else if (IsFeeSample(feeRate, dPriority)) {
        info.stats = &statsFee;
        info.nBucketIndex = statsFee.NewTx(nHeight, static_cast<double>(feeRate.GetFeePerK()));
    } else {
        LogPrint("estimatefee", "not adding");
    }
    LogPrint("estimatefee", "\n");
}

void CFeeEstimator::RemoveTransaction(const uint256& hash)
{
    const auto it = mapTrackedTxs.find(hash);
    if (it == mapTrackedTxs.end()) {
        LogPrint("estimatefee", "Blockpolicy error mempool tx %s not found for removeTx\n", hash.ToString());
        return;
    }
    const TrackedTxInfo& info = it->second;
    if (info.stats != nullptr) info.stats->RemoveTx(info.nEntryHeight, nBestHeightSeen, info.nBucketIndex);
    mapTrackedTxs.erase(it);
}

void CFeeEstimator::ProcessBlock(unsigned int nBlockHeight, const std::vector<CTxMemPoolEntry>& entries,
                                 bool fCurrentEstimate)
{
    // Side chains and re-organisations: the heights were counted already.
    if (nBlockHeight <= nBestHeightSeen) return;
    nBestHeightSeen = nBlockHeight;
    if (!fCurrentEstimate) return;

    LogPrint("estimatefee", "Blockpolicy recalculating dynamic cutoffs:\n");
    dPriorityLikely = statsPriority.EstimateMedianVal(LIKELY_TARGET, SUFFICIENT_PRIORITY_TXS, MIN_SUCCESS_RATE, true,
                                                      nBlockHeight);
    if (dPriorityLikely == -1) dPriorityLikely = PRIORITY_BUCKET_INFINITY;

    const double feeLikely =
        statsFee.EstimateMedianVal(LIKELY_TARGET, SUFFICIENT_FEE_TXS, MIN_SUCCESS_RATE, true, nBlockHeight);
    feeRateLikely = CFeeRate(feeLikely == -1 ? static_cast<CAmount>(FEE_BUCKET_INFINITY) : FeePerKOfMedian(feeLikely));

    dPriorityUnlikely = statsPriority.EstimateMedianVal(UNLIKELY_TARGET, SUFFICIENT_PRIORITY_TXS,
                                                        UNLIKELY_SUCCESS_RATE, false, nBlockHeight);
    if (dPriorityUnlikely == -1) dPriorityUnlikely = 0;

    const double feeUnlikely =
        statsFee.EstimateMedianVal(UNLIKELY_TARGET, SUFFICIENT_FEE_TXS, UNLIKELY_SUCCESS_RATE, false, nBlockHeight);
    feeRateUnlikely = CFeeRate(FeePerKOfMedian(feeUnlikely));

    statsFee.ClearCurrent(nBlockHeight);
    statsPriority.ClearCurrent(nBlockHeight);
    for (const CTxMemPoolEntry& entry : entries) ProcessBlockTransaction(nBlockHeight, entry);
    statsFee.UpdateMovingAverages();
    statsPriority.UpdateMovingAverages();

    LogPrint("estimatefee", "Blockpolicy after updating estimates for %u confirmed entries, new mempool map size %u\n",
             entries.size(), mapTrackedTxs.size());
}

void CFeeEstimator::ProcessBlockTransaction(unsigned int nBlockHeight, const CTxMemPoolEntry& entry)
{
    if (!entry.HadNoDependencies()) return;
    const int nBlocksToConfirm = static_cast<int>(nBlockHeight - entry.GetHeight());
    if (nBlocksToConfirm <= 0) {
        LogPrint("estimatefee", "Blockpolicy error Transaction had negative blocksToConfirm\n");
        return;
    }
    const CFeeRate feeRate(entry.GetFee(), entry.GetTxSize());
    const double dPriority = entry.GetPriority(nBlockHeight);
    if (entry.GetFee() == 0 || IsPrioritySample(feeRate, dPriority)) {
        statsPriority.Record(nBlocksToConfirm, dPriority);
    } else if (IsFeeSample(feeRate, dPriority)) {
        statsFee.Record(nBlocksToConfirm, static_cast<double>(feeRate.GetFeePerK()));
    }
}

CFeeRate CFeeEstimator::EstimateFee(int nBlocks) const
{
    if (!InRange(nBlocks, statsFee)) return CFeeRate(0);
    const double median = statsFee.EstimateMedianVal(nBlocks, SUFFICIENT_FEE_TXS, MIN_SUCCESS_RATE, true,
                                                     nBestHeightSeen);
    if (median < 0) return CFeeRate(0);
    return CFeeRate(FeePerKOfMedian(median));
}

double CFeeEstimator::EstimatePriority(int nBlocks) const
{
    if (!InRange(nBlocks, statsPriority)) return -1;
    return statsPriority.EstimateMedianVal(nBlocks, SUFFICIENT_PRIORITY_TXS, MIN_SUCCESS_RATE, true,
                                           nBestHeightSeen);
}

CFeeRate CFeeEstimator::EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const
{
    if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nBlocks;
    if (!InRange(nBlocks, statsFee)) return CFeeRate(0);

    int nTarget;
    const double median = FirstMedianFrom(statsFee, nBlocks, SUFFICIENT_FEE_TXS, nBestHeightSeen, nTarget);
    if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nTarget;

    const CAmount minPoolFee = PoolMinimumFeePerK(pool);
    if (minPoolFee > 0 && minPoolFee > median) return CFeeRate(minPoolFee);
    if (median < 0) return CFeeRate(0);
    return CFeeRate(FeePerKOfMedian(median));
}

double CFeeEstimator::EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const
{
    if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nBlocks;
    if (!InRange(nBlocks, statsPriority)) return -1;
    // A pool that had to evict takes no free transaction, whatever the priority.
    if (PoolMinimumFeePerK(pool) > 0) return PRIORITY_BUCKET_INFINITY;

    int nTarget;
    const double median = FirstMedianFrom(statsPriority, nBlocks, SUFFICIENT_PRIORITY_TXS, nBestHeightSeen, nTarget);
    if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nTarget;
    return median;
}

void CFeeEstimator::Write(CAutoFile& fileout) const
{
    fileout << nBestHeightSeen;
    statsFee.Write(fileout);
    statsPriority.Write(fileout);
}

void CFeeEstimator::Read(CAutoFile& filein)
{
    unsigned int nFileBestSeenHeight;
    filein >> nFileBestSeenHeight;
    // Both records or neither: a corrupt priority record must not leave the file's fee record
    // beside the old priorities.
    CFeeBucketStats fileFee = statsFee;
    CFeeBucketStats filePriority = statsPriority;
    fileFee.Read(filein);
    filePriority.Read(filein);
    statsFee = std::move(fileFee);
    statsPriority = std::move(filePriority);
    nBestHeightSeen = nFileBestSeenHeight;
}

std::unique_ptr<CFeeEstimatorInterface> MakeFeeEstimator(const CFeeRate& minRelayFee)
{
    return std::make_unique<CFeeEstimator>(minRelayFee);
}
