// Templates built on the committed regtest chain: one per algorithm, each passing the full block
// check; the refused algorithms; the coinbase's height, reward and OZR share; pool transactions
// with their fees; and a template that fails its check.
#include "mempool/mempool_test_util.h"
#include "util/log_capture.h"
#include "validation/node_fixture.h"

#include "chain/block_version.h"
#include "chain/sigops.h"
#include "mining/block_template.h"
#include "mining/extra_nonce.h"
#include "validation/mempool_accept.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using nodetest::FixtureBlocks;

namespace {

// A copy of the selected network's parameters whose OZR bank address is set.
class OzrParams : public CChainParams
{
public:
    OzrParams(const CChainParams& base, const std::string& strAddress) : CChainParams(base)
    {
        consensus.strOzrBankAddress = strAddress;
    }
};

std::vector<unsigned char> Bytes(const CScript& script) { return std::vector<unsigned char>(script.begin(), script.end()); }

class BlockAssemblyTest : public nodetest::NodeTest
{
protected:
    void TearDown() override
    {
        ForceRemoveArg("-blockversion");
        NodeTest::TearDown();
    }

    // Hands fixture blocks from..to to ProcessNewBlock.
    static void LoadRange(int from, int to)
    {
        for (int h = from; h <= to; h++) {
            ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr)) << "height " << h;
        }
    }

    std::unique_ptr<CBlockTemplate> Build(int algo = ALGO_SHA256D, const CChainParams& params = Params()) const
    {
        return CreateNewBlock(params, signer.key.script, algo);
    }

    // The whole check a finished block gets, merkle root included, after the extra nonce.
    static std::string CheckFinished(CBlock block, const CChainParams& params = Params())
    {
        LOCK(cs_main);
        unsigned int nExtraNonce = 0;
        BumpExtraNonce(block, chainActive.Tip(), nExtraNonce);
        CValidationState state;
        if (TestBlockValidity(state, params, block, chainActive.Tip(), false, true)) return "";
        return FormatStateMessage(state);
    }

    static CAmount Subsidy()
    {
        LOCK(cs_main);
        return GetBlockSubsidy(Tip()->nBits, Tip()->nHeight, Params().GetConsensus());
    }

    // A signed spend of fixture coinbase h paying nFee, accepted into the pool.
    CMutableTransaction AcceptSpend(int h, CAmount nFee)
    {
        const CMutableTransaction tx = Spend({FixtureCoinbase(h)}, {ToKey(FixtureCoinbaseValue(h) - nFee)});
        LOCK(cs_main);
        CValidationState state;
        EXPECT_TRUE(AcceptToMemoryPool(mempool, state, CTransaction(tx), false, nullptr)) << FormatStateMessage(state);
        return tx;
    }
};

} // namespace

TEST_F(BlockAssemblyTest, TemplatesOfTheThreeAlgorithmsPassTheFullCheck)
{
    LoadFixture();
    const struct {
        int algo;
        int32_t nAlgoBits;
    } kAlgos[] = {{ALGO_SHA256D, BLOCK_VERSION_SHA256D}, {ALGO_SCRYPT, 0}, {ALGO_X11, BLOCK_VERSION_X11}};
    for (const auto& c : kAlgos) {
        std::unique_ptr<CBlockTemplate> tmpl = Build(c.algo);
        ASSERT_TRUE(tmpl) << c.algo;
        const CBlock& block = tmpl->block;
        LOCK(cs_main);
        EXPECT_EQ(block.nVersion, ComputeBlockVersion(Tip(), Params().GetConsensus(), c.algo)) << c.algo;
        EXPECT_EQ(block.nVersion & (BLOCK_VERSION_ALGO | 1), c.nAlgoBits | 1) << c.algo;
        EXPECT_FALSE(block.IsAuxpow());
        EXPECT_EQ(block.hashPrevBlock, Tip()->GetBlockHash());
        EXPECT_TRUE(block.hashMerkleRoot.IsNull());
        EXPECT_EQ(block.nNonce, 0u);
        EXPECT_EQ(block.nBits, GetNextWorkRequired(Tip(), &block, c.algo, Params().GetConsensus()));
        EXPECT_GT(block.nTime, Tip()->GetMedianTimePast());
        EXPECT_EQ(CheckFinished(block), "") << c.algo;

        // Coinbase alone: the subsidy to the payout script, the height then OP_0 in its script.
        ASSERT_EQ(block.vtx.size(), 1u);
        EXPECT_EQ(block.vtx[0].vout.size(), 1u);
        EXPECT_EQ(block.vtx[0].vout[0], CTxOut(Subsidy(), signer.key.script));
        EXPECT_EQ(Bytes(block.vtx[0].vin[0].scriptSig), (std::vector<unsigned char>{0x02, 0x97, 0x00, 0x00}));
        EXPECT_TRUE(block.txoutMasternode.IsNull());
        EXPECT_TRUE(block.voutSuperblock.empty());
        EXPECT_EQ(tmpl->vTransactionFees, std::vector<CAmount>{0});
        EXPECT_EQ(tmpl->vTransactionSigOps, std::vector<int64_t>{GetLegacySigOpCount(block.vtx[0])});
        EXPECT_EQ(nLastTemplateTxCount, 0u);
        EXPECT_EQ(nLastTemplateSize, 1000u);
    }
}

