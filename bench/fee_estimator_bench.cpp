// The fee estimator on the pool's hot paths: a new entry (one map insert and one bucket lookup)
// and a block (a pass over its confirmed entries plus the moving averages of every bucket and
// target, whatever the pool holds).
#include "mempool/fee_estimator.h"
#include "mempool/txmempool_entry.h"
#include "primitives/transaction.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<CTxMemPoolEntry> Entries(size_t count, unsigned int nHeight)
{
    std::vector<CTxMemPoolEntry> entries;
    for (size_t i = 0; i < count; i++) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256S("0d"), static_cast<uint32_t>(i)));
        mtx.vout.emplace_back(100000, CScript() << OP_TRUE);
        entries.emplace_back(CTransaction(mtx), 1000 + static_cast<CAmount>(i % 5000), 0, 0, nHeight, true, 0, false,
                             1, LockPoints());
    }
    return entries;
}

// Arrival and departure of an entry.
void FeeEstimatorEntryBench(benchmark::State& state)
{
    CFeeEstimator estimator(CFeeRate(1000));
    estimator.ProcessBlock(100, {}, true);
    const std::vector<CTxMemPoolEntry> entries = Entries(1000, 100);
    size_t i = 0;
    for (auto _ : state) {
        const CTxMemPoolEntry& entry = entries[i++ % entries.size()];
        estimator.ProcessTransaction(entry, true);
        estimator.RemoveTransaction(entry.GetTx().GetHash());
    }
}
BENCHMARK(FeeEstimatorEntryBench);

// A block confirming range(0) entries.
void FeeEstimatorBlockBench(benchmark::State& state)
{
    CFeeEstimator estimator(CFeeRate(1000));
    const std::vector<CTxMemPoolEntry> entries = Entries(static_cast<size_t>(state.range(0)), 1);
    unsigned int nHeight = 1;
    for (auto _ : state) estimator.ProcessBlock(++nHeight, entries, true);
}
BENCHMARK(FeeEstimatorBlockBench)->Arg(0)->Arg(2000);

} // namespace
