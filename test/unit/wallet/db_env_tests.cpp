// The environment: opening and failing to, file modes, detaching and closing, the in-memory
// environment, verification and salvage of damaged files.
#include "wallet_db_test_util.h"

#include "util/log_capture.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "wallet/salvage_dump.h"
#include "wallet/wallet_fatal.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <db_cxx.h>

#include <cerrno>
#include <chrono>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wallettest;
namespace fs = boost::filesystem;

std::string Hex(const SecureVector& bytes) { return HexEncode(bytes.begin(), bytes.end()); }

int ModeOf(const fs::path& p)
{
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

class DbEnvTest : public WalletDbTest
{
protected:
    // A file of n records "rNNN" -> 100 bytes, detached.
    void WriteRecords(const std::string& strFile, int n)
    {
        CDB db(strFile, "cr+");
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(db.Write(RecordKey(i), std::vector<unsigned char>(100, static_cast<unsigned char>(i))));
        }
    }
    static std::string RecordKey(int i)
    {
        std::string key = std::to_string(i);
        return "r" + std::string(3 - key.size(), '0') + key;
    }
    // Overwrites the item count and free-space offset in the header of page 4 of the file (a leaf
    // of records) with 0xff bytes, with the environment closed meanwhile.
    void DamagePage(const std::string& strFile)
    {
        Detach();
        ResetBitdb();
        std::fstream file(PathOf(strFile).string(), std::ios::in | std::ios::out | std::ios::binary);
        // The page size stands at offset 20 of the first page, little-endian.
        unsigned char field[4];
        file.seekg(20);
        file.read(reinterpret_cast<char*>(field), sizeof(field));
        const uint32_t nPageSize = field[0] | field[1] << 8 | field[2] << 16 | static_cast<uint32_t>(field[3]) << 24;
        ASSERT_GE(fs::file_size(PathOf(strFile)), 5 * nPageSize);
        file.seekp(static_cast<std::streamoff>(4 * nPageSize + 20));
        const std::string junk(4, '\xff');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        file.close();
        ASSERT_TRUE(bitdb.Open(Dir()));
    }
};

TEST_F(DbEnvTest, OpeningTwiceTouchesNothing)
{
    ASSERT_TRUE(bitdb.Open(Dir()));
    EXPECT_TRUE(fs::is_directory(Dir() / "database"));
    EXPECT_TRUE(bitdb.Open(Dir() / "elsewhere"));
    EXPECT_EQ(bitdb.Directory(), Dir().string());
    EXPECT_FALSE(fs::exists(Dir() / "elsewhere"));
}

TEST_F(DbEnvTest, AFailedOpenCanBeRetried)
{
    // A log that recovery cannot read makes the open fail.
    fs::create_directories(Dir() / "database");
    {
        std::ofstream log((Dir() / "database" / "log.0000000001").string(), std::ios::binary);
        log << std::string(4096, '\x17');
    }
    EXPECT_FALSE(bitdb.Open(Dir()));
    EXPECT_FALSE(bitdb.IsOpen());
    EXPECT_THROW(CDB("test.dat", "cr+"), std::runtime_error);

    fs::remove_all(Dir() / "database");
    ASSERT_TRUE(bitdb.Open(Dir()));
    CDB db("test.dat", "cr+");
    EXPECT_TRUE(db.Write(std::string("k"), 1));
}

// New database files are for the owner alone whatever the umask; a file that exists keeps the
// mode its owner gave it.
TEST_F(DbEnvTest, NewFilesAreOwnerOnly)
{
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        ScopedUmask umask(mask);
        const std::string strFile = "new" + std::to_string(mask) + ".dat";
        { CDB db(strFile, "cr+"); }
        EXPECT_EQ(ModeOf(PathOf(strFile)), 0600) << "umask " << mask;
    }

    { CDB db("kept.dat", "cr+"); }
    Detach();
    fs::permissions(PathOf("kept.dat"), fs::owner_read | fs::owner_write | fs::group_read);
    { CDB db("kept.dat", "cr+"); }
    EXPECT_EQ(ModeOf(PathOf("kept.dat")), 0640);
}

