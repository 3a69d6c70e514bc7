#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/time.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = boost::filesystem;

namespace {

void Parse(std::vector<std::string> args)
{
    std::vector<const char*> argv{"zorvaned"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Category sets are built per thread at the first test after fDebug went on; ask on a new
// thread so every case sees the current "-debug" values.
bool EnabledOnFreshThread(const char* category)
{
    bool result = false;
    std::thread([&] { result = LogCategoryEnabled(category); }).join();
    return result;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Log, Categories)
{
    fDebug = false;
    EXPECT_TRUE(LogCategoryEnabled(nullptr));
    EXPECT_FALSE(LogCategoryEnabled("net"));
    fDebug = true;

    Parse({});
    EXPECT_FALSE(EnabledOnFreshThread("net"));
    for (const char* all : {"-debug", "-debug=1", "-debug="}) {
        Parse({all});
        EXPECT_TRUE(EnabledOnFreshThread("net")) << all;
        EXPECT_TRUE(EnabledOnFreshThread("mnsync")) << all;
    }
    Parse({"-debug=zorvane"});
    EXPECT_TRUE(EnabledOnFreshThread("masternode"));
    EXPECT_TRUE(EnabledOnFreshThread("gobject"));
    EXPECT_FALSE(EnabledOnFreshThread("mnsync"));
    EXPECT_FALSE(EnabledOnFreshThread("net"));
    Parse({"-debug=net"});
    EXPECT_TRUE(EnabledOnFreshThread("net"));
    EXPECT_FALSE(EnabledOnFreshThread("rpc"));

    // On one thread, a changed "-debug" list takes effect only after fDebug was off once.
    EXPECT_TRUE(LogCategoryEnabled("net"));
    Parse({"-debug=rpc"});
    EXPECT_FALSE(LogCategoryEnabled("rpc"));
    fDebug = false;
    EXPECT_FALSE(LogCategoryEnabled("rpc"));
    fDebug = true;
    EXPECT_TRUE(LogCategoryEnabled("rpc"));

    // A list set at run time as the "debug" command does reaches the thread while fDebug stays on.
    ReplaceArgValues("-debug", {"addrman"}, [] { DebugCategoriesChanged(); });
    EXPECT_TRUE(LogCategoryEnabled("addrman"));
    EXPECT_FALSE(LogCategoryEnabled("rpc"));
    fDebug = false;
}

TEST(Log, TheArgumentsOfALineOfACategoryThatIsOffAreNotMade)
{
    fDebug = false;
    int nMade = 0;
    auto make = [&nMade] {
        ++nMade;
        return std::string("item");
    };
    EXPECT_EQ(LogPrint("net", "got %s\n", make()), 0);
    EXPECT_EQ(nMade, 0);
    fDebug = true;
    Parse({"-debug=net"});
    EXPECT_GT(LogPrint("net", "got %s\n", make()), 0);
    EXPECT_EQ(nMade, 1);
    Parse({});
    fDebug = false;
}

TEST(Log, ExceptionReports)
{
    const std::runtime_error e("boom");
    const std::string report = FormatExceptionReport(&e, "net");
    EXPECT_EQ(report.rfind("EXCEPTION: St13runtime_error       \nboom       \n", 0), 0u) << report;
    EXPECT_NE(report.find(" in net       \n"), std::string::npos);
    const std::string unknown = FormatExceptionReport(nullptr, "AppInit()");
    EXPECT_EQ(unknown.rfind("UNKNOWN EXCEPTION       \n", 0), 0u);
    EXPECT_NE(unknown.find(" in AppInit()       \n"), std::string::npos);
}

// The file can be opened once per process, so the whole road to "debug.log" is one test.
TEST(Log, LinesReachTheFileWithTheirPrefixes)
{
    const fs::path root = fs::temp_directory_path() / fs::unique_path("zorvane-log-%%%%-%%%%");
    fs::create_directories(root);
    Parse({"-datadir=" + root.string()});
    SelectBaseParams("regtest");
    ClearDataDirCache();
    fPrintToConsole = false;
    fPrintToDebugLog = true;
    fLogTimestamps = true;
    fLogTimeMicros = false;
    fLogThreadNames = false;

    SetMockTime(1234567890);
    EXPECT_EQ(LogPrintf("early %d\n", 1), static_cast<int>(std::string("2009-02-13 23:31:30 early 1\n").size()));
    OpenDebugLogFile();
    LogPrintf("ab");
    LogPrintf("c\n");
    LogPrintf("100%%\n");  // no arguments: written as it stands
    fLogTimeMicros = true;
    LogPrintf("micro\n");
    fLogThreadNames = true;
    fLogTimeMicros = false;
    LogPrintf("named\n");
    fLogThreadNames = false;
    EXPECT_FALSE(LogError("bad %s", "thing"));
    fDebug = false;
    EXPECT_EQ(LogPrint("net", "hidden %d\n", 5), 0);
    SetMockTime(0);

    const std::string text = ReadAll(root / "regtest" / "debug.log");
    const std::string stamp = "2009-02-13 23:31:30 ";
    const std::string expected = stamp + "early 1\n" + stamp + "abc\n" + stamp + "100%%\n" +
                                 "2009-02-13 23:31:30.000000 micro\n";
    // Lines buffered by earlier tests of this process may come first.
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    const std::regex named(stamp + " *[^\n]{0,16} \\| named\n");
    EXPECT_TRUE(std::regex_search(text, named)) << text;
    EXPECT_NE(text.find(stamp + "ERROR: bad thing\n"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);

    // A re-open request after rotation starts a new file under the old name.
    const fs::path log = root / "regtest" / "debug.log";
    fs::rename(log, root / "regtest" / "debug.log.1");
    fReopenDebugLog = true;
    LogPrintf("after rotation\n");
    EXPECT_FALSE(fReopenDebugLog);
    EXPECT_NE(ReadAll(log).find("after rotation\n"), std::string::npos);
    EXPECT_EQ(ReadAll(root / "regtest" / "debug.log.1").find("after rotation"), std::string::npos);

    // A re-open whose directory cannot be made again (a file stands where the test network's
    // directory would go) keeps writing to the open stream instead of throwing out of the log.
    std::ofstream((root / "testnet3").string()) << "not a directory";
    SelectBaseParams("test");
    ClearDataDirCache();
    fReopenDebugLog = true;
    EXPECT_NO_THROW(LogPrintf("still logging\n"));
    EXPECT_NE(ReadAll(log).find("still logging\n"), std::string::npos);
    SelectBaseParams("regtest");
    ClearDataDirCache();

    // Trimming keeps the last 10000000 bytes of a file above 11000000 bytes, and nothing else.
    {
        std::ofstream out(log.string(), std::ios::trunc | std::ios::binary);
        out << std::string(11000000, 'a');
    }
    TrimDebugLogFile();
    EXPECT_EQ(fs::file_size(log), 11000000u);
    {
        std::ofstream out(log.string(), std::ios::app | std::ios::binary);
        out << "z";
    }
    TrimDebugLogFile();
    EXPECT_EQ(fs::file_size(log), 10000000u);
    const std::string trimmed = ReadAll(log);
    EXPECT_EQ(trimmed.back(), 'z');
    fs::remove_all(root);
}

TEST(Log, TrimReportsAFailedSizeQueryWithoutLeakingTheFile)
{
    const fs::path root = fs::temp_directory_path() / fs::unique_path("zorvane-trim-%%%%-%%%%");
    fs::create_directories(root / "regtest" / "debug.log");  // opens for reading, has no file size
    Parse({"-datadir=" + root.string()});
    SelectBaseParams("regtest");
    ClearDataDirCache();
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    EXPECT_THROW(TrimDebugLogFile(), fs::filesystem_error);
    EXPECT_EQ(openDescriptors(), before);
    ClearDataDirCache();
    fs::remove_all(root);
}
