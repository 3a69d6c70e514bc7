// A temporary data directory on the regression-test network for the wallet benchmarks, with bitdb
// opening in it; bitdb is closed and the directory removed at the end.
#ifndef ZORVANE_BENCH_WALLET_BENCH_DIR_H
#define ZORVANE_BENCH_WALLET_BENCH_DIR_H

#include "bench_data_dir.h"

#include "wallet/db_env.h"

#include <db_cxx.h>

class BenchWalletDir : public BenchDataDir
{
public:
    BenchWalletDir() = default;
    ~BenchWalletDir()
    {
        bitdb.Flush(true);
        bitdb.Reset();
        bitdb.mapFileUseCount.clear();
        bitdb.mapOpenDb.clear();
    }
    BenchWalletDir(const BenchWalletDir&) = delete;
    BenchWalletDir& operator=(const BenchWalletDir&) = delete;
};

#endif // ZORVANE_BENCH_WALLET_BENCH_DIR_H
