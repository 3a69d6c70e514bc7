// gettxoutproof and verifytxoutproof on the committed regtest chain: proofs of one and of two
// transactions of a mined block, found by unspent output, by the transaction index and by block
// hash; a merged-mined block's proof; the refusals; tampered proofs; and a block that leaves the
// active chain.
#include "raw_tx_fixture.h"

#include "p2p/merkle_block.h"
#include "rpc/rawtransaction.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"
#include "validation/chain_activation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::ErrorOf;

namespace {

class TxOutProofTest : public rpctest::RawTxTest
{
protected:
    void SetUp() override
    {
        RawTxTest::SetUp();
        first = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
        second = Spend({FixtureCoinbase(2)}, {ToKey(FixtureCoinbaseValue(2) - 10000)});
        block = MakeBlock(Tip(), {first, second}, 20000);
        ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    }

    static std::string Ids(const std::vector<uint256>& ids)
    {
        std::string json = "[";
        for (const uint256& id : ids) json += (json.size() > 1 ? ",\"" : "\"") + id.GetHex() + "\"";
        return json + "]";
    }

    static std::vector<std::string> Verified(const std::string& proof)
    {
        const UniValue ids = Call(verifytxoutproof, "[" + Quoted(proof) + "]");
        std::vector<std::string> texts;
        for (size_t i = 0; i < ids.size(); i++) texts.push_back(ids[i].get_str());
        return texts;
    }

    static CMerkleBlock Read(const std::string& proof)
    {
        const std::vector<unsigned char> bytes = ParseHex(proof);
        CDataStream ss(bytes, SER_NETWORK, PROTOCOL_VERSION);
        CMerkleBlock merkleBlock;
        ss >> merkleBlock;
        EXPECT_TRUE(ss.empty());
        return merkleBlock;
    }

