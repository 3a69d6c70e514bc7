// "submitblock" on the regtest chain, and the road of an outside miner: a block assembled from the
// template's JSON alone, its nonce found, handed back and connected.
#include "mining_rpc_fixture.h"

#include "chainfixture/nonce_search.h"
#include "primitives/merkle.h"
#include "textforms/tx_hex.h"
#include "validation/chain_activation.h"

using miningrpctest::Args;
using miningrpctest::Call;
using miningrpctest::ErrorOf;
using nodetest::FixtureBlocks;

namespace {

class SubmitBlockTest : public miningrpctest::MiningRpcTest
{
protected:
    static UniValue Submit(const CBlock& block) { return Call("submitblock", Args({Hex(block)})); }

    static CBlock WithMerkleRoot(CBlock block, const uint256& root)
    {
        block.hashMerkleRoot = root;
        return block;
    }

    // The block with a nonce that meets its bits (its merkle root left as it is).
    static CBlock WithNonce(CBlock block)
    {
        block.nNonce = 0;
        const std::optional<uint32_t> nonce =
            chainfixture::FindNonce(block, chainfixture::PowHash::SHA256D, block.nBits, 2);
        EXPECT_TRUE(nonce.has_value());
        block.nNonce = nonce.value_or(0);
        return block;
    }
};

} // namespace

TEST_F(SubmitBlockTest, AnswersByWhatBecameOfTheBlock)
{
    LoadChain();
    EXPECT_EQ(ErrorOf("submitblock", Args({"0011"})).code, -22);
    EXPECT_EQ(ErrorOf("submitblock", Args({"0011"})).message, "Block decode failed");
    EXPECT_EQ(Submit(FixtureBlocks()[150]).get_str(), "duplicate");

    // A block that extends the tip is connected; the options object is not read.
    const CBlock next = MakeBlock(Tip());
    EXPECT_TRUE(Call("submitblock", Args({Hex(next), UniValue(UniValue::VOBJ)})).isNull());
    EXPECT_EQ(Tip()->GetBlockHash(), next.GetHash());

    EXPECT_EQ(Submit(WithNonce(WithMerkleRoot(MakeBlock(Tip()), uint256S("01")))).get_str(), "bad-txnmrklroot");

    // A side branch with less work than the tip: stored, never checked in full.
    const CBlock side = MakeBlock(EntryOf(FixtureBlocks()[149].GetHash()), {}, 0, 2);
    EXPECT_EQ(Submit(side).get_str(), "inconclusive");
    EXPECT_EQ(Tip()->GetBlockHash(), next.GetHash());

    CValidationState state;
    ASSERT_TRUE(InvalidateBlock(state, Params(), EntryOf(next.GetHash())));
    EXPECT_EQ(Submit(next).get_str(), "duplicate-invalid");
}

TEST_F(SubmitBlockTest, BlockKnownByItsHeaderIsADuplicate)
{
    LoadChain();
    const CBlock next = MakeBlock(Tip());
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptBlockHeader(next, state, Params()));
    }
    const std::string answer = Submit(next).get_str();
    EXPECT_TRUE(answer == "duplicate" || answer == "duplicate-inconclusive") << answer;
    EXPECT_EQ(Tip()->GetBlockHash(), next.GetHash());
}

TEST_F(SubmitBlockTest, BlockAssembledFromTheTemplateIsConnected)
{
    LoadChain();
    const CMutableTransaction spend = AcceptSpend({FixtureCoinbase(4)}, {ToKey(FixtureCoinbaseValue(4) - 20000)});
    const UniValue tmpl = Call("getblocktemplate");

    // What outside mining software does with the template.
    CBlock block;
    block.nVersion = tmpl["version"].get_int();
    block.hashPrevBlock = uint256S(tmpl["previousblockhash"].get_str());
    block.nTime = static_cast<uint32_t>(tmpl["curtime"].get_int64());
    block.nBits = static_cast<uint32_t>(std::stoul(tmpl["bits"].get_str(), nullptr, 16));
    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint(), CScript() << tmpl["height"].get_int64() << CScriptNum(7));
    coinbase.vout.emplace_back(tmpl["coinbasevalue"].get_int64(), signer.key.script);
    block.vtx.emplace_back(coinbase);
    const UniValue& txs = tmpl["transactions"];
    for (size_t i = 0; i < txs.size(); i++) {
        CTransaction tx;
        ASSERT_TRUE(DecodeHexTx(tx, txs[i]["data"].get_str()));
        block.vtx.emplace_back(tx);
    }
    block = WithNonce(WithMerkleRoot(block, BlockMerkleRoot(block)));

    EXPECT_TRUE(Call("submitblock", Args({Hex(block)})).isNull());
    EXPECT_EQ(Tip()->GetBlockHash(), block.GetHash());
    EXPECT_EQ(Tip()->nHeight, 151);
    EXPECT_FALSE(mempool.HasTransaction(spend.GetHash()));
}
