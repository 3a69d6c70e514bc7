// Taking blocks back out of the chain state: clean disconnections, the chain state not matching
// the block (unclean), undo data that is missing or does not fit (failed), and putting single
// spent coins back.
#include "disk_chain.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace chaintest;

class DisconnectBlockTest : public DiskChainTest
{
protected:
    void SetUp() override
    {
        DiskChainTest::SetUp();
        Grow(COINBASE_MATURITY + 2);
        v1 = CoinbaseOf(1).vout[0].nValue;
    }

    // Disconnects the tip's block from a scratch view over the chain state; the view's best block
    // afterwards and the log.
    DisconnectOutcome Disconnect(const CBlock& block, CBlockIndex* pindex, uint256& best, std::string& log)
    {
        LOCK(cs_main);
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        LogCapture capture;
        const DisconnectOutcome res = DisconnectBlock(block, state, pindex, view);
        log = capture.Take();
        best = view.GetBestBlock();
        return res;
    }

    CAmount v1 = 0;
};

TEST_F(DisconnectBlockTest, PutsBackWhatTheBlockSpentAndTakesWhatItMade)
{
    // One spend, an output that never enters the chain state (OP_RETURN) and one too long to.
    const CMutableTransaction tx = Spend(
        {CoinbaseOut(1)},
        {ToKey(v1 - 1000), CTxOut(0, CScript() << OP_RETURN), CTxOut(0, CScript(std::vector<unsigned char>(10001, 0x51)))});
    CBlockIndex* pindex = Add(MakeBlock({tx}, 1000));
    {
        LOCK(cs_main);
        EXPECT_FALSE(pcoinsTip->HaveCoin(CoinbaseOut(1)));
        EXPECT_TRUE(pcoinsTip->HaveCoin(COutPoint(tx.GetHash(), 0)));
        EXPECT_FALSE(pcoinsTip->HaveCoin(COutPoint(tx.GetHash(), 1)));
    }
    ASSERT_EQ(DisconnectTip(), DisconnectOutcome::Clean);
    LOCK(cs_main);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), pindex->pprev->GetBlockHash());
    const Coin& coin = pcoinsTip->AccessCoin(CoinbaseOut(1));
    ASSERT_FALSE(coin.IsSpent());
    EXPECT_EQ(coin.nHeight, 1u);
    EXPECT_TRUE(coin.fCoinBase);
    EXPECT_EQ(coin.out, CoinbaseOf(1).vout[0]);
    EXPECT_FALSE(pcoinsTip->HaveCoin(COutPoint(tx.GetHash(), 0)));
}

TEST_F(DisconnectBlockTest, AChainStateThatDoesNotMatchIsUnclean)
{
    const CMutableTransaction tx = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)});
    const CBlock block = MakeBlock({tx}, 1000);
    CBlockIndex* pindex = Add(block);

    // The block's output already spent in the chain state.
    {
        LOCK(cs_main);
        pcoinsTip->SpendCoin(COutPoint(tx.GetHash(), 0));
    }
    uint256 best;
    std::string log;
    EXPECT_EQ(Disconnect(block, pindex, best, log), DisconnectOutcome::Unclean);
    EXPECT_EQ(best, pindex->pprev->GetBlockHash());

    // The coin it spent back already: replaced, unclean as well.
    {
        LOCK(cs_main);
        pcoinsTip->AddCoin(COutPoint(tx.GetHash(), 0), Coin(tx.vout[0], pindex->nHeight, false), true);
        pcoinsTip->AddCoin(CoinbaseOut(1), Coin(CTxOut(7, CScript()), 3, false), false);
    }
    EXPECT_EQ(Disconnect(block, pindex, best, log), DisconnectOutcome::Unclean);

    // A coin of the block at another height.
    {
        LOCK(cs_main);
        pcoinsTip->SpendCoin(CoinbaseOut(1));
        pcoinsTip->AddCoin(COutPoint(tx.GetHash(), 0), Coin(tx.vout[0], pindex->nHeight + 1, false), true);
    }
    EXPECT_EQ(Disconnect(block, pindex, best, log), DisconnectOutcome::Unclean);
}

