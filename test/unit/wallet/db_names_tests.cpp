// The names of the database environment's files outlast a power cut: the log directory when it is
// made, each log file the library creates or removes before anything relies on it, and the removal
// of the log by a renewal or a clean shutdown.
#include "wallet_db_test_util.h"

#include "directory_sync_recorder.h"
#include "util/log_capture.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "wallet/db_env_renewal.h"
#include "wallet/wallet_fatal.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace wallettest;
namespace fs = boost::filesystem;

// The syncs of files and directories, in the order they were made: "file <name>" for a file the
// environment synced, "dir <path>" for a directory.
class SyncLog : public DbFileSyncer
{
public:
    SyncLog()
    {
        SetDbFileSyncer(this);
        directories.OnSync([this](const fs::path& dir) { Add("dir " + dir.string()); });
    }
    ~SyncLog() override { SetDbFileSyncer(nullptr); }

    int Sync(int fd) const override
    {
        char szLink[64];
        std::snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
        char szPath[4096];
        const ssize_t n = ::readlink(szLink, szPath, sizeof(szPath) - 1);
        Add("file " + (n > 0 ? fs::path(std::string(szPath, n)).filename().string() : std::string("?")));
        return ::fdatasync(fd) == 0 ? 0 : errno;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(cs);
        return vEvents;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(cs);
        vEvents.clear();
    }

    DirectorySyncRecorder directories;

private:
    void Add(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(cs);
        vEvents.push_back(event);
    }
    mutable std::mutex cs;
    mutable std::vector<std::string> vEvents;
};

class DbNamesTest : public WalletDbTest
{
protected:
    fs::path CanonicalDir() const { return DirectorySyncRecorder::Canonical(Dir()); }
    fs::path LogDir() const { return CanonicalDir() / "database"; }
    // Writes n records of 1000 bytes into strFile and closes it with a checkpoint.
    static void WriteRecords(const std::string& strFile, int nFirst, int n)
    {
        CDB db(strFile, "cr+");
        for (int i = nFirst; i < nFirst + n; ++i) {
            ASSERT_TRUE(db.Write(std::to_string(i), std::vector<unsigned char>(1000, static_cast<unsigned char>(i))));
        }
    }
};

} // namespace

TEST_F(DbNamesTest, TheLogDirectoryIsNamedOnTheDiskWhenMade)
{
    {
        DirectorySyncRecorder recorder;
        recorder.Fail(CanonicalDir());
        LogCapture capture;
        EXPECT_FALSE(bitdb.Open(Dir()));
        EXPECT_EQ(bitdb.OpenError(), EIO);
        EXPECT_NE(capture.Finish().find("cannot sync the directory of " + (Dir() / "database").string()),
                  std::string::npos);
        EXPECT_FALSE(bitdb.IsOpen());
    }
    fs::remove_all(Dir() / "database");
    DirectorySyncRecorder recorder;
    ASSERT_TRUE(bitdb.Open(Dir()));
    EXPECT_EQ(recorder.Count(CanonicalDir()), 1u);
    ResetBitdb();
    // A log directory that is there already needs nothing.
    recorder.Clear();
    ASSERT_TRUE(bitdb.Open(Dir()));
    EXPECT_EQ(recorder.Count(CanonicalDir()), 0u);
}

// Each log file comes and goes by a name that must last before a page of a data file that names
// its records can be on the disk: the log directory is synced right after the first sync of a new
// log file, and after the sync that follows a removal.
TEST_F(DbNamesTest, EveryNewLogFileIsNamedOnTheDiskBeforeThePagesThatNeedIt)
{
    SyncLog syncs;
    ASSERT_TRUE(bitdb.Open(Dir()));
    // Past the 1 MiB of a log file a few times: new log files, and older ones removed at checkpoints.
    for (int i = 0; i < 6; ++i) WriteRecords("names.dat", 600 * i, 600);
    bitdb.Flush(false);

    const std::vector<std::string> events = syncs.Events();
    const std::string logDirSync = "dir " + LogDir().string();
    std::vector<std::string> vLogFiles;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind("file log.", 0) != 0) continue;
        const std::string strLog = events[i].substr(5);
        if (std::find(vLogFiles.begin(), vLogFiles.end(), strLog) != vLogFiles.end()) continue;
        // The first sync of a new log file.
        vLogFiles.push_back(strLog);
        SCOPED_TRACE(strLog);
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1], logDirSync);
    }
    EXPECT_GE(vLogFiles.size(), 3u);
    EXPECT_FALSE(fs::exists(LogDir() / "log.0000000001")); // removed along the way
    // The new data file came by a rename of a temporary file: its name is synced right after its
    // first sync too.
    const auto first = std::find(events.begin(), events.end(), "file names.dat");
    ASSERT_NE(first, events.end());
    ASSERT_NE(first + 1, events.end());
    EXPECT_EQ(*(first + 1), "dir " + CanonicalDir().string());
}

TEST_F(DbNamesTest, AFailedSyncOfANewLogFileNameIsAFailedWrite)
{
    ASSERT_TRUE(bitdb.Open(Dir()));
    WriteRecords("names.dat", 0, 10);
    DirectorySyncRecorder recorder;
    recorder.Fail(LogDir());
    LogCapture capture;
    // Enough to need a new log file, whose first sync then fails: the write fails, and the node
    // stops naming it.
    bool fAllWritten = true;
    for (int i = 0; i < 3000 && fAllWritten; ++i) {
        CDB db("names.dat", "r+");
        fAllWritten = db.Write(std::to_string(i), std::vector<unsigned char>(1000, 1)) && db.Close();
    }
    capture.Finish();
    EXPECT_FALSE(fAllWritten);
    EXPECT_TRUE(bitdb.WriteFailed());
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(GetStatusWarning(),
              "Failed to write to the wallet database (the checkpoint of names.dat failed: Input/output error)");
    EXPECT_EQ(recorder.Count(LogDir()), 1u);
    // The report of the stop runs on a thread of its own: it must be done before the flags are reset.
    WaitForFailureReports(60);
    fRequestShutdown = false;
    SetStatusWarning("");
}

TEST_F(DbNamesTest, TheRemovalOfTheLogLastsBeforeTheEnvironmentStartsAnew)
{
    ASSERT_TRUE(bitdb.Open(Dir()));
    WriteRecords("names.dat", 0, 10);
    {
        // The old log directory is gone when its removal is put on the disk.
        DirectorySyncRecorder recorder;
        bool fGoneAtSync = false;
        recorder.OnSync([&](const fs::path& dir) {
            if (dir == CanonicalDir() && !fGoneAtSync) fGoneAtSync = !fs::exists(LogDir());
        });
        EXPECT_TRUE(RenewDatabaseEnvironment());
        EXPECT_TRUE(fGoneAtSync);
    }
    {
        DirectorySyncRecorder recorder;
        recorder.Fail(CanonicalDir());
        LogCapture capture;
        EXPECT_FALSE(RenewDatabaseEnvironment());
        EXPECT_NE(capture.Finish().find("the old database log may come back"), std::string::npos);
    }
    // A clean shutdown removes the log and puts that on the disk too.
    ResetBitdb();
    ASSERT_TRUE(bitdb.Open(Dir()));
    WriteRecords("names.dat", 10, 10);
    DirectorySyncRecorder recorder;
    bitdb.Flush(true);
    EXPECT_FALSE(fs::exists(LogDir()));
    EXPECT_EQ(recorder.Count(CanonicalDir()), 1u);
}
