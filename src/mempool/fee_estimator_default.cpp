#include "mempool/fee_estimator_interface.h"

#include "chain/mempool_usage.h"
#include "mempool/txmempool.h"
#include "util/arguments.h"

namespace {

// The answer of an estimator for a target that no statistics have filled.
constexpr double NO_ESTIMATE = -1;
// The priority that tells callers no free transaction gets in.
constexpr double PRIORITY_NONE_ACCEPTED = 2e25;

bool TargetInRange(int nBlocks)
{
    return nBlocks > 0 && nBlocks <= FEE_ESTIMATOR_MAX_TARGET;
}

CFeeRate PoolMinimumFee(const CTxMemPool& pool)
{
    return pool.GetMinFee(GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE) * 1000000);
}

// The estimator without data: every target has no answer, so the smart forms end at the last
// target and fall back to the pool's minimum fee.
class CEmptyFeeEstimator final : public CFeeEstimatorInterface
{
public:
    void ProcessTransaction(const CTxMemPoolEntry&, bool) override {}
    void RemoveTransaction(const uint256&) override {}
    void ProcessBlock(unsigned int, const std::vector<CTxMemPoolEntry>&, bool) override {}

    CFeeRate EstimateFee(int) const override { return CFeeRate(0); }
    double EstimatePriority(int) const override { return NO_ESTIMATE; }

    CFeeRate EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const override
    {
        if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nBlocks;
        if (!TargetInRange(nBlocks)) return CFeeRate(0);
        if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = FEE_ESTIMATOR_MAX_TARGET;
        const CFeeRate minFee = PoolMinimumFee(pool);
        return minFee > CFeeRate(0) ? minFee : CFeeRate(0);
    }

    double EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const override
    {
        if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = nBlocks;
        if (!TargetInRange(nBlocks)) return NO_ESTIMATE;
        if (PoolMinimumFee(pool) > CFeeRate(0)) return PRIORITY_NONE_ACCEPTED;
        if (answerFoundAtBlocks != nullptr) *answerFoundAtBlocks = FEE_ESTIMATOR_MAX_TARGET;
        return NO_ESTIMATE;
    }
};

} // namespace

std::unique_ptr<CFeeEstimatorInterface> MakeFeeEstimator(const CFeeRate&)
{
    return std::make_unique<CEmptyFeeEstimator>();
}