TEST_F(DisconnectBlockTest, UndoDataMissingOrNotFittingFails)
{
    const CMutableTransaction tx = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)});
    const CBlock block = MakeBlock({tx}, 1000);
    CBlockIndex* pindex = Add(block);
    uint256 best;
    std::string log;

    // The genesis block never has undo data.
    {
        LOCK(cs_main);
        CCoinsView empty;
        CCoinsViewCache view(&empty);
        view.SetBestBlock(genesis->GetBlockHash());
        CValidationState state;
        LogCapture capture;
        EXPECT_EQ(DisconnectBlock(Params().GenesisBlock(), state, genesis, view), DisconnectOutcome::Failed);
        EXPECT_NE(capture.Take().find("ERROR: DisconnectBlock(): no undo data available"), std::string::npos);
        EXPECT_EQ(view.GetBestBlock(), genesis->GetBlockHash());
    }

    // The block with a transaction fewer than its undo data has.
    CBlock shorter = block;
    shorter.vtx.pop_back();
    EXPECT_EQ(Disconnect(shorter, pindex, best, log), DisconnectOutcome::Failed);
    EXPECT_NE(log.find("ERROR: DisconnectBlock(): block and undo data inconsistent"), std::string::npos) << log;
    EXPECT_EQ(best, pindex->GetBlockHash());

    // A transaction with an input more than its undo record.
    CBlock wider = block;
    CMutableTransaction twoIn(tx);
    twoIn.vin.emplace_back(CoinbaseOut(2));
    wider.vtx[1] = CTransaction(twoIn);
    EXPECT_EQ(Disconnect(wider, pindex, best, log), DisconnectOutcome::Failed);
    EXPECT_NE(log.find("ERROR: DisconnectBlock(): transaction and undo data inconsistent"), std::string::npos) << log;

    // Undo data that does not read.
    CBlockIndex moved = *pindex;
    moved.nUndoPos += 1;
    EXPECT_EQ(Disconnect(block, &moved, best, log), DisconnectOutcome::Failed);
    EXPECT_NE(log.find("ERROR: DisconnectBlock(): failure reading undo data"), std::string::npos) << log;
}

TEST_F(DisconnectBlockTest, RestoringOneSpentCoin)
{
    LOCK(cs_main);
    CCoinsView empty;
    const COutPoint out(TestHash(1), 1);
    const COutPoint sibling(TestHash(1), 0);
    const CTxOut txout(50, CScript() << OP_TRUE);

    // Into an empty place: clean, as it was.
    {
        CCoinsViewCache view(&empty);
        EXPECT_EQ(RestoreSpentCoin(Coin(txout, 9, true), view, out), DisconnectOutcome::Clean);
        EXPECT_EQ(view.AccessCoin(out).nHeight, 9u);
        EXPECT_TRUE(view.AccessCoin(out).fCoinBase);
    }
    // Over an unspent coin: replaced, unclean.
    {
        CCoinsViewCache view(&empty);
        view.AddCoin(out, Coin(CTxOut(1, CScript()), 2, false), false);
        EXPECT_EQ(RestoreSpentCoin(Coin(txout, 9, false), view, out), DisconnectOutcome::Unclean);
        EXPECT_EQ(view.AccessCoin(out).out, txout);
        EXPECT_EQ(view.AccessCoin(out).nHeight, 9u);
    }
    // Older undo data without a height takes it from another unspent output of the transaction.
    {
        CCoinsViewCache view(&empty);
        view.AddCoin(sibling, Coin(txout, 12, true), false);
        EXPECT_EQ(RestoreSpentCoin(Coin(txout, 0, false), view, out), DisconnectOutcome::Clean);
        EXPECT_EQ(view.AccessCoin(out).nHeight, 12u);
        EXPECT_TRUE(view.AccessCoin(out).fCoinBase);
    }
    // ... and fails when there is none.
    {
        CCoinsViewCache view(&empty);
        EXPECT_EQ(RestoreSpentCoin(Coin(txout, 0, false), view, out), DisconnectOutcome::Failed);
        EXPECT_FALSE(view.HaveCoin(out));
    }
}

} // namespace
