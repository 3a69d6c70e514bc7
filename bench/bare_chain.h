// A chain of bare block entries (random hashes, linked, no blocks behind them) for benchmarks
// that need an active chain of a given height.
#ifndef ZORVANE_BENCH_BARE_CHAIN_H
#define ZORVANE_BENCH_BARE_CHAIN_H

#include "chain/chain.h"
#include "serialize/uint256.h"
#include "util/random.h"

#include <cstdint>
#include <memory>
#include <vector>

struct BareChain {
    std::vector<uint256> hashes;
    std::vector<std::unique_ptr<CBlockIndex>> entries;

    // Entries 0..nHeight, each with block time nTime.
    BareChain(int nHeight, uint32_t nTime)
    {
        hashes.resize(nHeight + 1);
        for (int h = 0; h <= nHeight; h++) {
            hashes[h] = GetRandHash();
            auto entry = std::make_unique<CBlockIndex>();
            entry->phashBlock = &hashes[h];
            entry->nHeight = h;
            entry->nTime = nTime;
            entry->pprev = h > 0 ? entries.back().get() : nullptr;
            entries.push_back(std::move(entry));
        }
    }
    CBlockIndex* Tip() const { return entries.back().get(); }
};

#endif // ZORVANE_BENCH_BARE_CHAIN_H
