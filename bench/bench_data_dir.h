// A temporary data directory on the regression-test network for a benchmark: the arguments name
// it as "-datadir", with the options given, for the object's life; then they are cleared and the
// directory removed.
#ifndef ZORVANE_BENCH_BENCH_DATA_DIR_H
#define ZORVANE_BENCH_BENCH_DATA_DIR_H

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/datadir.h"

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

class BenchDataDir
{
public:
    explicit BenchDataDir(const std::vector<std::string>& options = {})
        : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        std::vector<std::string> args{"zorvane-bench", "-datadir=" + root.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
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
