// Finding a transaction by its hash: the pool first, then the transaction index, or the slow way
// through the chain state and the active chain.
#include "disk_chain.h"

#include "chain/get_transaction.h"
#include "chain/mempool_access.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace chaintest;

class GetTransactionTest : public DiskChainTest
{
protected:
    void SetUp() override
    {
        DiskChainTest::SetUp();
        Grow(COINBASE_MATURITY + 2);
        const CAmount v1 = CoinbaseOf(1).vout[0].nValue;
        spend = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000), ToKey(500)});
        // spend's first output is spent again right away: its second stays unspent.
        respend = Spend({COutPoint(spend.GetHash(), 0)}, {ToKey(v1 - 2000)});
        pindexSpend = Add(MakeBlock({spend, respend}, 1500));
    }
    void TearDown() override
    {
        SetMempoolLookupFunction({});
        DiskChainTest::TearDown();
    }

    bool Find(const uint256& hash, CTransaction& tx, uint256& hashBlock, bool fAllowSlow)
    {
        return GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, fAllowSlow);
    }

    CMutableTransaction spend;
    CMutableTransaction respend;
    CBlockIndex* pindexSpend = nullptr;
};

TEST_F(GetTransactionTest, ThroughTheTransactionIndex)
{
    ASSERT_TRUE(fTxIndex);
    for (const uint256& hash : {spend.GetHash(), respend.GetHash(), CoinbaseOf(3).GetHash()}) {
        CTransaction tx;
        uint256 hashBlock;
        ASSERT_TRUE(Find(hash, tx, hashBlock, false));
        EXPECT_EQ(tx.GetHash(), hash);
        EXPECT_EQ(hashBlock, hash == CoinbaseOf(3).GetHash() ? chainActive[3]->GetBlockHash()
                                                              : pindexSpend->GetBlockHash());
    }
    // A hash the index lacks is not searched for, whatever the slow flag says.
    CTransaction tx;
    uint256 hashBlock;
    EXPECT_FALSE(Find(TestHash(5), tx, hashBlock, true));

    // An index entry that points at another transaction of the block.
    CDiskTxPos pos;
    ASSERT_TRUE(pblocktree->ReadTxIndex(respend.GetHash(), pos));
    ASSERT_TRUE(pblocktree->WriteTxIndex({{TestHash(6), pos}}));
    LogCapture log;
    EXPECT_FALSE(Find(TestHash(6), tx, hashBlock, false));
    EXPECT_NE(log.Take().find("ERROR: GetTransaction: txid mismatch"), std::string::npos);
}

TEST_F(GetTransactionTest, TransactionsConfirmedBeforeTheIndexAreNotFound)
{
    // Connected without the index; the index switched on afterwards.
    fTxIndex = false;
    const CAmount v2 = CoinbaseOf(2).vout[0].nValue;
    const CMutableTransaction late = Spend({CoinbaseOut(2)}, {ToKey(v2 - 1000)});
    Add(MakeBlock({late}, 1000));
    fTxIndex = true;
    CTransaction tx;
    uint256 hashBlock;
    EXPECT_FALSE(Find(late.GetHash(), tx, hashBlock, true));
}

TEST_F(GetTransactionTest, TheSlowWayNeedsAnUnspentOutput)
{
    fTxIndex = false;
    CTransaction tx;
    uint256 hashBlock;
    EXPECT_FALSE(Find(spend.GetHash(), tx, hashBlock, false));
    ASSERT_TRUE(Find(spend.GetHash(), tx, hashBlock, true));
    EXPECT_EQ(tx.GetHash(), spend.GetHash());
    EXPECT_EQ(hashBlock, pindexSpend->GetBlockHash());

    // Coinbase 1 has its one output spent: not found.
    EXPECT_FALSE(Find(CoinbaseOf(1).GetHash(), tx, hashBlock, true));
}

TEST_F(GetTransactionTest, ThePoolComesFirst)
{
    std::map<uint256, CTransaction> pool;
    const CTransaction pooled(Spend({CoinbaseOut(2)}, {ToKey(1)}));
    pool.emplace(pooled.GetHash(), pooled);
    // The pool holding a copy of a confirmed transaction answers for it too.
    pool.emplace(spend.GetHash(), CTransaction(spend));
    SetMempoolLookupFunction([&pool](const uint256& hash, CTransaction& txOut) {
        auto it = pool.find(hash);
        if (it == pool.end()) return false;
        txOut = it->second;
        return true;
    });
    for (const uint256& hash : {pooled.GetHash(), spend.GetHash()}) {
        CTransaction tx;
        uint256 hashBlock = TestHash(9);
        ASSERT_TRUE(Find(hash, tx, hashBlock, false));
        EXPECT_EQ(tx.GetHash(), hash);
        EXPECT_EQ(hashBlock, TestHash(9));
    }
    // Without a pool nothing is found there.
    SetMempoolLookupFunction({});
    CTransaction tx;
    uint256 hashBlock;
    EXPECT_FALSE(Find(pooled.GetHash(), tx, hashBlock, true));
}

} // namespace
