// A node killed with SIGKILL while it connects a block: a child process (this test binary again)
// connects the fixture chain with the chain state written at every block, and dies at the chosen
// point; the test then opens the same data directory and finds the block index, the coins and the
// undo data in step, and the rest of the chain connects.
#include "node_fixture.h"

#include "chain/block_tree_db.h"
#include "chain/check_block_index.h"
#include "chain/coins_db.h"
#include "chain/db_test_util.h"
#include "chain/flush_state.h"
#include "chain/validation_interface.h"
#include "chain/verify_db.h"
#include "util/datadir.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using nodetest::FixtureBlocks;

namespace {

constexpr const char* kDirVariable = "ZORVANE_KILL_TEST_DIR";
constexpr const char* kPointVariable = "ZORVANE_KILL_TEST_POINT";

// Kills the process as the block of the given hash has been checked for connection: its undo data
// is written, the chain state has not moved yet.
class KillAtBlockChecked : public CValidationInterface
{
public:
    explicit KillAtBlockChecked(const uint256& hashIn) : hash(hashIn) {}
    void BlockChecked(const CBlock& block, const CValidationState&) override
    {
        if (block.GetHash() == hash) std::raise(SIGKILL);
    }

private:
    uint256 hash;
};

class ChainStateKillTest : public nodetest::NodeTest, public testing::WithParamInterface<std::string>
{
protected:
    ChainStateKillTest() : NodeTest(false) {}

    static void CloseDatabases()
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
    }

    // The child's work: connect the fixture chain in childDir, writing the chain state at every
    // block, until the kill point is reached: "block:<h>" when block h has been checked, or
    // "index:<n>" / "coins:<n>" half-way through the n-th append to that database's log; or
    // "accepted:<h>": with the chain state kept in memory, as soon as block h has been accepted.
    [[noreturn]] void RunChild(const std::string& childDir, const std::string& point)
    {
        UnloadBlockIndex();
        CloseDatabases();
        const std::string arg = "-datadir=" + childDir;
        const char* argv[] = {"zorvaned", arg.c_str()};
        ParseCommandLine(2, argv);
        ClearDataDirCache();

        const std::string where = point.substr(0, point.find(':'));
        const int n = std::stoi(point.substr(point.find(':') + 1));
        if (where == "index") indexEnv.crashAtAppend = n;
        if (where == "coins") coinsEnv.crashAtAppend = n;
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false, &indexEnv);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        const bool fKillAccepted = where == "accepted";
        // Every block writes the chain state down, or (killed once accepted) none does.
        nCoinCacheUsage = fKillAccepted ? size_t{1} << 30 : 0;
        KillAtBlockChecked killer(where == "block" ? FixtureBlocks()[n].GetHash() : uint256());
        RegisterValidationInterface(&killer);
        if (InitBlockIndex(Params())) {
            for (size_t h = 1; h < FixtureBlocks().size(); h++) {
                const bool fAccepted = ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr);
                if (fKillAccepted && fAccepted && static_cast<int>(h) == n) std::raise(SIGKILL);
            }
        }
        std::_Exit(2);  // not killed: the test fails on the exit status
    }

    // Opens the child's databases again.
    void ReopenDatabases()
    {
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false, &indexEnv);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    }

    // Runs the child to the kill point, then opens its databases again and loads the block index.
    void KillChildAndReload(const std::string& point)
    {
        CloseDatabases();
        const int status = RunChildProcess(point);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
        ReopenDatabases();
        LOCK(cs_main);
        ASSERT_TRUE(LoadBlockIndex(Params()));
        CheckBlockIndex(Params().GetConsensus());
    }

    // Every coin of the coins database.
    std::set<COutPoint> StoredCoins() const
    {
        std::set<COutPoint> coins;
        for (std::unique_ptr<CCoinsViewCursor> cursor = pcoinsdbview->Cursor(); cursor->Valid(); cursor->Next()) {
            COutPoint key;
            EXPECT_TRUE(cursor->GetKey(key));
            coins.insert(key);
        }
        return coins;
    }

    static std::set<COutPoint> CoinbasesUpTo(int nHeight)
    {
        std::set<COutPoint> expected;
        for (int h = 1; h <= nHeight; h++) expected.insert(FixtureCoinbase(h));
        return expected;
    }

    // Runs this test again in a child process on the fixture's data directory, as a child.
    int RunChildProcess(const std::string& point)
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        const std::string root = dir.Root().string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            setenv(kDirVariable, root.c_str(), 1);
            setenv(kPointVariable, point.c_str(), 1);
            execl("/proc/self/exe", "test_validation", filter.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

} // namespace

TEST_P(ChainStateKillTest, ReopensConsistent)
{
    if (const char* childDir = std::getenv(kDirVariable)) RunChild(childDir, std::getenv(kPointVariable));

    ASSERT_NO_FATAL_FAILURE(KillChildAndReload(GetParam()));
    ASSERT_TRUE(InitBlockIndex(Params()));
    const CBlockIndex* pindexTip = Tip();
    ASSERT_NE(pindexTip, nullptr);
    const int nTip = pindexTip->nHeight;
    EXPECT_GT(nTip, 10);
    EXPECT_LT(nTip, 150);
    EXPECT_EQ(pindexTip->GetBlockHash(), FixtureBlocks()[nTip].GetHash());
    EXPECT_EQ(pcoinsdbview->GetBestBlock(), pindexTip->GetBlockHash());

    // The coins are exactly the coinbases up to the tip.
    EXPECT_EQ(StoredCoins(), CoinbasesUpTo(nTip));

    // Every block reads back, undoes and connects again against the chain state.
    {
        CVerifyDB verify;
        EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), 4, 0));
    }

    LoadFixture();
    EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks().back().GetHash());
}

// Killed between a block's undo data and the chain state's move; halfway through a write of the
// coins; halfway through a write of the block index.
INSTANTIATE_TEST_SUITE_P(KillPoints, ChainStateKillTest, testing::Values("block:60", "coins:81", "index:80"));

// Killed with the chain state never written since the genesis block: every block accepted before
// the kill is still in the block index with its data, and start-up connects them all again from
// the coins' best block.
TEST_F(ChainStateKillTest, AcceptedBlocksSurviveAKill)
{
    constexpr int nAccepted = 40;
    if (const char* childDir = std::getenv(kDirVariable)) RunChild(childDir, std::getenv(kPointVariable));

    ASSERT_NO_FATAL_FAILURE(KillChildAndReload("accepted:" + std::to_string(nAccepted)));
    {
        LOCK(cs_main);
        ASSERT_NE(Tip(), nullptr);
        EXPECT_LT(Tip()->nHeight, nAccepted);
        EXPECT_EQ(pcoinsdbview->GetBestBlock(), Tip()->GetBlockHash());
        for (int h = 1; h <= nAccepted; h++) {
            const CBlockIndex* pindex = EntryOf(FixtureBlocks()[h].GetHash());
            ASSERT_NE(pindex, nullptr) << "block " << h;
            EXPECT_EQ(pindex->nHeight, h);
            EXPECT_TRUE(pindex->nStatus & BLOCK_HAVE_DATA) << "block " << h;
        }
    }
    ASSERT_TRUE(InitBlockIndex(Params()));
    ASSERT_TRUE(Activate());
    EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks()[nAccepted].GetHash());
    FlushStateToDisk();
    EXPECT_EQ(StoredCoins(), CoinbasesUpTo(nAccepted));

    // Blocks stored after the restart land behind the ones that survived, not over them.
    LoadFixture();
    EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks().back().GetHash());
    FlushStateToDisk();
    CVerifyDB verify;
    EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), 4, 0));
}
