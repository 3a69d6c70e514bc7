// How start-up divides "-dbcache" between the block index database, the chain-state database and
// the in-memory coins cache.
#ifndef ZORVANE_NODE_CACHE_SIZES_H
#define ZORVANE_NODE_CACHE_SIZES_H

#include <cstdint>

// Bytes of each part.
struct CacheSizes {
    int64_t nBlockTreeDBCache = 0;
    int64_t nCoinDBCache = 0;
    int64_t nCoinCacheUsage = 0;
};

// The split of nDbCacheMiB (raised to DEFAULT_DB_CACHE_MIN, cut to DEFAULT_DB_CACHE_MAX): an
// eighth to the block index database, at most 1024 MiB with the transaction index and at most
// 2 MiB without; of the rest, half, but no more than a quarter plus 8 MiB and no more than 8 MiB,
// to the chain-state database; what remains to the coins cache.
CacheSizes CalculateCacheSizes(int64_t nDbCacheMiB, bool fTxIndex);

// Logs the split as the "Cache configuration:" lines, with the pool's nMaxMempoolBytes that the
// coins cache may also use while the pool leaves it free.
void LogCacheSizes(const CacheSizes& sizes, int64_t nMaxMempoolBytes);

#endif // ZORVANE_NODE_CACHE_SIZES_H
