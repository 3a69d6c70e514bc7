// ChainGuard on synthetic branches of a synchronised node's block tree: the reorganisation depth
// limit, the extra work a late branch needs (and its cap), and when it stays out of the way.
#include "chain_globals_test_util.h"
#include "log_capture.h"
#include "test_chain_params.h"

#include "chain/chain_settings.h"
#include "chain/chainguard.h"
#include "chain/check_block_index.h"
#include "chain/initial_download.h"
#include "util/base_chain_params.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chaintest::ActiveChainFixture;
using chaintest::TestChainParams;
using headertree::HeaderSpec;

class ChainGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        ResetInitialBlockDownloadLatch();
        // One unit of work a block: the active chain of 20 blocks has 21.
        active = chain.Activate(20);
        SetMockTime(active.back()->GetBlockTime());
        params.Consensus().hashGenesisBlock = active[0]->GetBlockHash();
    }
    void TearDown() override
    {
        fChainGuard = true;
        fCheckBlockIndex = false;
        SetMockTime(0);
        ResetInitialBlockDownloadLatch();
        LOCK(cs_main);
        setBlockIndexCandidates.clear();
    }

    // A branch from the active block at nForkHeight: one entry per lateness, each with that work.
    CBlockIndex* Branch(int nForkHeight, const std::vector<int32_t>& lateness, uint32_t nWork = 1)
    {
        CBlockIndex* pindex = active[nForkHeight];
        for (const int32_t nLate : lateness) {
            pindex = chain.tree.Add(pindex, HeaderSpec().Work(arith_uint256(nWork)));
            pindex->nLateBlocks = nLate;
        }
        return pindex;
    }

    bool Refuses(const CBlockIndex* pindex)
    {
        LOCK(cs_main);
        return ChainGuardRefuses(pindex, params.GetConsensus());
    }

    ActiveChainFixture chain;
    std::vector<CBlockIndex*> active;
    TestChainParams params{Params(CBaseChainParams::REGTEST)};
};

TEST_F(ChainGuardTest, DeeperThanTheLimitIsRefusedWhateverTheWork)
{
    // Undoing 10 blocks, with much more work: allowed.
    EXPECT_FALSE(Refuses(Branch(10, std::vector<int32_t>(15, 0))));
    // Undoing 11: refused, and said so.
    const CBlockIndex* deep = Branch(9, std::vector<int32_t>(30, 0));
    LogCapture log;
    EXPECT_TRUE(Refuses(deep));
    EXPECT_NE(log.Take().find("Kelbrin ChainGuard: refusing chain " + deep->GetBlockHash().ToString() +
                              " (height 39) - it would undo 11 blocks (max 10)"),
              std::string::npos);
}

TEST_F(ChainGuardTest, ALateBranchNeedsTheTipsBlockWorkPerBlockOfLateness)
{
    // Forking two below the tip, its first header one below the tip when it came: it must beat
    // the tip's 21 plus one block's work.
    const CBlockIndex* even = Branch(18, {1, 0, 0});  // 19 + 3 = 22
    LogCapture log;
    EXPECT_TRUE(Refuses(even));
    EXPECT_NE(log.Take().find("Kelbrin ChainGuard: refusing late chain " + even->GetBlockHash().ToString() +
                              " (height 21, fork at 18) - it arrived 1 blocks late in total and is not heavy "
                              "enough to make up for it"),
              std::string::npos);
    EXPECT_FALSE(Refuses(Branch(18, {1, 0, 0, 0})));  // 23

    // Lateness anywhere above the fork counts; a one-block race without it is work alone.
    EXPECT_TRUE(Refuses(Branch(18, {0, 2, 0, 0})));     // 23 <= 21 + 2
    EXPECT_FALSE(Refuses(Branch(18, {0, 2, 0, 0, 0})));  // 24
    EXPECT_FALSE(Refuses(Branch(19, {0})));
}

TEST_F(ChainGuardTest, LatenessIsCappedAtOneHundredThousand)
{
    // Two entries of 100000 each count as 100000: the branch needs more than 21 + 100000.
    EXPECT_TRUE(Refuses(Branch(18, {100000, 100000}, 50001)));   // 19 + 100002 = 100021
    EXPECT_FALSE(Refuses(Branch(18, {100000, 100000}, 50002)));  // 100023
}

TEST_F(ChainGuardTest, WhenItStaysOutOfTheWay)
{
    const CBlockIndex* deep = Branch(5, std::vector<int32_t>(20, 3));
    ASSERT_TRUE(Refuses(deep));

    fChainGuard = false;
    EXPECT_FALSE(Refuses(deep));
    fChainGuard = true;

    // Below the upgrade height.
    params.Consensus().nQVXOHeight = 21;
    EXPECT_FALSE(Refuses(deep));
    params.Consensus().nQVXOHeight = 20;
    EXPECT_TRUE(Refuses(deep));

    // In initial block download (the latch opened again: the tip has become too old).
    ResetInitialBlockDownloadLatch();
    SetMockTime(active.back()->GetBlockTime() + Params().MaxTipAge() + 1);
    EXPECT_FALSE(Refuses(deep));
    SetMockTime(active.back()->GetBlockTime());
    EXPECT_TRUE(Refuses(deep));

    // A candidate that extends the tip, late or not.
    EXPECT_FALSE(Refuses(Branch(20, {7, 7})));
}

TEST_F(ChainGuardTest, TheConsistencyCheckAcceptsARefusedCandidateMissing)
{
    fCheckBlockIndex = true;
    const CBlockIndex* deep = Branch(5, std::vector<int32_t>(20, 0));
    ASSERT_TRUE(Refuses(deep));
    LOCK(cs_main);
    setBlockIndexCandidates.insert(active.back());
    // Every entry of the deep branch above the tip's work is missing from the candidates: only
    // ChainGuard's refusal makes that consistent.
    CheckBlockIndex(params.GetConsensus());
}

} // namespace