TEST_F(DbEnvTest, FlushDetachesIdleFilesAndClosesAtShutdown)
{
    WriteRecords("idle.dat", 3);
    auto busy = std::make_unique<CDB>("busy.dat", "cr+");

    bitdb.Flush(false);
    EXPECT_TRUE(bitdb.IsOpen());
    EXPECT_EQ(bitdb.mapFileUseCount.count("idle.dat"), 0u);
    EXPECT_EQ(bitdb.mapFileUseCount.count("busy.dat"), 1u);
    // A detached file stands on its own: the tools read it without the environment's log.
    EXPECT_TRUE(ToolVerifies(PathOf("idle.dat")));
    EXPECT_EQ(ToolDump(PathOf("idle.dat")).size(), 4u);

    // A file in use keeps the environment open, shutdown or not.
    bitdb.Flush(true);
    EXPECT_TRUE(bitdb.IsOpen());
    EXPECT_TRUE(fs::is_directory(Dir() / "database"));

    busy.reset();
    bitdb.Flush(true);
    EXPECT_FALSE(bitdb.IsOpen());
    EXPECT_FALSE(fs::exists(Dir() / "database"));
    EXPECT_TRUE(bitdb.mapFileUseCount.empty());
    EXPECT_TRUE(ToolVerifies(PathOf("busy.dat")));
    EXPECT_TRUE(ToolVerifies(PathOf("idle.dat")));
    bitdb.Flush(true); // a closed environment has nothing to flush
}

TEST_F(DbEnvTest, AfterAFailedWriteNoFileIsDetachedAndTheLogStaysForRecovery)
{
    WriteRecords("w.dat", 3);
    ASSERT_EQ(bitdb.mapFileUseCount.count("w.dat"), 1u);
    {
        LogCapture log;
        bitdb.NoteWriteFailure(EIO, "a write to w.dat");
        EXPECT_NE(log.Finish().find("the database log is kept"), std::string::npos);
    }
    EXPECT_TRUE(bitdb.WriteFailed());
    {
        LOCK(bitdb.cs_db);
        EXPECT_FALSE(bitdb.CheckpointLSN("w.dat"));
        EXPECT_FALSE(bitdb.DetachFile("w.dat"));
    }
    EXPECT_EQ(bitdb.mapFileUseCount.count("w.dat"), 1u);
    EXPECT_EQ(bitdb.mapFileUseCount.at("w.dat"), 0);

    // Shutdown closes the environment but keeps its log.
    bitdb.Flush(true);
    EXPECT_FALSE(bitdb.IsOpen());
    EXPECT_TRUE(fs::is_directory(Dir() / "database"));

    // The next open recovers from it, and a clean shutdown detaches again.
    ResetBitdb();
    ASSERT_TRUE(bitdb.Open(Dir()));
    EXPECT_FALSE(bitdb.WriteFailed());
    {
        CDB db("w.dat", "r");
        std::vector<unsigned char> value;
        EXPECT_TRUE(db.Read(RecordKey(2), value));
        EXPECT_EQ(value, std::vector<unsigned char>(100, 2));
    }
    bitdb.Flush(true);
    EXPECT_FALSE(fs::exists(Dir() / "database"));
    EXPECT_TRUE(ToolVerifies(PathOf("w.dat")));
}

