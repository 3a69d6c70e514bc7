// What the pool tells its fee estimator and asks of it. The pool owns one estimator, made by
// MakeFeeEstimator at construction, and calls it only while holding the pool lock; the
// estimator has no lock of its own.
#ifndef ZORVANE_MEMPOOL_FEE_ESTIMATOR_INTERFACE_H
#define ZORVANE_MEMPOOL_FEE_ESTIMATOR_INTERFACE_H

#include "util/amount.h"

#include <memory>
#include <vector>

class CTxMemPool;
class CTxMemPoolEntry;
class uint256;

// Confirmation targets an estimator answers for: 1 to this many blocks.
inline constexpr int FEE_ESTIMATOR_MAX_TARGET = 25;

class CFeeEstimatorInterface
{
public:
    virtual ~CFeeEstimatorInterface() = default;

    // An entry was added to the pool; fCurrentEstimate when the chain is synced enough for the
    // entry to count.
    virtual void ProcessTransaction(const CTxMemPoolEntry& entry, bool fCurrentEstimate) = 0;
    // An entry left the pool, for any reason (mined ones before their block's ProcessBlock).
    virtual void RemoveTransaction(const uint256& hash) = 0;
    // A block at nBlockHeight was connected; entries are copies of the pool entries it confirmed.
    virtual void ProcessBlock(unsigned int nBlockHeight, const std::vector<CTxMemPoolEntry>& entries,
                              bool fCurrentEstimate) = 0;

    // The fee rate (0 when unknown) or priority (-1 when unknown) that confirms within nBlocks.
    virtual CFeeRate EstimateFee(int nBlocks) const = 0;
    virtual double EstimatePriority(int nBlocks) const = 0;
    // As above, trying longer targets until one has an answer (its target goes to
    // answerFoundAtBlocks when given), and never below what the pool's minimum fee requires.
    virtual CFeeRate EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const = 0;
    virtual double EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks, const CTxMemPool& pool) const = 0;
};

// The estimator a pool built with this minimum relay fee rate owns: a CFeeEstimator
// (mempool/fee_estimator.h), which keeps statistics and persists them in "fee_estimates.dat".
std::unique_ptr<CFeeEstimatorInterface> MakeFeeEstimator(const CFeeRate& minRelayFee);

#endif // ZORVANE_MEMPOOL_FEE_ESTIMATOR_INTERFACE_H
