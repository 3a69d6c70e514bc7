// The whole-file rewrite: what it copies, that it waits for the file to be idle, and what it does
// with a copy an interrupted rewrite left behind.
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"

#include "util/client_version.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::RawBytes;
namespace fs = boost::filesystem;

class DbRewriteTest : public WalletDbTest
{
protected:
    static RawBytes Raw(const std::string& hex) { return RawBytes{ParseHex(hex)}; }
};

TEST_F(DbRewriteTest, CopiesAllButTheSkippedRecords)
{
    const std::string pool = StrHex("pool");
    {
        CDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.WriteVersion(10300));
        ASSERT_TRUE(db.Write(Raw(pool + LeHex(1, 8)), Raw("aa")));
        ASSERT_TRUE(db.Write(Raw(pool + LeHex(2, 8)), Raw("bb")));
        ASSERT_TRUE(db.Write(Raw(StrHex("poolx")), Raw("cc")));    // another type
        ASSERT_TRUE(db.Write(Raw("0470"), Raw("dd")));              // shorter than the prefix, equal as far as it goes
        ASSERT_TRUE(db.Write(Raw(StrHex("name") + "00"), Raw("ee")));
    }
    {
        ScopedUmask umask(022);
        ASSERT_TRUE(CDB::Rewrite("wallet.dat", "\x04pool"));
    }
    EXPECT_FALSE(fs::exists(PathOf("wallet.dat.rewrite")));
    EXPECT_EQ(bitdb.mapFileUseCount.count("wallet.dat"), 0u);
    struct stat st;
    ASSERT_EQ(::stat(PathOf("wallet.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The rewritten file stands on its own and holds the records kept, "version" renewed.
    const std::vector<std::pair<std::string, std::string>> expected{
        {StrHex("name") + "00", "ee"},
        {StrHex("poolx"), "cc"},
        {StrHex("version"), VERSION_HEX},
    };
    EXPECT_TRUE(ToolVerifies(PathOf("wallet.dat")));
    EXPECT_EQ(ToolDump(PathOf("wallet.dat")), expected);
    EXPECT_EQ(RecordsOf("wallet.dat"), expected);

    // Without a prefix every record is copied.
    {
        CDB db("wallet.dat", "r+");
        ASSERT_TRUE(db.Write(Raw(pool + LeHex(3, 8)), Raw("ff")));
    }
    ASSERT_TRUE(CDB::Rewrite("wallet.dat"));
    EXPECT_EQ(RecordsOf("wallet.dat").size(), 4u);
}

TEST_F(DbRewriteTest, WaitsUntilNoHandleIsOpen)
{
    auto handle = std::make_unique<CDB>("wallet.dat", "cr+");
    ASSERT_TRUE(handle->Write(std::string("before"), 1));

    std::atomic<bool> fStarted{false};
    auto rewrite = std::async(std::launch::async, [&fStarted] {
        fStarted = true;
        return CDB::Rewrite("wallet.dat");
    });
    while (!fStarted) std::this_thread::yield();
    EXPECT_EQ(rewrite.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

    // Written while the rewrite waits: the copy must hold it.
    ASSERT_TRUE(handle->Write(std::string("while waiting"), 2));
    handle.reset();
    EXPECT_TRUE(rewrite.get());

    CDB db("wallet.dat", "r");
    int value = 0;
    EXPECT_TRUE(db.Read(std::string("before"), value));
    EXPECT_TRUE(db.Read(std::string("while waiting"), value));
    EXPECT_EQ(value, 2);
}

// The caller may hold cs_wallet, for which the holder of a handle may be waiting: the rewrite
// waits only so long, changes nothing and says so; the holder goes on.
TEST_F(DbRewriteTest, GivesUpOnAHandleThatWaitsForTheCallersLock)
{
    {
        CDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.Write(std::string("before"), 1));
    }
    CCriticalSection cs;
    std::unique_lock<CCriticalSection> callerLock(cs);
    HandleWaitingForLock holder("wallet.dat", cs);
    {
        LogCapture log;
        EXPECT_FALSE(CDB::Rewrite("wallet.dat", nullptr, 200));
        EXPECT_NE(log.Take().find("CDB::Rewrite: a handle of wallet.dat is still open after 200 ms; the file is not "
                                  "rewritten now"),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(PathOf("wallet.dat.rewrite")));
    EXPECT_EQ(bitdb.mapFileUseCount.at("wallet.dat"), 1);

    callerLock.unlock();
    EXPECT_TRUE(holder.Join());
    ASSERT_TRUE(CDB::Rewrite("wallet.dat", nullptr, 200));
    CDB db("wallet.dat", "r");
    int value = 0;
    EXPECT_TRUE(db.Read(std::string("before"), value));
    EXPECT_TRUE(db.Read(std::string("written after the lock"), value));
}

TEST_F(DbRewriteTest, ALeftOverCopyIsReplaced)
{
    {
        CDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.Write(std::string("kept"), 1));
    }
    {
        // What a rewrite killed half-way leaves: a copy with some of the records.
        CDB db("wallet.dat.rewrite", "cr+");
        ASSERT_TRUE(db.Write(std::string("kept"), 1));
        ASSERT_TRUE(db.Write(std::string("stale"), 9));
    }
    Detach();
    ASSERT_TRUE(CDB::Rewrite("wallet.dat"));
    EXPECT_FALSE(fs::exists(PathOf("wallet.dat.rewrite")));
    EXPECT_EQ(RecordsOf("wallet.dat"),
              (std::vector<std::pair<std::string, std::string>>{{StrHex("kept"), "01000000"},
                                                                {StrHex("version"), VERSION_HEX}}));
}

TEST_F(DbRewriteTest, FailuresLeaveTheSourceAsItWas)
{
    // A file of that name in use is never taken for a left-over copy.
    {
        CDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.Write(std::string("kept"), 1));
    }
    auto other = std::make_unique<CDB>("wallet.dat.rewrite", "cr+");
    const auto before = RecordsOf("wallet.dat");
    EXPECT_FALSE(CDB::Rewrite("wallet.dat"));
    EXPECT_EQ(RecordsOf("wallet.dat"), before);
    EXPECT_TRUE(fs::exists(PathOf("wallet.dat.rewrite")));
    other.reset();

    // A file that is not there: nothing is created.
    EXPECT_FALSE(CDB::Rewrite("missing.dat"));
    EXPECT_FALSE(fs::exists(PathOf("missing.dat")));
    EXPECT_FALSE(fs::exists(PathOf("missing.dat.rewrite")));
}

} // namespace
