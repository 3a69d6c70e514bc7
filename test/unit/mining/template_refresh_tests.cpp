// The two helpers a miner applies to a template: the extra nonce (coinbase script and merkle root)
// and the header time.
#include "chain/header_tree.h"
#include "chain/tx_test_util.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "mining/block_time.h"
#include "mining/extra_nonce.h"
#include "primitives/merkle.h"
#include "util/base_chain_params.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ExtraNonceTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams("regtest"); }

    // A block on pindexPrev with a placeholder coinbase and one more transaction.
    static CBlock BlockOn(const CBlockIndex* pindexPrev)
    {
        CBlock block;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.vtx.emplace_back(chaintest::MakeCoinbase(CScript() << OP_0, 5000));
        block.vtx.emplace_back(chaintest::MakeTx({COutPoint(chaintest::TestHash(7), 0)}, {100}));
        return block;
    }

    static unsigned int Bump(CBlock& block, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
    {
        LOCK(cs_main);
        BumpExtraNonce(block, pindexPrev, nExtraNonce);
        return nExtraNonce;
    }

    headertree::HeaderTree tree;
};

} // namespace

TEST_F(ExtraNonceTest, CounterRisesPerCallerAndRestartsOnEveryNewPreviousBlock)
{
    CBlockIndex* a = tree.Extend(tree.Genesis(), 16);
    CBlockIndex* b = tree.Extend(a, 1);
    CBlock blockA = BlockOn(a);
    CBlock blockB = BlockOn(b);

    unsigned int nMine = 41;
    unsigned int nOther = 7;
    EXPECT_EQ(Bump(blockA, a, nMine), 1u);
    EXPECT_EQ(Bump(blockA, a, nMine), 2u);
    // Another caller on another previous block restarts the shared record ...
    EXPECT_EQ(Bump(blockB, b, nOther), 1u);
    // ... so the first caller starts again at 1 too.
    EXPECT_EQ(Bump(blockA, a, nMine), 1u);
    EXPECT_EQ(Bump(blockA, a, nOther), 2u);
}

TEST_F(ExtraNonceTest, RewritesTheCoinbaseScriptAndTheMerkleRoot)
{
    CBlockIndex* a = tree.Extend(tree.Genesis(), 16);
    CBlock block = BlockOn(a);
    const CTxOut output = block.vtx[0].vout[0];
    unsigned int nExtraNonce = 0;
    Bump(block, a, nExtraNonce);

    // Height 17 is the push of one byte 0x11; the counter 1 the push 01 01; no flags follow.
    const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
    EXPECT_EQ(std::vector<unsigned char>(scriptSig.begin(), scriptSig.end()),
              (std::vector<unsigned char>{0x01, 0x11, 0x01, 0x01}));
    EXPECT_EQ(block.vtx[0].vout[0], output);
    EXPECT_TRUE(block.vtx[0].IsCoinBase());
    EXPECT_EQ(block.hashMerkleRoot, BlockMerkleRoot(block));
    EXPECT_FALSE(block.hashMerkleRoot.IsNull());
}

namespace {

constexpr uint32_t T0 = 1500000000;

struct TimeCase {
    int64_t nHeaderTime;  // relative to the median time past of the previous block
    int64_t nClock;       // the mock clock, likewise
    int64_t nExpectedTime;
};

const TimeCase kTimeCases[] = {
    {-100, 500, 500},  // moved to the clock
    {-100, -50, 1},    // the clock lags: just after the median time past
    {0, 0, 1},
    {900, 500, 900},   // already later than both: unchanged
    {1, 1, 1},
};

} // namespace

TEST(UpdateTime, MovesTheHeaderForwardToTheLaterBound)
{
    SelectParams("regtest");
    headertree::HeaderTree tree;
    CBlockIndex* tip = tree.Extend(tree.Genesis(headertree::HeaderSpec().Time(T0)), 20);
    const int64_t nMedian = tip->GetMedianTimePast();
    for (const TimeCase& c : kTimeCases) {
        SetMockTime(nMedian + c.nClock);
        CBlockHeader header;
        header.nTime = static_cast<uint32_t>(nMedian + c.nHeaderTime);
        header.nBits = 0x1e100000;
        const int64_t nChange = UpdateTime(&header, Params().GetConsensus(), tip);
        EXPECT_EQ(header.nTime, nMedian + c.nExpectedTime) << c.nHeaderTime << " " << c.nClock;
        // The result is the later bound minus the old time, negative when the header was ahead.
        EXPECT_EQ(nChange, std::max(nMedian + 1, nMedian + c.nClock) - (nMedian + c.nHeaderTime));
        EXPECT_EQ(header.nBits, 0x1e100000u);
    }
    SetMockTime(0);
}
