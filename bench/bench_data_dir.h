// A temporary data directory on the regression-test network for a benchmark: the arguments name
// it as "-datadir" for the object's life; then they are cleared and the directory removed.
#ifndef ZORVANE_BENCH_BENCH_DATA_DIR_H
#define ZORVANE_BENCH_BENCH_DATA_DIR_H

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/datadir.h"

#include <boost/filesystem.hpp>

#include <string>

class BenchDataDir
{
public:
    BenchDataDir()
        : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        const std::string datadir = "-datadir=" + root.string();
        const char* argv[] = {"zorvane-bench", datadir.c_str()};
        ParseCommandLine(2, argv);
        SelectParams("regtest");
        ClearDataDirCache();
    }
    ~BenchDataDir()
    {
        const char* argv[] = {"zorvane-bench"};
        ParseCommandLine(1, argv);
        ClearDataDirCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(root, ec);
    }
    BenchDataDir(const BenchDataDir&) = delete;
    BenchDataDir& operator=(const BenchDataDir&) = delete;

private:
    boost::filesystem::path root;
};

#endif // ZORVANE_BENCH_BENCH_DATA_DIR_H