TEST_F(BlockAssemblyTest, UnsupportedAlgorithmGivesNoTemplate)
{
    LoadFixture(10);
    for (int algo : {ALGO_AUXPOW + 1, -1}) {
        {
            LOCK(cs_main);
            nLastTemplateTxCount = 77;
            nLastTemplateSize = 7777;
        }
        LogCapture log;
        EXPECT_FALSE(Build(algo)) << algo;
        EXPECT_EQ(CountOf(log.Finish(), "ERROR: CreateNewBlock: bad algo"), 1u) << algo;
        EXPECT_EQ(nLastTemplateTxCount, 77u);
        EXPECT_EQ(nLastTemplateSize, 7777u);
    }
}

TEST_F(BlockAssemblyTest, MergeMinedTemplatesAreBuiltAndCheckedInTheirOwnForm)
{
    // Six SHA256D blocks within the hour after the scrypt block at 65: a plain SHA256D template
    // fails its check, a merge-mined one does not.
    LoadFixture(71);
    SetMockTime(FixtureBlocks()[71].nTime + 60);
    EXPECT_THROW(Build(ALGO_SHA256D), std::runtime_error);

    std::unique_ptr<CBlockTemplate> merged = Build(ALGO_AUXPOW);
    ASSERT_TRUE(merged);
    const CBlock& block = merged->block;
    const Consensus::Params& consensus = Params().GetConsensus();
    EXPECT_EQ(block.nVersion >> 16, consensus.nAuxpowChainId);
    EXPECT_EQ(block.nVersion & (BLOCK_VERSION_ALGO | BLOCK_VERSION_AUXPOW), BLOCK_VERSION_SHA256D | BLOCK_VERSION_AUXPOW);
    EXPECT_FALSE(block.auxpow);
    {
        LOCK(cs_main);
        EXPECT_EQ(block.nBits, GetNextWorkRequired(Tip(), &block, ALGO_SHA256D, consensus));
    }
    // The miner gives up the merged-mining share of the subsidy against an ordinary template.
    std::unique_ptr<CBlockTemplate> ordinary = Build(ALGO_X11);
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(block.vtx[0].vout[0].nValue, ordinary->block.vtx[0].vout[0].nValue - GetAuxPowSubsidyShare(Subsidy()));
    // Checked again in full, merkle root included, with an empty proof so that it serialises.
    CBlock finished = block;
    finished.auxpow = std::make_shared<CAuxPow>();
    EXPECT_EQ(CheckFinished(finished), "");
}

