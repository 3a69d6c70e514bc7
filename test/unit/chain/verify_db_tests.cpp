// The start-up verification of the last blocks: what each level finds, the depth and level
// bounds, the memory limit of the disconnection walk, a shutdown cutting the run short, and the
// progress display around it.
#include "disk_chain.h"

#include "chain/undo_io.h"
#include "chain/verify_db.h"
#include "log_capture.h"
#include "primitives/undo.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace chaintest;

class VerifyDBTest : public DiskChainTest
{
protected:
    void SetUp() override
    {
        DiskChainTest::SetUp();
        Grow(COINBASE_MATURITY + 2);
        const CAmount v1 = CoinbaseOf(1).vout[0].nValue;
        Add(MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)})}, 1000));
        Grow(3);
        // The chain state on disk, as start-up finds it.
        CValidationState state;
        ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    }

    // The run's result and its log.
    std::pair<bool, std::string> Verify(int nLevel, int nDepth)
    {
        CVerifyDB verify;
        LogCapture log;
        const bool fOk = verify.VerifyDB(Params(), pcoinsdbview.get(), nLevel, nDepth);
        fDamagedBlockData = verify.FoundDamagedBlockData();
        return {fOk, log.Take()};
    }

    // What the last Verify said of the block files.
    bool fDamagedBlockData = false;

    static std::string At(const CBlockIndex* pindex)
    {
        return "at " + std::to_string(pindex->nHeight) + ", hash=" + pindex->GetBlockHash().ToString();
    }

    // Points the entry's data at a copy of its block whose first transaction was changed (same
    // header, so the hash still matches).
    void StoreTamperedCopy(CBlockIndex* pindex)
    {
        CBlock block;
        ASSERT_TRUE(ReadBlockFromDisk(block, pindex, Params().GetConsensus()));
        CMutableTransaction coinbase(block.vtx[0]);
        coinbase.vout[0].nValue -= 1;
        block.vtx[0] = CTransaction(coinbase);
        LOCK(cs_main);
        CValidationState state;
        CDiskBlockPos pos;
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
        ASSERT_TRUE(FindBlockPos(state, pos, nSize + 8, pindex->nHeight, block.nTime));
        ASSERT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        pindex->nDataPos = pos.nPos;
    }

    // Points the entry's undo data at its own record written again for another parent.
    void RewriteUndoForAnotherParent(CBlockIndex* pindex)
    {
        CBlockUndoRecord undo;
        ASSERT_TRUE(UndoReadFromDisk(undo, pindex->GetUndoPos(), pindex->pprev->GetBlockHash()));
        LOCK(cs_main);
        CValidationState state;
        CDiskBlockPos pos;
        ASSERT_TRUE(FindUndoPos(state, pindex->nFile, pos, 1000));
        ASSERT_TRUE(UndoWriteToDisk(undo, pos, pindex->GetBlockHash(), Params().MessageStart()));
        pindex->nUndoPos = pos.nPos;
    }
};

TEST_F(VerifyDBTest, AGoodChainPassesWithTheDepthAndLevelBounded)
{
    const int nTip = chainActive.Height();
    const struct {
        int nLevel;
        int nDepth;
        int nLevelShown;
        int nDepthShown;
    } cases[] = {{3, 0, 3, nTip}, {3, -5, 3, nTip}, {2, 3, 2, 3}, {4, 1000, 4, nTip}, {7, 4, 4, 4}, {-1, 4, 0, 4}};
    for (const auto& c : cases) {
        const auto [fOk, log] = Verify(c.nLevel, c.nDepth);
        EXPECT_TRUE(fOk) << log;
        EXPECT_NE(log.find("Verifying last " + std::to_string(c.nDepthShown) + " blocks at level " +
                           std::to_string(c.nLevelShown)),
                  std::string::npos)
            << log;
    }
    // Level 3 counts the blocks it took back and their transactions: a depth of 5 walks down to
    // the tip's height minus 5, so six blocks, one of them with two transactions.
    EXPECT_NE(Verify(3, 5).second.find("No coin database inconsistencies in last 6 blocks (7 transactions)"),
              std::string::npos);
}

