// Helpers of the fee estimator tests: pool entries of 1000-byte transactions (so that a fee is
// its own rate per 1000 bytes) and a driver that feeds an estimator the way the pool does.
#ifndef ZORVANE_TEST_UNIT_MEMPOOL_FEE_ESTIMATOR_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_MEMPOOL_FEE_ESTIMATOR_TEST_UTIL_H

#include "mempool/fee_estimator.h"
#include "mempool/mempool_test_util.h"

#include <vector>

// The entry of a distinct 1000-byte transaction. No input value ages it: its priority is
// dPriority at every height.
inline CTxMemPoolEntry KiloByteEntry(uint32_t id, CAmount nFee, unsigned int nHeight, double dPriority = 0,
                                     bool fNoDependencies = true)
{
    mempooltest::EntryBuilder fields = mempooltest::EntryBuilder().Fee(nFee).Height(nHeight).Priority(dPriority);
    fields.hadNoDependencies = fNoDependencies;
    return fields.FromTx(mempooltest::MakeSizedTx({mempooltest::ChainOutpoint(id)}, 1000));
}

inline std::vector<CTxMemPoolEntry> Join(std::vector<CTxMemPoolEntry> a, const std::vector<CTxMemPoolEntry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds an estimator (its own, or one it is lent) as the pool does: entries arrive, and mined
// ones leave before their block is processed.
class EstimatorDriver
{
public:
    EstimatorDriver() : estimator(own) {}
    explicit EstimatorDriver(CFeeEstimator& lent) : estimator(lent) {}
    EstimatorDriver(const EstimatorDriver&) = delete;
    EstimatorDriver& operator=(const EstimatorDriver&) = delete;

    // count new entries of this fee and priority entering at nHeight.
    std::vector<CTxMemPoolEntry> Arrive(int count, CAmount nFee, unsigned int nHeight, double dPriority = 0,
                                        bool fNoDependencies = true, bool fCurrent = true)
    {
        std::vector<CTxMemPoolEntry> entries;
        for (int i = 0; i < count; i++) {
            entries.push_back(KiloByteEntry(nextId++, nFee, nHeight, dPriority, fNoDependencies));
            estimator.ProcessTransaction(entries.back(), fCurrent);
        }
        return entries;
    }

    void Mine(unsigned int nHeight, const std::vector<CTxMemPoolEntry>& entries = {}, bool fCurrent = true)
    {
        for (const CTxMemPoolEntry& entry : entries) estimator.RemoveTransaction(entry.GetTx().GetHash());
        estimator.ProcessBlock(nHeight, entries, fCurrent);
    }

    // Blocks 100 and 101; block 101 mines 301 entries paying 3000 and 299 paying 1500 that
    // entered at 100. Afterwards every target's estimate is 3000.
    void MineTheStandardRange()
    {
        Mine(100);
        Mine(101, Join(Arrive(301, 3000, 100), Arrive(299, 1500, 100)));
    }

private:
    CFeeEstimator own{CFeeRate(1000)};
    uint32_t nextId = 1;

public:
    CFeeEstimator& estimator;
};

#endif // ZORVANE_TEST_UNIT_MEMPOOL_FEE_ESTIMATOR_TEST_UTIL_H
