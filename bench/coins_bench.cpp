// The coins cache over a million coins: filling it, looking coins up, and flushing it into a
// parent cache (the shape of a block connection cache merging into the chain-state cache).
#include "primitives/coins.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kCoins = 1000000;

const std::vector<COutPoint>& Outpoints()
{
    static const std::vector<COutPoint> outpoints = [] {
        std::vector<COutPoint> v;
        v.reserve(kCoins);
        for (uint32_t i = 0; i < kCoins; ++i) {
            uint256 txid;
            std::memcpy(txid.begin(), &i, sizeof(i));
            txid.begin()[31] = 0x42;
            v.emplace_back(txid, i % 3);
        }
        return v;
    }();
    return outpoints;
}

Coin MakeCoin(uint32_t i)
{
    // A pay-to-key-hash script: 25 bytes, kept inside the object.
    CScript script;
    script.resize(25);
    script[0] = OP_DUP;
    script[1] = OP_HASH160;
    script[2] = 20;
    std::memcpy(&script[3], &i, sizeof(i));
    script[23] = OP_EQUALVERIFY;
    script[24] = OP_CHECKSIG;
    return Coin(CTxOut(static_cast<CAmount>(i) * 1000 + 1, script), static_cast<int>(i / 2000), false);
}

void Fill(CCoinsViewCache& cache)
{
    const std::vector<COutPoint>& outpoints = Outpoints();
    for (uint32_t i = 0; i < kCoins; ++i) cache.AddCoin(outpoints[i], MakeCoin(i), false);
}

// One filled cache shared by the read-only benchmarks, built once: Google Benchmark calls each
// function several times while it sizes the run.
const CCoinsViewCache& FilledCache()
{
    static CCoinsView empty;
    static const std::unique_ptr<CCoinsViewCache> cache = [] {
        auto c = std::make_unique<CCoinsViewCache>(&empty);
        Fill(*c);
        return c;
    }();
    return *cache;
}

void CoinsCacheInsert(benchmark::State& state)
{
    CCoinsView empty;
    for (auto _ : state) {
        auto cache = std::make_unique<CCoinsViewCache>(&empty);
        Fill(*cache);
        benchmark::DoNotOptimize(cache->GetCacheSize());
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCoins));
}
BENCHMARK(CoinsCacheInsert)->Unit(benchmark::kMillisecond);

void CoinsCacheLookup(benchmark::State& state)
{
    const CCoinsViewCache& cache = FilledCache();
    const std::vector<COutPoint>& outpoints = Outpoints();
    // A fixed pseudo-random walk, so that lookups do not follow the insertion order.
    uint64_t x = 88172645463325252ULL;
    CAmount sum = 0;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        sum += cache.AccessCoin(outpoints[x % kCoins]).out.nValue;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(CoinsCacheLookup);

void CoinsCacheMiss(benchmark::State& state)
{
    // Absent coins ask the parent each time and leave no entry behind.
    const CCoinsViewCache& cache = FilledCache();
    uint32_t i = 0;
    for (auto _ : state) {
        uint256 txid;
        std::memcpy(txid.begin(), &++i, sizeof(i));
        benchmark::DoNotOptimize(cache.HaveCoin(COutPoint(txid, 7)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(CoinsCacheMiss);

void CoinsCacheFlush(benchmark::State& state)
{
    CCoinsView empty;
    for (auto _ : state) {
        state.PauseTiming();
        auto parent = std::make_unique<CCoinsViewCache>(&empty);
        auto child = std::make_unique<CCoinsViewCache>(parent.get());
        Fill(*child);
        state.ResumeTiming();
        benchmark::DoNotOptimize(child->Flush());
        state.PauseTiming();
        child.reset();
        parent.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCoins));
}
BENCHMARK(CoinsCacheFlush)->Unit(benchmark::kMillisecond);

} // namespace
