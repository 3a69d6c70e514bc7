/*
 * Splits one memory budget by subtraction, each share taken from what the previous one left, so
 * the three parts add up to the clamped total.
 */
#include "node/cache_sizes.h"

#include "node/option_defaults.h"
#include "util/log.h"

#include <algorithm>

namespace {

constexpr int64_t MiB = 1 << 20;

double InMiB(int64_t nBytes) { return nBytes * (1.0 / MiB); }

} // namespace

CacheSizes CalculateCacheSizes(int64_t nDbCacheMiB, bool fTxIndex)
{
    int64_t nTotal = std::clamp<int64_t>(nDbCacheMiB, DEFAULT_DB_CACHE_MIN, DEFAULT_DB_CACHE_MAX) * MiB;
    CacheSizes sizes;
    sizes.nBlockTreeDBCache = std::min<int64_t>(nTotal / 8, fTxIndex ? 1024 * MiB : 2 * MiB);
    nTotal -= sizes.nBlockTreeDBCache;
    // If the limits admit 100 MiB, then without the transaction index the first share is min(12.5,
    // 2) = 2, this one min(49, 32.5, 8) = 8, and 90 MiB remain.
    sizes.nCoinDBCache = std::min({nTotal / 2, nTotal / 4 + 8 * MiB, 8 * MiB});
    nTotal -= sizes.nCoinDBCache;
    sizes.nCoinCacheUsage = nTotal;
    return sizes;
}

void LogCacheSizes(const CacheSizes& sizes, int64_t nMaxMempoolBytes)
{
    LogPrintf("Cache configuration:\n");
    LogPrintf("* Using %.1fMiB for block index database\n", InMiB(sizes.nBlockTreeDBCache));
    LogPrintf("* Using %.1fMiB for chain state database\n", InMiB(sizes.nCoinDBCache));
    LogPrintf("* Using %.1fMiB for in-memory UTXO set (plus up to %.1fMiB of unused mempool space)\n",
              InMiB(sizes.nCoinCacheUsage), InMiB(nMaxMempoolBytes));
}
