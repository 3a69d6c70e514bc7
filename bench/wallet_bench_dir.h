// A temporary data directory on the regression-test network for the wallet benchmarks, with bitdb
// opening in it; bitdb is closed and the directory removed at the end.
#ifndef ZORVANE_BENCH_WALLET_BENCH_DIR_H
#define ZORVANE_BENCH_WALLET_BENCH_DIR_H

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "wallet/db_env.h"

#include <boost/filesystem.hpp>
#include <db_cxx.h>

#include <string>

class BenchWalletDir
{
public:
    BenchWalletDir()
        : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        const std::string datadir = "-datadir=" + root.string();
        const char* argv[] = {"zorvane-bench", datadir.c_str()};
        ParseCommandLine(2, argv);
        SelectParams("regtest");
        ClearDataDirCache();
    }
    ~BenchWalletDir()
    {
        bitdb.Flush(true);
        bitdb.Reset();
        bitdb.mapFileUseCount.clear();
        bitdb.mapOpenDb.clear();
        const char* argv[] = {"zorvane-bench"};
        ParseCommandLine(1, argv);
        ClearDataDirCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(root, ec);
    }
    BenchWalletDir(const BenchWalletDir&) = delete;
    BenchWalletDir& operator=(const BenchWalletDir&) = delete;

private:
    boost::filesystem::path root;
};

#endif // ZORVANE_BENCH_WALLET_BENCH_DIR_H
