// A temporary network data directory on the regression-test network, a fixed mock clock, and
// switches for log categories: the ground of the address-manager, ban-list and file tests.
#ifndef ZORVANE_TEST_UNIT_NET_NETWORK_DATA_DIR_H
#define ZORVANE_TEST_UNIT_NET_NETWORK_DATA_DIR_H

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/time.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline constexpr int64_t TEST_NOW = 1500000000;

// Replaces the options with args (the program name is added).
inline void ParseTestArgs(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"zorvaned"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Turns category logging on for the calling thread with the given "-debug" values; none: off.
inline void SetLogCategories(const std::vector<std::string>& extraArgs, const std::vector<std::string>& categories)
{
    std::vector<std::string> args = extraArgs;
    for (const std::string& c : categories) args.push_back("-debug=" + c);
    ParseTestArgs(args);
    fDebug = false;
    LogCategoryEnabled("net"); // drops this thread's cached categories
    fDebug = !categories.empty();
}

inline std::vector<unsigned char> ReadFileBytes(const boost::filesystem::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const boost::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class NetworkDataDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-net-%%%%-%%%%");
        boost::filesystem::create_directories(root);
        SelectParams("regtest");
        UseArgs({});
        SetMockTime(TEST_NOW);
    }
    void TearDown() override
    {
        SetMockTime(0);
        SetLogCategories({}, {});
        ParseTestArgs({});
        ClearDataDirCache();
        boost::filesystem::remove_all(root);
    }
    // The options are always "-datadir" plus args.
    void UseArgs(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"-datadir=" + root.string()};
        all.insert(all.end(), args.begin(), args.end());
        ParseTestArgs(all);
        ClearDataDirCache();
    }
    void UseLogCategories(const std::vector<std::string>& categories)
    {
        SetLogCategories({"-datadir=" + root.string()}, categories);
        ClearDataDirCache();
    }
    boost::filesystem::path NetDir() const { return GetDataDirectory(true); }

    boost::filesystem::path root;
};

#endif // ZORVANE_TEST_UNIT_NET_NETWORK_DATA_DIR_H