// The first failed write stops the node and names why; a failure the volume does not explain
// names the write and the disk's error, in the log, the status warning and the message shown.
TEST_F(DbEnvTest, AFailedWriteStopsTheNodeNamingItsCause)
{
    std::mutex mutex;
    std::vector<std::string> shown;
    const boost::signals2::scoped_connection connection = uiInterface.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, uint32_t) {
            std::lock_guard<std::mutex> guard(mutex);
            shown.push_back(message);
            return false;
        });
    const auto waitShown = [&](size_t n) {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (shown.size() >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    const std::string prefix = "Failed to write to the wallet database (";
    const std::string eio = prefix + "a write to w.dat failed: Input/output error)";
    // Berkeley DB reports a failed sync by a code of its own: the disk's answer is named.
    const std::string sync = prefix + "the checkpoint of w.dat failed: Input/output error)";
    const std::string recovery = prefix + "a write to w.dat failed: " + DbEnv::strerror(DB_RUNRECOVERY) + ")";
    const struct {
        int nErr; // 0: a write whose checkpoint cannot sync
        std::string strWarning, strShown;
    } cases[] = {
        {EIO, eio, "Error: " + eio},
        {0, sync, "Error: " + sync},
        {DB_RUNRECOVERY, recovery, "Error: " + recovery},
        {EROFS, prefix + "Data directory is read-only!)", ""},
        {ENOSPC, prefix + "Disk space is low!)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strWarning);
        ResetBitdb();
        ASSERT_TRUE(bitdb.Open(Dir()));
        fRequestShutdown = false;
        SetStatusWarning("");
        {
            std::lock_guard<std::mutex> guard(mutex);
            shown.clear();
        }
        WriteRecords("w.dat", 1);
        const CDBWriteFailureWatch watch;
        LogCapture log;
        if (c.nErr == 0) {
            const FailingDbSyncs failing;
            CDB db("w.dat", "r+");
            EXPECT_TRUE(db.Write(RecordKey(1), 1));
            EXPECT_FALSE(db.Close()); // its checkpoint cannot sync
        } else {
            bitdb.NoteWriteFailure(c.nErr, "a write to w.dat");
        }
        // (Where the volume names the cause, the message shown is the volume's, tested with it.)
        const bool fShown = c.strShown.empty() || waitShown(1);
        const std::string logged = log.Finish();
        if (!c.strShown.empty()) {
            EXPECT_NE(logged.find("*** " + c.strWarning), std::string::npos);
        }
        EXPECT_TRUE(watch.Met());
        EXPECT_TRUE(ShutdownRequested());
        EXPECT_EQ(GetStatusWarning(), c.strWarning);
        ASSERT_TRUE(fShown);
        if (!c.strShown.empty()) {
            std::lock_guard<std::mutex> guard(mutex);
            EXPECT_EQ(shown[0], c.strShown);
        }

        // A later failure is logged, and counted for the calls that meet it, but stops nothing
        // again.
        const CDBWriteFailureWatch later;
        bitdb.NoteWriteFailure(EIO, "a write to x.dat");
        EXPECT_TRUE(later.Met());
        EXPECT_EQ(GetStatusWarning(), c.strWarning);
    }

    // Only the thread that met the failure sees it.
    const CDBWriteFailureWatch watch;
    std::thread([] { bitdb.NoteWriteFailure(EIO, "a write on another thread"); }).join();
    EXPECT_FALSE(watch.Met());
    fRequestShutdown = false;
}

// What a call met before and after its data was committed no longer decides its answer; a write
// the database refuses for another cause than the storage does, without stopping the node.
TEST_F(DbEnvTest, TheWatchCountsRefusedWritesAndNothingAfterACommit)
{
    ASSERT_TRUE(bitdb.Open(Dir()));
    fRequestShutdown = false;
    {
        const CDBWriteFailureWatch watch;
        bitdb.NoteWriteFailure(EIO, "a key pool's write before a commit");
        EXPECT_TRUE(watch.Met());
        {
            const CDBAfterCommitScope afterCommit;
            EXPECT_FALSE(watch.Met());
            bitdb.NoteWriteFailure(EIO, "a sync after a commit");
        }
        EXPECT_FALSE(watch.Met());
        EXPECT_TRUE(ShutdownRequested());
        bitdb.NoteWriteFailure(EIO, "a write after the scope");
        EXPECT_TRUE(watch.Met());
        const CDBWriteFailureWatch later;
        EXPECT_FALSE(later.Met());
    }
    WaitForFailureReports(30);
    fRequestShutdown = false;
    ResetBitdb();
    ASSERT_TRUE(bitdb.Open(Dir()));
    SetStatusWarning("");

    WriteRecords("w.dat", 1);
    const CDBWriteFailureWatch watch;
    {
        CDB db("w.dat", "r+");
        EXPECT_FALSE(db.Write(RecordKey(0), 2, false)); // an existing record stays: no failure
        EXPECT_TRUE(db.Erase(RecordKey(9)));             // nor is a missing record to erase
        EXPECT_TRUE(db.Close());
    }
    EXPECT_FALSE(watch.Met());
    LogCapture log;
    bitdb.NoteWriteRefused(EINVAL, "a write to w.dat");
    const std::string logged = log.Finish();
    EXPECT_TRUE(watch.Met());
    EXPECT_NE(logged.find("CDBEnv: a write to w.dat was refused with error 22"), std::string::npos);
    EXPECT_FALSE(ShutdownRequested());
    EXPECT_FALSE(bitdb.WriteFailed());
}

// What a failed call may have left follows whether data of the call reached the log, before the
// failure or after it: a record that failed by itself or a transaction aborted left nothing; a
// record, a commit or a file whose directory did not sync may be there after the restart.
TEST_F(DbEnvTest, AWatchTellsWhetherTheFailedCallsDataReachedTheLog)
{
    const auto writeAndClose = [](bool fTransaction, bool fCommit) {
        CDB db("w.dat", "r+");
        ASSERT_TRUE(!fTransaction || db.TxnBegin());
        ASSERT_TRUE(db.Write(RecordKey(1), 1));
        if (fTransaction) {
            EXPECT_TRUE(fCommit ? db.TxnCommit() : db.TxnAbort());
        }
        static_cast<void>(db.Close());
    };
    const struct {
        const char* strCase;
        std::function<void()> call;
        WriteFailure expected;
        bool fStops;
    } cases[] = {
        {"a record and its checkpoint", [&] { writeAndClose(false, false); }, WriteFailure::NONE, false},
        {"a failure before any write", [] { bitdb.NoteWriteFailure(EIO, "a write to w.dat"); },
         WriteFailure::NOT_WRITTEN, true},
        {"a record whose checkpoint cannot sync",
         [&] {
             const FailingDbSyncs failing;
             writeAndClose(false, false);
         },
         WriteFailure::MAY_BE_WRITTEN, true},
        {"a transaction aborted, then a failure",
         [&] {
             writeAndClose(true, false);
             bitdb.NoteWriteFailure(EIO, "a write to w.dat");
         },
         WriteFailure::NOT_WRITTEN, true},
        {"a transaction committed whose checkpoint cannot sync",
         [&] {
             const FailingDbSyncs failing;
             writeAndClose(true, true);
         },
         WriteFailure::MAY_BE_WRITTEN, true},
        {"a failure, then a record",
         [&] {
             bitdb.NoteWriteFailure(EIO, "a write to w.dat");
             writeAndClose(false, false);
         },
         WriteFailure::MAY_BE_WRITTEN, true},
        {"a refused write after a record",
         [&] {
             writeAndClose(false, false);
             bitdb.NoteWriteRefused(EINVAL, "a write to w.dat");
         },
         WriteFailure::MAY_BE_WRITTEN, false},
        {"a copy whose directory did not sync", [] { NoteUnsyncedOutput(EIO, "/backups/copy.dat"); },
         WriteFailure::MAY_BE_WRITTEN, false},
        {"a record and a failure before the end of a commit's scope",
         [&] {
             const CDBAfterCommitScope afterCommit;
             const FailingDbSyncs failing;
             writeAndClose(false, false);
         },
         WriteFailure::NONE, true},
        {"a failure after a commit's scope and its record",
         [&] {
             {
                 const CDBAfterCommitScope afterCommit;
                 writeAndClose(false, false);
             }
             bitdb.NoteWriteFailure(EIO, "a write to w.dat");
         },
         WriteFailure::NOT_WRITTEN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strCase);
        ResetBitdb();
        ASSERT_TRUE(bitdb.Open(Dir()));
        WriteRecords("w.dat", 1);
        fRequestShutdown = false;
        const CDBWriteFailureWatch watch;
        c.call();
        EXPECT_EQ(watch.Failure(), c.expected);
        EXPECT_EQ(watch.Met(), c.expected != WriteFailure::NONE);
        EXPECT_EQ(ShutdownRequested(), c.fStops);
        // What a front end is told of such a step.
        const std::map<WriteFailure, WriteOutcome> outcomes = {{WriteFailure::NONE, WriteOutcome::DONE},
                                                               {WriteFailure::NOT_WRITTEN, WriteOutcome::NOT_WRITTEN},
                                                               {WriteFailure::MAY_BE_WRITTEN,
                                                                WriteOutcome::MAY_BE_WRITTEN}};
        ResetBitdb();
        ASSERT_TRUE(bitdb.Open(Dir()));
        EXPECT_EQ(WrittenToDisk([&] {
                      c.call();
                      return true;
                  }),
                  c.expected == WriteFailure::NONE);
        EXPECT_EQ(LastWriteOutcome(), outcomes.at(c.expected));
        WaitForFailureReports(30);
    }
    EXPECT_FALSE(WrittenToDisk([] { return false; }));
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::FAILED);
    fRequestShutdown = false;
}

// The database library does not report every failed sync (one made for a page it then gives up for
// another is lost on it): whatever operation looks next counts it as its own failure, so that no
// write after it passes for done, and the stop names the file and the disk's error. A failure is
// counted once.
TEST_F(DbEnvTest, ASyncThatFailedWhereNoCallerLookedFailsTheNextWrite)
{
    ASSERT_TRUE(bitdb.Open(Dir()));
    fRequestShutdown = false;
    SetStatusWarning("");
    WriteRecords("w.dat", 1);
    {
        CDB db("w.dat", "r+");
        ASSERT_TRUE(db.Write(RecordKey(1), 1));
        {
            const FailingDbSyncs failing(1);
            // A flush of the log whose result nobody reads.
            static_cast<void>(bitdb.Env()->log_flush(nullptr));
            ASSERT_EQ(failing.Count(), 1);
        }
        EXPECT_FALSE(bitdb.WriteFailed());
        const CDBWriteFailureWatch watch;
        EXPECT_FALSE(db.Write(RecordKey(2), 2));
        EXPECT_TRUE(watch.Met());
        static_cast<void>(db.Close());
    }
    EXPECT_TRUE(bitdb.WriteFailed());
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(GetStatusWarning(),
              "Failed to write to the wallet database (a write to w.dat failed: Input/output error)");
    {
        const CDBWriteFailureWatch later;
        CDB db("w.dat", "r+");
        EXPECT_TRUE(db.Write(RecordKey(3), 3));
        EXPECT_TRUE(db.Close());
        EXPECT_FALSE(later.Met());
    }
    WaitForFailureReports(30);
    fRequestShutdown = false;

    // Nor does a sync that failed before the environment opened count for it.
    {
        const FailingDbSyncs failing(1);
        CDB db("w.dat", "r+");
        ASSERT_TRUE(db.Write(RecordKey(4), 4));
        EXPECT_FALSE(db.Close());
    }
    WaitForFailureReports(30);
    fRequestShutdown = false;
    ResetBitdb();
    ASSERT_TRUE(bitdb.Open(Dir()));
    const CDBWriteFailureWatch fresh;
    {
        CDB db("w.dat", "r+");
        EXPECT_TRUE(db.Write(RecordKey(5), 5));
        EXPECT_TRUE(db.Close());
    }
    EXPECT_FALSE(fresh.Met());
    EXPECT_FALSE(ShutdownRequested());
}

TEST_F(DbEnvTest, RemoveDbDeletesTheFile)
{
    WriteRecords("gone.dat", 1);
    EXPECT_TRUE(bitdb.RemoveDb("gone.dat"));
    EXPECT_FALSE(fs::exists(PathOf("gone.dat")));
    EXPECT_FALSE(bitdb.RemoveDb("gone.dat"));
}

TEST_F(DbEnvTest, TheMockEnvironmentStaysInMemory)
{
    bitdb.MakeMock();
    EXPECT_TRUE(bitdb.IsMock());
    EXPECT_THROW(bitdb.MakeMock(), std::runtime_error);
    {
        CDB db("wallet.dat", "cr+");
        int version = 0;
        EXPECT_TRUE(db.Read(std::string("version"), version));
        EXPECT_EQ(version, CLIENT_VERSION);
        ASSERT_TRUE(db.TxnBegin());
        EXPECT_TRUE(db.Write(std::string("k"), 7));
        EXPECT_TRUE(db.TxnCommit());
    }
    {
        CDB db("wallet.dat", "r");
        int value = 0;
        EXPECT_TRUE(db.Read(std::string("k"), value));
        EXPECT_EQ(value, 7);
    }
    EXPECT_FALSE(CDB::Rewrite("wallet.dat"));
    bitdb.Flush(true);
    EXPECT_FALSE(bitdb.IsOpen());
    EXPECT_FALSE(fs::exists(Dir() / "wallet.dat"));
    EXPECT_FALSE(fs::exists(Dir() / "database"));
}

TEST_F(DbEnvTest, VerifyHandsDamagedFilesToTheRecoverFunction)
{
    WriteRecords("good.dat", 200);
    WriteRecords("bad.dat", 200);
    Detach();
    DamagePage("bad.dat");

    EXPECT_EQ(bitdb.Verify("good.dat", nullptr), VerifyOutcome::VERIFY_PASSED);
    EXPECT_EQ(bitdb.Verify("bad.dat", nullptr), VerifyOutcome::VERIFY_UNRECOVERABLE);

    std::vector<std::string> calls;
    const auto recover = [&calls](bool fResult) {
        return [&calls, fResult](CDBEnv& env, const std::string& strFile) {
            EXPECT_EQ(&env, &bitdb);
            calls.push_back(strFile);
            return fResult;
        };
    };
    EXPECT_EQ(bitdb.Verify("good.dat", recover(true)), VerifyOutcome::VERIFY_PASSED);
    EXPECT_EQ(bitdb.Verify("bad.dat", recover(true)), VerifyOutcome::VERIFY_RECOVERED);
    EXPECT_EQ(bitdb.Verify("bad.dat", recover(false)), VerifyOutcome::VERIFY_UNRECOVERABLE);
    EXPECT_EQ(calls, (std::vector<std::string>{"bad.dat", "bad.dat"}));
}

TEST_F(DbEnvTest, VerifyAndSalvageNeedADetachedFile)
{
    WriteRecords("open.dat", 1);
    std::vector<KeyValPair> pairs;
    EXPECT_DEATH(bitdb.Verify("open.dat", nullptr), "mapFileUseCount.count\\(strFile\\) == 0");
    EXPECT_DEATH(bitdb.Salvage("open.dat", false, pairs), "mapFileUseCount.count\\(strFile\\) == 0");
}

TEST_F(DbEnvTest, SalvageOfAnIntactFileListsEveryRecord)
{
    WriteRecords("good.dat", 50);
    Detach();
    std::map<std::string, std::string> expected{{StrHex("version"), VERSION_HEX}};
    for (int i = 0; i < 50; ++i) {
        expected[StrHex(RecordKey(i))] = "64" + HexEncode(std::vector<unsigned char>(100, static_cast<unsigned char>(i)));
    }

    std::vector<KeyValPair> pairs;
    ASSERT_TRUE(bitdb.Salvage("good.dat", false, pairs));
    std::map<std::string, std::string> found;
    for (const KeyValPair& pair : pairs) found[Hex(pair.first)] = Hex(pair.second);
    EXPECT_EQ(pairs.size(), expected.size());
    EXPECT_EQ(found, expected);

    // The aggressive form lists at least as much (it also reads leftovers of split pages).
    std::vector<KeyValPair> aggressive;
    EXPECT_TRUE(bitdb.Salvage("good.dat", true, aggressive));
    EXPECT_GE(aggressive.size(), expected.size());
}

TEST_F(DbEnvTest, SalvageOfADamagedFileNeedsAggressiveMode)
{
    WriteRecords("bad.dat", 200);
    Detach();
    DamagePage("bad.dat");

    std::vector<KeyValPair> pairs(1);
    EXPECT_FALSE(bitdb.Salvage("bad.dat", false, pairs));
    EXPECT_EQ(pairs.size(), 1u); // untouched

    pairs.clear();
    EXPECT_FALSE(bitdb.Salvage("bad.dat", true, pairs));
    // What it could read is there.
    std::set<int> found;
    for (const KeyValPair& pair : pairs) {
        for (int i = 0; i < 200; ++i) {
            if (Hex(pair.first) == StrHex(RecordKey(i)) &&
                Hex(pair.second) == "64" + HexEncode(std::vector<unsigned char>(100, static_cast<unsigned char>(i)))) {
                found.insert(i);
            }
        }
    }
    EXPECT_GE(found.size(), 100u);
}

// Damage on which the database library's own verifier and salvage crash, or which its verifier
// passes and its open refuses, fails verification, and the test process lives on: the library
// reads such files in a process of its own. An aggressive salvage still reads the other pages.
TEST_F(DbEnvTest, WhatTheLibraryFailsOnFailsVerification)
{
    const std::vector<std::pair<const char*, std::function<void(DamagedDatabaseFile&)>>> cases{
        {"a leaf's last item a byte longer", [](DamagedDatabaseFile& file) { file.LengthenLastItem(4, 1); }},
        {"a leaf's last item 4 bytes longer", [](DamagedDatabaseFile& file) { file.LengthenLastItem(4, 4); }},
        {"an internal page's last item 4 bytes longer",
         [](DamagedDatabaseFile& file) { file.LengthenLastItem(file.PageOfType(3), 4); }},
        {"the database's metadata page partitioned",
         [](DamagedDatabaseFile& file) { file.MarkPartitioned(file.PageOfType(9), 0xffff); }},
    };
    for (const auto& [name, damage] : cases) {
        fs::remove(PathOf("bad.dat"));
        WriteRecords("bad.dat", 200);
        Detach();
        ResetBitdb();
        {
            DamagedDatabaseFile file(PathOf("bad.dat"));
            damage(file);
        }
        ASSERT_TRUE(bitdb.Open(Dir()));
        EXPECT_EQ(bitdb.Verify("bad.dat", nullptr), VerifyOutcome::VERIFY_UNRECOVERABLE) << name;
        std::vector<KeyValPair> pairs;
        bitdb.Salvage("bad.dat", true, pairs);
        std::set<std::string> found;
        for (const KeyValPair& pair : pairs) found.insert(Hex(pair.first));
        int nFound = 0;
        for (int i = 0; i < 200; ++i) nFound += found.count(StrHex(RecordKey(i)));
        EXPECT_GE(nFound, 100) << name;
    }
}

TEST(SalvageDumpTest, ReadsThePairsBetweenHeaderAndDataEnd)
{
    struct Case {
        const char* dump;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    const std::vector<Case> cases{
        {"VERSION=3\nformat=bytevalue\nHEADER=END\n 0102\n 0a0b\n ff\n 00\nDATA=END\n",
         {{"0102", "0a0b"}, {"ff", "00"}}},
        // Hex stops at the first character that does not continue a byte.
        {"HEADER=END\n 01 02x3\n 0A0B0\nDATA=END\n 99\n 99\n", {{"0102", "0a0b"}}},
        // No end marker: pairs up to the end of the text, a key without value line gets none.
        {"HEADER=END\n 01\n 02\n 03", {{"01", "02"}, {"03", ""}}},
        {"VERSION=3\n 01\n 02\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<KeyValPair> pairs;
        ParseSalvageDump(SecureString(c.dump), pairs);
        std::vector<std::pair<std::string, std::string>> hex;
        for (const KeyValPair& pair : pairs) hex.emplace_back(Hex(pair.first), Hex(pair.second));
        EXPECT_EQ(hex, c.pairs) << c.dump;
    }
}

} // namespace
