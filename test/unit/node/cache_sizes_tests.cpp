#include "node/cache_sizes.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t MiB = 1 << 20;

TEST(CacheSizes, DbCacheIsClampedAndSplitAcrossTheThreeCaches)
{
    const struct {
        int64_t nDbCache;
        bool fTxIndex;
        int64_t nBlockTree, nCoinDB, nCoinCache;  // in 1/4 MiB
    } cases[] = {
        // Raised to 4 MiB: 0.5 to the index, half the rest to the coins database, half in memory.
        {1, true, 2, 7, 7},
        {-5, true, 2, 7, 7},
        {4, true, 2, 7, 7},
        // The default: an eighth to the index, the coins database capped at 8 MiB.
        {300, true, 150, 32, 1018},
        // Cut to 16384 MiB: the index at 1024 MiB at most.
        {100000, true, 4096, 32, 61408},
        {16384, true, 4096, 32, 61408},
        // Without the transaction index the index database gets 2 MiB at most.
        {300, false, 8, 32, 1160},
        {4, false, 2, 7, 7},
        {100000, false, 8, 32, 65496},
    };
    for (const auto& c : cases) {
        const CacheSizes sizes = CalculateCacheSizes(c.nDbCache, c.fTxIndex);
        EXPECT_EQ(sizes.nBlockTreeDBCache, c.nBlockTree * MiB / 4) << c.nDbCache << " " << c.fTxIndex;
        EXPECT_EQ(sizes.nCoinDBCache, c.nCoinDB * MiB / 4) << c.nDbCache << " " << c.fTxIndex;
        EXPECT_EQ(sizes.nCoinCacheUsage, c.nCoinCache * MiB / 4) << c.nDbCache << " " << c.fTxIndex;
        const int64_t nTotal = std::min<int64_t>(std::max<int64_t>(c.nDbCache, 4), 16384) * MiB;
        EXPECT_EQ(sizes.nBlockTreeDBCache + sizes.nCoinDBCache + sizes.nCoinCacheUsage, nTotal);
    }
}

TEST(CacheSizes, TheLogShowsEachPartInMiB)
{
    LogCapture log;
    LogCacheSizes(CalculateCacheSizes(1, true), 300 * 1000000);
    EXPECT_EQ(log.Finish(), "Cache configuration:\n"
                            "* Using 0.5MiB for block index database\n"
                            "* Using 1.8MiB for chain state database\n"
                            "* Using 1.8MiB for in-memory UTXO set (plus up to 286.1MiB of unused mempool space)\n");
}

} // namespace
