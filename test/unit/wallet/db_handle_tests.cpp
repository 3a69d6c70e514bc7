// The database handle: record operations, the "version" record of new files, transactions,
// cursors, the checkpoint a handle takes when it closes and the batches that defer it.
#include "wallet_db_test_util.h"

#include "util/client_version.h"

#include <db_cxx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::RawBytes;

class DbHandleTest : public WalletDbTest
{
protected:
    // The log position of the environment's last checkpoint.
    static DB_LSN LastCheckpoint()
    {
        DB_TXN_STAT* stat = nullptr;
        EXPECT_EQ(bitdb.Env()->txn_stat(&stat, 0), 0);
        const DB_LSN lsn = stat->st_last_ckp;
        std::free(stat);
        return lsn;
    }
    static bool SameLsn(const DB_LSN& a, const DB_LSN& b) { return a.file == b.file && a.offset == b.offset; }
};

TEST_F(DbHandleTest, RecordOperationsKeepTheirPromises)
{
    CDB db("test.dat", "cr+");
    const std::string key = "k";

    // Writing: overwrite replaces, no-overwrite refuses and keeps the old value.
    EXPECT_TRUE(db.Write(key, 1));
    EXPECT_TRUE(db.Write(key, 2));
    EXPECT_FALSE(db.Write(key, 3, false));
    int value = 0;
    EXPECT_TRUE(db.Read(key, value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(db.Write(std::string("other"), 4, false));

    // Erasing: a present and a missing record both count as erased.
    EXPECT_TRUE(db.Exists(key));
    EXPECT_TRUE(db.Erase(key));
    EXPECT_FALSE(db.Exists(key));
    EXPECT_TRUE(db.Erase(key));
    EXPECT_FALSE(db.Read(key, value));

    // A value that does not parse as the type asked for reads as false.
    EXPECT_TRUE(db.Write(std::string("short"), RawBytes{{0x05, 0x02}}));
    int64_t wide = 0;
    EXPECT_FALSE(db.Read(std::string("short"), wide));
    std::string text;
    EXPECT_FALSE(db.Read(std::string("short"), text));
}

TEST_F(DbHandleTest, AClosedHandleRefusesEverything)
{
    CDB db("", "cr+");
    int value = 0;
    EXPECT_FALSE(db.Write(std::string("k"), 1));
    EXPECT_FALSE(db.Read(std::string("k"), value));
    EXPECT_FALSE(db.Erase(std::string("k")));
    EXPECT_FALSE(db.Exists(std::string("k")));
    EXPECT_FALSE(db.TxnBegin());
    EXPECT_FALSE(db.TxnCommit());
    EXPECT_FALSE(db.TxnAbort());
    EXPECT_EQ(db.GetCursor(), nullptr);
    EXPECT_FALSE(bitdb.IsOpen());
}

// Who writes "version": a creating handle, once, when the file has none; never "r+".
TEST_F(DbHandleTest, CreatingHandlesWriteTheVersionOnce)
{
    int version = 0;
    {
        CDB db("plain.dat", "cr+");
        EXPECT_TRUE(db.Read(std::string("version"), version));
        EXPECT_EQ(version, CLIENT_VERSION);
        EXPECT_TRUE(db.WriteVersion(10300));
    }
    Detach();
    {
        CDB db("plain.dat", "cr+");
        EXPECT_TRUE(db.Read(std::string("version"), version));
        EXPECT_EQ(version, 10300);
        EXPECT_TRUE(db.Erase(std::string("version")));
    }
    Detach();
    {
        CDB db("plain.dat", "r+");
        EXPECT_FALSE(db.Exists(std::string("version")));
    }
    {
        // Without 'c' a missing file is an error, not a new file.
        EXPECT_THROW(CDB("missing.dat", "r+"), std::runtime_error);
        EXPECT_FALSE(boost::filesystem::exists(PathOf("missing.dat")));
        EXPECT_EQ(bitdb.mapFileUseCount["missing.dat"], 0);
    }
    {
        // A read-only creating handle still gets its version record, and stays read-only.
        CDB db("readonly.dat", "cr");
        EXPECT_TRUE(db.Read(std::string("version"), version));
        EXPECT_EQ(version, CLIENT_VERSION);
        EXPECT_DEATH(static_cast<void>(db.Write(std::string("k"), 1)), "Write called on database in read-only mode");
    }
}

TEST_F(DbHandleTest, ReadOnlyHandlesDieOnWriteAndErase)
{
    { CDB create("test.dat", "cr+"); }
    CDB db("test.dat", "r");
    EXPECT_DEATH(static_cast<void>(db.Write(std::string("k"), 1)), "Write called on database in read-only mode");
    EXPECT_DEATH(static_cast<void>(db.Erase(std::string("k"))), "Erase called on database in read-only mode");
}

TEST_F(DbHandleTest, HandlesShareOneCachedDatabasePerFile)
{
    CDB first("test.dat", "cr+");
    {
        CDB second("test.dat", "r");
        EXPECT_EQ(bitdb.mapFileUseCount["test.dat"], 2);
    }
    EXPECT_EQ(bitdb.mapFileUseCount["test.dat"], 1);
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(bitdb.mapFileUseCount["test.dat"], 0);
    EXPECT_NE(bitdb.mapOpenDb["test.dat"], nullptr);
    EXPECT_TRUE(first.Close()); // a second close changes nothing
    EXPECT_EQ(bitdb.mapFileUseCount["test.dat"], 0);
}

TEST_F(DbHandleTest, TransactionsCommitAbortAndDieWithTheHandle)
{
    CDB db("test.dat", "cr+");
    EXPECT_FALSE(db.TxnCommit());
    EXPECT_FALSE(db.TxnAbort());

    ASSERT_TRUE(db.TxnBegin());
    EXPECT_FALSE(db.TxnBegin());
    EXPECT_TRUE(db.Write(std::string("committed"), 1));
    EXPECT_TRUE(db.Exists(std::string("committed")));
    EXPECT_TRUE(db.TxnCommit());

    ASSERT_TRUE(db.TxnBegin());
    EXPECT_TRUE(db.Write(std::string("aborted"), 2));
    EXPECT_TRUE(db.Erase(std::string("committed")));
    EXPECT_TRUE(db.TxnAbort());
    EXPECT_TRUE(db.Exists(std::string("committed")));
    EXPECT_FALSE(db.Exists(std::string("aborted")));

    {
        // Closing a handle in the middle of a transaction aborts it.
        CDB other("test.dat", "r+");
        ASSERT_TRUE(other.TxnBegin());
        EXPECT_TRUE(other.Write(std::string("dropped"), 3));
    }
    EXPECT_FALSE(db.Exists(std::string("dropped")));
}

TEST_F(DbHandleTest, CursorsWalkInByteOrder)
{
    CDB db("test.dat", "cr+");
    // Keys compare as unsigned bytes; a prefix sorts first.
    const std::vector<std::vector<unsigned char>> keys{{0xff}, {0x01, 0x00}, {0x01}, {0x80, 0x01}, {0x00}};
    for (const auto& key : keys) ASSERT_TRUE(db.Write(RawBytes{key}, RawBytes{{0x42}}));

    std::vector<std::string> seen;
    for (const auto& record : RecordsOf("test.dat")) seen.push_back(record.first);
    EXPECT_EQ(seen, (std::vector<std::string>{"00", "01", "0100", "0776657273696f6e", "8001", "ff"}));

    Dbc* pcursor = db.GetCursor();
    ASSERT_NE(pcursor, nullptr);
    // A search positions on the first key at or after the one given.
    CDataStream ssKey(SER_DISK, CLIENT_VERSION);
    CDataStream ssValue(SER_DISK, CLIENT_VERSION);
    ssKey.write("\x02", 1);
    ASSERT_EQ(db.ReadAtCursor(pcursor, ssKey, ssValue, DB_SET_RANGE), 0);
    EXPECT_EQ(HexEncode(ssKey.begin(), ssKey.end()), "0776657273696f6e");
    EXPECT_EQ(HexEncode(ssValue.begin(), ssValue.end()), VERSION_HEX);
    // An exact search leaves the key as given.
    ssKey.clear();
    ssKey.write("\x80\x01", 2);
    ASSERT_EQ(db.ReadAtCursor(pcursor, ssKey, ssValue, DB_SET), 0);
    EXPECT_EQ(HexEncode(ssKey.begin(), ssKey.end()), "8001");
    EXPECT_EQ(HexEncode(ssValue.begin(), ssValue.end()), "42");
    pcursor->close();
}

// Which closes checkpoint: writable handles with the flush flag always, without it never,
// read-only ones only past -dblogsize MiB of log (or a minute).
TEST_F(DbHandleTest, ClosingCheckpointsAsItsModeSays)
{
    dataDir.reset();
    dataDir = std::make_unique<dbtest::TempDataDir>(std::vector<std::string>{"-dblogsize=1"});
    { CDB create("test.dat", "cr+"); }
    const std::vector<unsigned char> big(300 * 1024, 0x5a);

    DB_LSN before = LastCheckpoint();
    {
        CDB db("test.dat", "r+", false);
        ASSERT_TRUE(db.Write(std::string("a"), RawBytes{big}));
    }
    EXPECT_TRUE(SameLsn(LastCheckpoint(), before));

    DB_TXN_STAT* stat = nullptr;
    ASSERT_EQ(bitdb.Env()->txn_stat(&stat, 0), 0);
    const time_t tLastCheckpoint = stat->st_time_ckp;
    std::free(stat);
    { CDB db("test.dat", "r"); }
    // Under a minute since the last checkpoint and 300 KiB of log: no checkpoint yet.
    if (std::time(nullptr) - tLastCheckpoint < 50) {
        EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
    }

    {
        CDB db("test.dat", "r+", false);
        for (const char* key : {"b", "c", "d"}) ASSERT_TRUE(db.Write(std::string(key), RawBytes{big}));
    }
    EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
    { CDB db("test.dat", "r"); }
    // Past 1 MiB of log the read-only handle checkpoints.
    EXPECT_FALSE(SameLsn(LastCheckpoint(), before));

    before = LastCheckpoint();
    {
        CDB db("test.dat", "r+");
        ASSERT_TRUE(db.Write(std::string("e"), 5));
        // No checkpoint while a transaction is open; the close aborts it, then checkpoints.
        ASSERT_TRUE(db.TxnBegin());
        EXPECT_TRUE(db.Flush());
        EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
    }
    EXPECT_FALSE(SameLsn(LastCheckpoint(), before));
}

// In sync batches, the writing handles this thread closes leave their checkpoint to the end of the
// outermost batch, also an end by an exception; another thread's handles are not held back.
TEST_F(DbHandleTest, SyncBatchesCheckpointOnceAtTheOutermostEnd)
{
    { CDB create("test.dat", "cr+"); }
    DB_LSN before = LastCheckpoint();
    {
        const CDBSyncBatch outer;
        {
            const CDBSyncBatch inner;
            for (int i = 0; i < 3; ++i) {
                CDB db("test.dat", "r+");
                ASSERT_TRUE(db.Write(i, i));
            }
        }
        EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
        std::thread([] {
            CDB db("test.dat", "r+");
            EXPECT_TRUE(db.Write(std::string("other thread"), 1));
        }).join();
        EXPECT_FALSE(SameLsn(LastCheckpoint(), before));

        before = LastCheckpoint();
        {
            CDB db("test.dat", "r+");
            ASSERT_TRUE(db.Write(std::string("last"), 1));
        }
        EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
    }
    EXPECT_FALSE(SameLsn(LastCheckpoint(), before));

    before = LastCheckpoint();
    try {
        const CDBSyncBatch batch;
        CDB db("test.dat", "r+");
        ASSERT_TRUE(db.Write(std::string("failed call"), 2));
        throw std::runtime_error("failed midway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(SameLsn(LastCheckpoint(), before));

    // A batch in which no handle closed makes no checkpoint.
    before = LastCheckpoint();
    {
        CDB db("test.dat", "r+", false);
        ASSERT_TRUE(db.Write(std::string("unflushed"), 3));
    }
    { const CDBSyncBatch idle; }
    EXPECT_TRUE(SameLsn(LastCheckpoint(), before));
}

// A checkpoint whose sync fails is no success: the batch that relied on it and a closing handle
// say so, and the environment is marked as after any failed write (its log is kept).
TEST_F(DbHandleTest, AFailedCheckpointIsReportedAndMarksTheEnvironment)
{
    { CDB create("test.dat", "cr+"); }
    {
        CDBSyncBatch batch;
        CDB db("test.dat", "r+");
        ASSERT_TRUE(db.Write(std::string("before"), 1));
        ASSERT_TRUE(db.Close());
        EXPECT_TRUE(batch.Finish());
    }
    ASSERT_FALSE(bitdb.WriteFailed());

    FailingDbSyncs failing;
    {
        CDBSyncBatch batch;
        {
            // An inner batch leaves the checkpoint and its result to the outermost one.
            CDBSyncBatch inner;
            CDB db("test.dat", "r+");
            ASSERT_TRUE(db.Write(std::string("batched"), 2));
            ASSERT_TRUE(db.Close());
            EXPECT_TRUE(inner.Finish());
        }
        EXPECT_FALSE(bitdb.WriteFailed());
        EXPECT_FALSE(batch.Finish());
    }
    EXPECT_GT(failing.Count(), 0);
    EXPECT_TRUE(bitdb.WriteFailed());
    {
        CDB db("test.dat", "r+");
        ASSERT_TRUE(db.Write(std::string("closed"), 3));
        EXPECT_FALSE(db.Close());
    }
    LOCK(bitdb.cs_db);
    EXPECT_FALSE(bitdb.DetachFile("test.dat"));
}

} // namespace
