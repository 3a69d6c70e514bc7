// The transaction pool at 100000 entries: adding, removing and trimming them, once as
// independent transactions and once as 4000 chains of 25 (each link checked against the default
// package limits). The add runs also set the pool's memory estimate beside the heap it takes.
#include "mempool/mempool_limits.h"
#include "mempool/txmempool.h"
#include "script/standard.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kEntries = 100000;
constexpr size_t kChainLength = DEFAULT_ANCESTOR_LIMIT;

CScript KeyHashScript(uint32_t i)
{
    std::vector<unsigned char> id(20, 0x11);
    std::memcpy(id.data(), &i, sizeof(i));
    return GetScriptForDestination(CKeyID(id));
}

// A typical one-input, two-output payment with a 107-byte signature script.
CTxMemPoolEntry MakeEntry(const COutPoint& prevout, uint32_t i)
{
    static const std::vector<unsigned char> signature(107, 0x30);
    CMutableTransaction tx;
    tx.vin.emplace_back(prevout, CScript(signature.begin(), signature.end()));
    tx.vout.emplace_back(50000, KeyHashScript(i));
    tx.vout.emplace_back(40000, KeyHashScript(~i));
    // Fees spread over two orders of magnitude, so that trimming has an order to follow.
    const CAmount nFee = 200 + static_cast<CAmount>((i * 7919u) % 20000);
    return CTxMemPoolEntry(CTransaction(tx), nFee, static_cast<int64_t>(i), 0, 1, true, 0, false, 1, LockPoints());
}

COutPoint ChainCoin(uint32_t i)
{
    uint256 hash;
    std::memcpy(hash.begin(), &i, sizeof(i));
    hash.begin()[31] = 0x42;
    return COutPoint(hash, 0);
}

// Built once: Google Benchmark calls each function several times while it sizes the run.
const std::vector<CTxMemPoolEntry>& Independent()
{
    static const std::vector<CTxMemPoolEntry> entries = [] {
        std::vector<CTxMemPoolEntry> v;
        v.reserve(kEntries);
        for (uint32_t i = 0; i < kEntries; i++) v.push_back(MakeEntry(ChainCoin(i), i));
        return v;
    }();
    return entries;
}

// Parents before children: chain c is entries [25c, 25c + 25).
const std::vector<CTxMemPoolEntry>& Chains()
{
    static const std::vector<CTxMemPoolEntry> entries = [] {
        std::vector<CTxMemPoolEntry> v;
        v.reserve(kEntries);
        for (uint32_t c = 0; c < kEntries / kChainLength; c++) {
            COutPoint prevout = ChainCoin(c);
            for (uint32_t k = 0; k < kChainLength; k++) {
                v.push_back(MakeEntry(prevout, c * kChainLength + k));
                prevout = COutPoint(v.back().GetTx().GetHash(), 0);
            }
        }
        return v;
    }();
    return entries;
}

// Adds every entry as the acceptance path does: ancestors collected under the default limits.
void Fill(CTxMemPool& pool, const std::vector<CTxMemPoolEntry>& entries)
{
    LOCK(pool.cs);
    std::string error;
    for (const CTxMemPoolEntry& entry : entries) {
        CTxMemPool::setEntries ancestors;
        const bool fOk = pool.CollectAncestors(entry, ancestors, DEFAULT_ANCESTOR_LIMIT,
                                               DEFAULT_ANCESTOR_SIZE_LIMIT * 1000, DEFAULT_DESCENDANT_LIMIT,
                                               DEFAULT_DESCENDANT_SIZE_LIMIT * 1000, error);
        if (!fOk) throw std::logic_error(error);
        pool.AddUnchecked(entry.GetTx().GetHash(), entry, ancestors);
    }
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Also reports the pool's memory estimate beside the heap the filled pool holds.
void Add(benchmark::State& state, const std::vector<CTxMemPoolEntry>& entries)
{
    size_t nEstimate = 0, nHeap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t nBefore = HeapInUse();
        auto pool = std::make_unique<CTxMemPool>(CFeeRate(1000));
        state.ResumeTiming();
        Fill(*pool, entries);
        state.PauseTiming();
        nHeap = HeapInUse() - nBefore;
        nEstimate = pool->MemoryUsage();
        pool.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
    state.counters["estimate_MB"] = static_cast<double>(nEstimate) / 1e6;
    state.counters["heap_MB"] = static_cast<double>(nHeap) / 1e6;
    state.counters["estimate/heap"] = static_cast<double>(nEstimate) / static_cast<double>(nHeap);
}

// Removes every transaction with its descendants, in the order of entry (for chains: each root
// takes its whole chain).
void Remove(benchmark::State& state, const std::vector<CTxMemPoolEntry>& entries)
{
    for (auto _ : state) {
        state.PauseTiming();
        CTxMemPool pool(CFeeRate(1000));
        Fill(pool, entries);
        std::list<CTransaction> removed;
        state.ResumeTiming();
        for (const CTxMemPoolEntry& entry : entries) pool.RemoveRecursive(entry.GetTx(), removed);
        state.PauseTiming();
        if (pool.Size() != 0) throw std::logic_error("entries left");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
}

// Trims to half of the memory estimate: about half of the entries go, lowest packages first.
void Trim(benchmark::State& state, const std::vector<CTxMemPoolEntry>& entries)
{
    size_t nEvicted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTxMemPool pool(CFeeRate(1000));
        Fill(pool, entries);
        const size_t limit = pool.MemoryUsage() / 2;
        std::vector<COutPoint> noSpends;
        state.ResumeTiming();
        pool.TrimToSize(limit, &noSpends);
        state.PauseTiming();
        nEvicted = entries.size() - pool.Size();
        state.ResumeTiming();
    }
    state.counters["evicted"] = static_cast<double>(nEvicted);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nEvicted));
}

void BM_MempoolAdd(benchmark::State& state) { Add(state, Independent()); }
void BM_MempoolAddChains(benchmark::State& state) { Add(state, Chains()); }
void BM_MempoolRemove(benchmark::State& state) { Remove(state, Independent()); }
void BM_MempoolRemoveChains(benchmark::State& state) { Remove(state, Chains()); }
void BM_MempoolTrim(benchmark::State& state) { Trim(state, Independent()); }
void BM_MempoolTrimChains(benchmark::State& state) { Trim(state, Chains()); }

} // namespace

BENCHMARK(BM_MempoolAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MempoolAddChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MempoolRemove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MempoolRemoveChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MempoolTrim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MempoolTrimChains)->Unit(benchmark::kMillisecond);