    CMutableTransaction first;
    CMutableTransaction second;
    CBlock block;
};

TEST_F(TxOutProofTest, ProofsOfOneAndOfTwoTransactions)
{
    const std::string one = Call(gettxoutproof, "[" + Ids({second.GetHash()}) + "]").get_str();
    EXPECT_EQ(Verified(one), std::vector<std::string>{second.GetHash().GetHex()});
    EXPECT_EQ(Read(one).header.GetHash(), block.GetHash());

    // Given in any order, returned in block order.
    const std::string two = Call(gettxoutproof, "[" + Ids({second.GetHash(), first.GetHash()}) + "]").get_str();
    EXPECT_EQ(Verified(two), (std::vector<std::string>{first.GetHash().GetHex(), second.GetHash().GetHex()}));

    // With the block named, and with no id at all.
    const std::string named =
        Call(gettxoutproof, "[" + Ids({block.vtx[0].GetHash()}) + ", " + Quoted(block.GetHash()) + "]").get_str();
    EXPECT_EQ(Verified(named), std::vector<std::string>{block.vtx[0].GetHash().GetHex()});
    const std::string none = Call(gettxoutproof, "[[], " + Quoted(block.GetHash()) + "]").get_str();
    EXPECT_TRUE(Verified(none).empty());
}

TEST_F(TxOutProofTest, FindingTheBlockWithoutItsHash)
{
    // A coinbase whose output the block spent: only the transaction index knows where it is.
    const std::vector<uint256> spent{FixtureBlocks()[1].vtx[0].GetHash()};
    EXPECT_EQ(Verified(Call(gettxoutproof, "[" + Ids(spent) + "]").get_str()), std::vector<std::string>{spent[0].GetHex()});
    fTxIndex = false;
    const rpctest::CallError withoutIndex = ErrorOf(gettxoutproof, "[" + Ids(spent) + "]");
    EXPECT_EQ(withoutIndex.code, RPC_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(withoutIndex.message, "Transaction not yet in block");
    // An unspent output still leads to its block.
    EXPECT_EQ(Verified(Call(gettxoutproof, "[" + Ids({first.GetHash()}) + "]").get_str()).size(), 1u);
    fTxIndex = true;

    const CMutableTransaction pooled = Spend({FixtureCoinbase(3)}, {ToKey(FixtureCoinbaseValue(3) - 10000)});
    Accept(pooled);
    EXPECT_EQ(ErrorOf(gettxoutproof, "[" + Ids({pooled.GetHash()}) + "]").message, "Transaction not yet in block");

    // The block is the one of the last id: the first id is not in it.
    const rpctest::CallError twoBlocks =
        ErrorOf(gettxoutproof, "[" + Ids({FixtureBlocks()[20].vtx[0].GetHash(), first.GetHash()}) + "]");
    EXPECT_EQ(twoBlocks.code, RPC_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(twoBlocks.message, "(Not all) transactions not found in specified block");
}

TEST_F(TxOutProofTest, AMergedMinedBlockCarriesItsProofOfWork)
{
    const CBlock& merged = FixtureBlocks()[50];
    ASSERT_TRUE(merged.IsAuxpow());
    const std::string proof = Call(gettxoutproof, "[" + Ids({merged.vtx[0].GetHash()}) + "]").get_str();
    const CMerkleBlock merkleBlock = Read(proof);
    ASSERT_TRUE(merkleBlock.header.IsAuxpow());
    EXPECT_EQ(merkleBlock.header.GetHash(), merged.GetHash());
    EXPECT_EQ(Verified(proof), std::vector<std::string>{merged.vtx[0].GetHash().GetHex()});
}

TEST_F(TxOutProofTest, GetTxOutProofRefusals)
{
    const std::string id = first.GetHash().GetHex();
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[\"" + id + "\"]", RPC_MISC_ERROR, "JSON value is not an array as expected"},
        {"[[1]]", RPC_MISC_ERROR, "JSON value is not a string as expected"},
        {"[[\"" + id.substr(1) + "\"]]", RPC_INVALID_PARAMETER, "Invalid txid " + id.substr(1)},
        {"[[\"" + id + "0\"]]", RPC_INVALID_PARAMETER, "Invalid txid " + id + "0"},
        {"[[\"" + std::string(63, 'a') + "g\"]]", RPC_INVALID_PARAMETER, "Invalid txid " + std::string(63, 'a') + "g"},
        {"[[\"" + id + "\",\"" + id + "\"]]", RPC_INVALID_PARAMETER, "Invalid parameter, duplicated txid: " + id},
        {"[[\"" + id + "\"], \"" + std::string(64, '0') + "\"]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        // The block hash is read leniently: text that is no hash names no block.
        {"[[\"" + id + "\"], \"nonsense\"]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {"[[\"" + id + "\"], " + Quoted(FixtureBlocks()[10].GetHash()) + "]", RPC_INVALID_ADDRESS_OR_KEY,
         "(Not all) transactions not found in specified block"},
        {"[[], 1]", RPC_MISC_ERROR, "JSON value is not a string as expected"},
    };
    for (const auto& c : cases) {
        const rpctest::CallError error = ErrorOf(gettxoutproof, c.params);
        EXPECT_EQ(error.code, c.code) << c.params;
        EXPECT_EQ(error.message, c.message) << c.params;
    }
}

TEST_F(TxOutProofTest, TamperedAndShortProofs)
{
    const std::string proof = Call(gettxoutproof, "[" + Ids({first.GetHash()}) + "]").get_str();
    CMerkleBlock merkleBlock = Read(proof);

    // The hashes of the tree follow the 80-byte header (no merged mining here), the count and
    // the vector's length: change one byte of the first of them.
    std::vector<unsigned char> bytes = ParseHex(proof);
    bytes[80 + 4 + 1] ^= 1;
    EXPECT_TRUE(Verified(HexEncode(bytes)).empty());
    // A header changed: its root no longer matches the tree.
    merkleBlock.header.hashMerkleRoot = uint256S(std::string(64, '1'));
    EXPECT_TRUE(Verified(HexOf(merkleBlock)).empty());

    // Bytes after the proof are not read.
    EXPECT_EQ(Verified(proof + "00").size(), 1u);
    const rpctest::CallError cut = ErrorOf(verifytxoutproof, "[" + Quoted(proof.substr(0, 100)) + "]");
    EXPECT_EQ(cut.code, RPC_MISC_ERROR);
    EXPECT_EQ(ErrorOf(verifytxoutproof, "[\"0g\"]").message, "proof must be hexadecimal string (not '0g')");
}

TEST_F(TxOutProofTest, AProofOfABlockThatLeftTheChain)
{
    const std::string proof = Call(gettxoutproof, "[" + Ids({first.GetHash(), second.GetHash()}) + "]").get_str();
    EXPECT_EQ(Verified(proof).size(), 2u);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(InvalidateBlock(state, Params(), LookupBlockIndex(mapBlockIndex, block.GetHash())));
    }
    const rpctest::CallError error = ErrorOf(verifytxoutproof, "[" + Quoted(proof) + "]");
    EXPECT_EQ(error.code, RPC_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(error.message, "Block not found in chain");

    // A block the node never saw is no better.
    CMerkleBlock unknown = Read(proof);
    unknown.header.nNonce ^= 1;
    EXPECT_EQ(ErrorOf(verifytxoutproof, "[" + Quoted(HexOf(unknown)) + "]").message, "Block not found in chain");
}

} // namespace
