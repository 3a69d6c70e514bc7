// A wallet killed while it writes. A child process writes records in transactions (with
// checkpoints and whole-file rewrites between them) and tells the parent each commit; the parent
// kills it with SIGKILL after a varying number of commits, or the child stops itself at a chosen
// step of a rewrite. Reopening with recovery must find a "wallet.dat" that verifies, every
// committed transaction whole, and no transaction in part.
#include "wallet_db_test_util.h"

#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;
namespace fs = boost::filesystem;

constexpr int RECORDS_PER_TXN = 5;
constexpr int CHILD_FAILED = 2;
constexpr int CHILD_NOT_KILLED = 3;

std::string Address(uint64_t txn, int j) { return "tx" + std::to_string(txn) + "-" + std::to_string(j); }
std::string Label(uint64_t txn, int j) { return std::string(150, 'a' + static_cast<char>((txn + j) % 26)) + Address(txn, j); }

// Transaction txn's records, written in one transaction of db. False when anything failed.
bool WriteTxn(CWalletDB& db, uint64_t txn)
{
    if (!db.TxnBegin()) return false;
    for (int j = 0; j < RECORDS_PER_TXN; ++j) {
        if (!db.WriteName(Address(txn, j), Label(txn, j))) return false;
    }
    return db.TxnCommit();
}

void SendCommitted(int fd, uint64_t txn)
{
    if (::write(fd, &txn, sizeof(txn)) != static_cast<ssize_t>(sizeof(txn))) _exit(CHILD_FAILED);
}

class WalletCrashTest : public WalletDbTest
{
protected:
    // The "name" records of the file by transaction: how many of each were found whole and right.
    // Fails the test on a record that is not one of them.
    std::map<uint64_t, int> CommittedRecords()
    {
        std::map<uint64_t, int> found;
        for (const auto& [keyHex, valueHex] : RecordsOf("wallet.dat")) {
            CDataStream ssKey(ParseHex(keyHex), SER_DISK, CLIENT_VERSION);
            std::string strType;
            ssKey >> strType;
            if (strType != "name") continue;
            std::string strAddress;
            ssKey >> strAddress;
            uint64_t txn = 0;
            int j = -1;
            EXPECT_EQ(std::sscanf(strAddress.c_str(), "tx%" SCNu64 "-%d", &txn, &j), 2) << strAddress;
            EXPECT_EQ(FromHex<std::string>(valueHex), Label(txn, j)) << strAddress;
            ++found[txn];
        }
        return found;
    }

    // Opens the environment again (with recovery) and checks the file: it verifies, holds every
    // transaction up to nCommitted whole, and beyond that only whole transactions. Returns the
    // next transaction number to write.
    uint64_t CheckAfterCrash(uint64_t nCommitted)
    {
        EXPECT_TRUE(fs::exists(PathOf("wallet.dat")));
        EXPECT_TRUE(bitdb.Open(Dir()));
        const std::map<uint64_t, int> found = CommittedRecords();
        for (uint64_t txn = 1; txn <= nCommitted; ++txn) {
            EXPECT_EQ(found.count(txn), 1u) << "committed transaction " << txn << " lost";
        }
        uint64_t nNext = nCommitted + 1;
        for (const auto& [txn, count] : found) {
            EXPECT_EQ(count, RECORDS_PER_TXN) << "transaction " << txn << " half written";
            if (txn >= nNext) nNext = txn + 1;
        }
        Detach();
        EXPECT_EQ(bitdb.Verify("wallet.dat", nullptr), VerifyOutcome::VERIFY_PASSED);
        ResetBitdb();
        return nNext;
    }
};

// The child of the random kills: transactions from nFirst on, each reported on fd once
// committed; a third in handles that checkpoint when they close, a whole-file rewrite every 40.
[[noreturn]] void RunWriter(uint64_t nFirst, int fd)
{
    try {
        auto longLived = std::make_unique<CWalletDB>("wallet.dat", "cr+", false);
        for (uint64_t txn = nFirst;; ++txn) {
            bool fOk;
            if (txn % 3 == 0) {
                CWalletDB db("wallet.dat", "r+");
                fOk = WriteTxn(db, txn);
            } else {
                fOk = WriteTxn(*longLived, txn);
            }
            if (!fOk) _exit(CHILD_FAILED);
            SendCommitted(fd, txn);
            if (txn % 40 == 0) {
                longLived.reset();
                if (!CDB::Rewrite("wallet.dat")) _exit(CHILD_FAILED);
                longLived = std::make_unique<CWalletDB>("wallet.dat", "r+", false);
            }
        }
    } catch (...) {
    }
    _exit(CHILD_FAILED);
}