TEST_F(VerifyDBTest, EachLevelFindsItsFault)
{
    CBlockIndex* pindex = chainActive[chainActive.Height() - 2];
    const CBlockIndex saved = *pindex;

    // Level 0: the block does not read (here: the entry names its parent's position).
    pindex->nDataPos = pindex->pprev->nDataPos;
    EXPECT_NE(Verify(0, 5).second.find("ERROR: VerifyDB(): *** ReadBlockFromDisk failed " + At(pindex)),
              std::string::npos);
    EXPECT_TRUE(fDamagedBlockData);
    *pindex = saved;

    // Level 1: the block reads, but its transactions are not the ones its header commits to.
    StoreTamperedCopy(pindex);
    EXPECT_TRUE(Verify(0, 5).first);
    const auto [fBad, badLog] = Verify(1, 5);
    EXPECT_FALSE(fBad);
    EXPECT_NE(badLog.find("ERROR: VerifyDB(): *** found bad block " + At(pindex)), std::string::npos) << badLog;
    EXPECT_TRUE(fDamagedBlockData);
    *pindex = saved;

    // Level 2: undo data written for another parent.
    RewriteUndoForAnotherParent(pindex);
    EXPECT_TRUE(Verify(1, 5).first);
    EXPECT_NE(Verify(2, 5).second.find("ERROR: VerifyDB(): *** found bad undo data " + At(pindex)), std::string::npos);
    EXPECT_TRUE(fDamagedBlockData);
    *pindex = saved;

    // A block without undo data passes level 2; level 3 cannot take it back.
    pindex->nStatus &= ~BLOCK_HAVE_UNDO;
    EXPECT_TRUE(Verify(2, 5).first);
    EXPECT_NE(Verify(3, 5).second.find("ERROR: VerifyDB(): *** irrecoverable inconsistency in block data " + At(pindex)),
              std::string::npos);
    // Taking a block back is the chain state's check: building it anew may mend what failed.
    EXPECT_FALSE(fDamagedBlockData);
    *pindex = saved;
    EXPECT_TRUE(Verify(4, 5).first);
    EXPECT_FALSE(fDamagedBlockData);
}

TEST_F(VerifyDBTest, ChainStateNotMatchingTheLastBlocks)
{
    // The coinbase made two blocks below the tip is missing from the chain state.
    const int nHeight = chainActive.Height() - 1;
    {
        LOCK(cs_main);
        ASSERT_TRUE(pcoinsTip->SpendCoin(CoinbaseOut(nHeight)));
        ASSERT_TRUE(pcoinsTip->Flush());
    }
    const auto [fOk, log] = Verify(3, 5);
    EXPECT_FALSE(fOk);
    EXPECT_FALSE(fDamagedBlockData);
    // The tip and the unclean block; the four blocks walked below it had five transactions.
    EXPECT_NE(log.find("ERROR: VerifyDB(): *** coin database inconsistencies found (last 2 blocks, 5 good "
                       "transactions before that)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(Verify(2, 5).first);

    // Past the coins-cache budget the walk checks levels 0 to 2 only.
    nCoinCacheUsage = 0;
    const auto [fLimited, limitedLog] = Verify(3, 5);
    EXPECT_TRUE(fLimited);
    EXPECT_NE(limitedLog.find("No coin database inconsistencies in last 0 blocks (0 transactions)"), std::string::npos)
        << limitedLog;
}

TEST_F(VerifyDBTest, NothingToVerifyAndAShutdownRequest)
{
    // A fault at the bottom of the walk, missed when a shutdown request ends the run early.
    CBlockIndex* pindex = chainActive[chainActive.Height() - 4];
    const uint32_t nDataPos = pindex->nDataPos;
    pindex->nDataPos = pindex->pprev->nDataPos;
    EXPECT_FALSE(Verify(0, 5).first);
    StartShutdown();
    EXPECT_TRUE(Verify(0, 5).first);
    fRequestShutdown = false;
    pindex->nDataPos = nDataPos;

    // A chain of the genesis block alone reads nothing.
    while (chainActive.Height() > 0) ASSERT_EQ(DisconnectTip(), DisconnectOutcome::Clean);
    CValidationState state;
    ASSERT_TRUE(FlushBlockFile(state, true));
    boost::filesystem::remove(BlockFile(0));
    const auto [fOk, log] = Verify(4, 0);
    EXPECT_TRUE(fOk);
    EXPECT_EQ(log.find("Verifying"), std::string::npos) << log;
}

TEST_F(VerifyDBTest, ProgressIsShownAndClosed)
{
    std::vector<std::pair<std::string, int>> shown;
    boost::signals2::scoped_connection connection = uiInterface.ShowProgress.connect(
        [&shown](const std::string& title, int nPercent) { shown.emplace_back(title, nPercent); });
    EXPECT_TRUE(Verify(4, 5).first);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), std::make_pair(std::string("Verifying blocks..."), 0));
    EXPECT_EQ(shown.back(), std::make_pair(std::string(), 100));
    for (size_t i = 1; i + 1 < shown.size(); i++) {
        EXPECT_EQ(shown[i].first, "Verifying blocks...");
        EXPECT_GE(shown[i].second, 1);
        EXPECT_LE(shown[i].second, 99);
    }
    // At level 4 the walk down counts to about half, the walk up on to the end.
    EXPECT_GT(shown[shown.size() - 2].second, 80);
}

} // namespace