TEST_F(BlockAssemblyTest, CoinbasePushesTheHeightAsAScriptNumber)
{
    const struct {
        int nTipHeight;
        std::vector<unsigned char> scriptSig;
    } kCases[] = {
        {4, {0x55, 0x00}},               // OP_5, OP_0
        {15, {0x60, 0x00}},              // OP_16
        {16, {0x01, 0x11, 0x00}},        // the push of 0x11
        {127, {0x02, 0x80, 0x00, 0x00}},  // 128 needs a sign byte
    };
    int nLoaded = 0;
    for (const auto& c : kCases) {
        LoadRange(nLoaded + 1, c.nTipHeight);
        nLoaded = c.nTipHeight;
        std::unique_ptr<CBlockTemplate> tmpl = Build();
        ASSERT_TRUE(tmpl);
        EXPECT_EQ(Bytes(tmpl->block.vtx[0].vin[0].scriptSig), c.scriptSig) << c.nTipHeight;
    }
}

TEST_F(BlockAssemblyTest, PoolTransactionsEnterWithTheirFees)
{
    LoadFixture();
    const CMutableTransaction a = AcceptSpend(1, 30000);
    const CMutableTransaction b = AcceptSpend(2, 20000);
    std::unique_ptr<CBlockTemplate> tmpl = Build();
    ASSERT_TRUE(tmpl);
    const CBlock& block = tmpl->block;
    ASSERT_EQ(block.vtx.size(), 3u);
    // Both are old coins of high priority: the priority area takes them, the older first.
    EXPECT_EQ(block.vtx[1].GetHash(), a.GetHash());
    EXPECT_EQ(block.vtx[2].GetHash(), b.GetHash());
    EXPECT_EQ(tmpl->vTransactionFees, (std::vector<CAmount>{-50000, 30000, 20000}));
    EXPECT_EQ(block.vtx[0].vout[0].nValue, Subsidy() + 50000);
    EXPECT_EQ(nLastTemplateTxCount, 2u);
    EXPECT_EQ(nLastTemplateSize, 1000 + CTransaction(a).GetTotalSize() + CTransaction(b).GetTotalSize());
    EXPECT_EQ(CheckFinished(block), "");
}

TEST_F(BlockAssemblyTest, OzrShareIsPaidFromTheSubsidyAlone)
{
    LoadFixture();
    AcceptSpend(3, 40000);
    const OzrParams params(Params(), signer.key.address);
    const CScript ozrScript = GetOzrBankScript(params.GetConsensus());
    ASSERT_FALSE(ozrScript.empty());

    std::unique_ptr<CBlockTemplate> tmpl = Build(ALGO_SHA256D, params);
    ASSERT_TRUE(tmpl);
    const CTransaction& coinbase = tmpl->block.vtx[0];
    const CAmount nOzr = GetOzrBankPayment(Subsidy());
    EXPECT_EQ(nOzr, Subsidy() / 100);
    ASSERT_EQ(coinbase.vout.size(), 2u);
    EXPECT_EQ(coinbase.vout[0], CTxOut(Subsidy() + 40000 - nOzr, signer.key.script));
    EXPECT_EQ(coinbase.vout[1], CTxOut(nOzr, ozrScript));
    // Reported as the masternode payee.
    EXPECT_EQ(tmpl->block.txoutMasternode, coinbase.vout[1]);
    EXPECT_EQ(CheckFinished(tmpl->block, params), "");
}

TEST_F(BlockAssemblyTest, BlockVersionOptionReplacesTheVersionOnDemandNetworks)
{
    LoadFixture(10);
    ForceSetArg("-blockversion", "536871425");  // 0x20000201
    std::unique_ptr<CBlockTemplate> tmpl = Build(ALGO_X11);
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(tmpl->block.nVersion, 0x20000201);
}

TEST_F(BlockAssemblyTest, TemplateFailingItsCheckThrowsTheStateText)
{
    LoadFixture();
    // A transaction whose input the chain does not have, put straight into the pool.
    const CMutableTransaction orphan = mempooltest::MakeSizedTx({mempooltest::ChainOutpoint(99)}, 250);
    mempooltest::AddTx(mempool, orphan, mempooltest::EntryBuilder().Fee(5000));
    try {
        Build();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("CreateNewBlock: TestBlockValidity failed: ", 0), 0u) << what;
        EXPECT_NE(what.find("(code "), std::string::npos) << what;
    }
    // The counts of the failed template are kept.
    EXPECT_EQ(nLastTemplateTxCount, 1u);
    EXPECT_EQ(nLastTemplateSize, 1250u);
    mempool.Clear();
}