TEST_F(WalletCrashTest, RandomKillsLoseNoCommittedTransaction)
{
    std::mt19937 rng(20261219);
    uint64_t nNext = 1;
    for (int round = 0; round < 8; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const uint64_t nFirst = nNext;
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            ::close(fds[0]);
            RunWriter(nFirst, fds[1]);
        }
        ::close(fds[1]);

        // Let it commit a varying number of transactions, then kill it wherever it is.
        const uint64_t nWait = std::uniform_int_distribution<uint64_t>(1, 90)(rng);
        uint64_t nCommitted = nFirst - 1;
        uint64_t txn = 0;
        while (nCommitted < nFirst - 1 + nWait && ::read(fds[0], &txn, sizeof(txn)) == sizeof(txn)) {
            nCommitted = txn;
        }
        ::kill(pid, SIGKILL);
        // Commits reported before the kill landed count too.
        while (::read(fds[0], &txn, sizeof(txn)) == sizeof(txn)) nCommitted = txn;
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        ASSERT_GE(nCommitted, nFirst - 1 + nWait) << "the child stopped before it was killed";

        nNext = CheckAfterCrash(nCommitted);
        if (HasFailure()) return;
    }
}

// The child of the rewrite kills: a file with transactions 1 to 30 and an old "version", then a
// rewrite that kills the process at the step (at the third record copied, for that step).
[[noreturn]] void RunRewriteKilledAt(RewriteStep step)
{
    try {
        {
            CWalletDB db("wallet.dat", "cr+");
            if (!db.WriteVersion(10300)) _exit(CHILD_FAILED);
            for (uint64_t txn = 1; txn <= 30; ++txn) {
                if (!WriteTxn(db, txn)) _exit(CHILD_FAILED);
            }
        }
        int nRecords = 0;
        SetRewriteStepObserver([step, &nRecords](RewriteStep reached) {
            if (reached == RewriteStep::RECORD_COPIED && ++nRecords != 3) return;
            if (reached == step) std::raise(SIGKILL);
        });
        if (!CDB::Rewrite("wallet.dat")) _exit(CHILD_FAILED);
    } catch (...) {
        _exit(CHILD_FAILED);
    }
    _exit(CHILD_NOT_KILLED);
}

class RewriteCrashTest : public WalletCrashTest, public ::testing::WithParamInterface<RewriteStep>
{
};

TEST_P(RewriteCrashTest, AWholeWalletAlwaysCarriesTheName)
{
    const RewriteStep step = GetParam();
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) RunRewriteKilledAt(step);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(CheckAfterCrash(30), 31u);
    // Before the rename the old file stands, after it the copy with the new "version".
    ASSERT_TRUE(bitdb.Open(Dir()));
    {
        CDB db("wallet.dat", "r");
        int nVersion = 0;
        EXPECT_TRUE(db.Read(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, step >= RewriteStep::RENAMED ? CLIENT_VERSION : 10300);
    }
    // The next rewrite goes through, whatever the killed one left.
    EXPECT_TRUE(CDB::Rewrite("wallet.dat"));
    EXPECT_FALSE(fs::exists(PathOf("wallet.dat.rewrite")));
    ResetBitdb();
    EXPECT_EQ(CheckAfterCrash(30), 31u);
}

std::string StepName(const ::testing::TestParamInfo<RewriteStep>& info)
{
    static const char* const names[] = {"SourceDetached", "CopyCreated", "RecordCopied", "CopyClosed",
                                        "CopySynced",     "Renamed",     "DirectorySynced"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachStep, RewriteCrashTest,
                         ::testing::Values(RewriteStep::SOURCE_DETACHED, RewriteStep::COPY_CREATED,
                                           RewriteStep::RECORD_COPIED, RewriteStep::COPY_CLOSED,
                                           RewriteStep::COPY_SYNCED, RewriteStep::RENAMED,
                                           RewriteStep::DIRECTORY_SYNCED),
                         StepName);

} // namespace
