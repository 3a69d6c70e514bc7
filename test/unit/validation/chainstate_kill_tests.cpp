// A node killed with SIGKILL while it connects a block: a child process (this test binary again)
// connects the fixture chain with the chain state written at every block, and dies at the chosen
// point; the test then opens the same data directory and finds the block index, the coins and the
// undo data in step, and the rest of the chain connects.
#include "node_fixture.h"

#include "chain/block_tree_db.h"
#include "chain/check_block_index.h"
#include "chain/coins_db.h"
#include "chain/db_test_util.h"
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
    // "index:<n>" / "coins:<n>" half-way through the n-th append to that database's log.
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
        nCoinCacheUsage = 0;  // every block writes the chain state down
        KillAtBlockChecked killer(where == "block" ? FixtureBlocks()[n].GetHash() : uint256());
        RegisterValidationInterface(&killer);
        if (InitBlockIndex(Params())) {
            for (size_t h = 1; h < FixtureBlocks().size(); h++) ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr);
        }
        std::_Exit(2);  // not killed: the test fails on the exit status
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

    CloseDatabases();
    const int status = RunChildProcess(GetParam());
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false, &indexEnv);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    {
        LOCK(cs_main);
        ASSERT_TRUE(LoadBlockIndex(Params()));
        CheckBlockIndex(Params().GetConsensus());
    }
    ASSERT_TRUE(InitBlockIndex(Params()));
    const CBlockIndex* pindexTip = Tip();
    ASSERT_NE(pindexTip, nullptr);
    const int nTip = pindexTip->nHeight;
    EXPECT_GT(nTip, 10);
    EXPECT_LT(nTip, 150);
    EXPECT_EQ(pindexTip->GetBlockHash(), FixtureBlocks()[nTip].GetHash());
    EXPECT_EQ(pcoinsdbview->GetBestBlock(), pindexTip->GetBlockHash());

    // The coins are exactly the coinbases up to the tip.
    std::set<COutPoint> coins;
    for (std::unique_ptr<CCoinsViewCursor> cursor = pcoinsdbview->Cursor(); cursor->Valid(); cursor->Next()) {
        COutPoint key;
        ASSERT_TRUE(cursor->GetKey(key));
        coins.insert(key);
    }
    std::set<COutPoint> expected;
    for (int h = 1; h <= nTip; h++) expected.insert(FixtureCoinbase(h));
    EXPECT_EQ(coins, expected);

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
