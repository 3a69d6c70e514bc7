// The transaction JSON of the RPC and REST interfaces: its keys, numbers and scripts, where its
// block stands, and what the spent index adds.
#include "chain_rpc_fixture.h"

#include "key/key.h"
#include "rpc/tx_json.h"
#include "script/standard.h"
#include "serialize/serialize.h"
#include "textforms/base58_address.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <string>
#include <vector>

using nodetest::FixtureBlocks;

namespace {

// Hands node options on to the chain fixture, none by default, so that a derived fixture can run
// the same helpers on a node set up differently.
class TxJsonTest : public rpctest::ChainRPCTest
{
protected:
    explicit TxJsonTest(const std::vector<std::string>& options = {}) : ChainRPCTest(options) {}

    static UniValue JSONOf(const CTransaction& tx, const uint256& hashBlock = uint256())
    {
        // Held across the whole call, since finding the block and its depth reads chain state that
        // cs_main guards.
        LOCK(cs_main);
        UniValue entry(UniValue::VOBJ);
        TxToJSON(tx, hashBlock, entry);
        return entry;
    }
};

class TxJsonSpentIndexTest : public TxJsonTest
{
protected:
    TxJsonSpentIndexTest() : TxJsonTest({"-spentindex"}) {}
};

CPubKey NewPubKey()
{
    CKey key;
    // True asks for a compressed key. Keys are random, so the tests compute the addresses they
    // expect from them instead of writing them down.
    key.MakeNewKey(true);
    return key.GetPubKey();
}

} // namespace

TEST_F(TxJsonTest, ATransactionWithoutBlockShowsItsFieldsScriptsAndSize)
{
    const CPubKey pk1 = NewPubKey();
    const CPubKey pk2 = NewPubKey();
    CMutableTransaction mtx;
    // Extreme values tell signed from unsigned output: the version must stay -1, while a lock time
    // and a sequence of 0xFFFFFFFF must show as 4294967295.
    mtx.nVersion = -1;
    mtx.nLockTime = 0xFFFFFFFF;
    mtx.vin.emplace_back(COutPoint(FixtureBlocks()[3].vtx[0].GetHash(), 0), CScript() << OP_TRUE, 0xFFFFFFFF);
    mtx.vout.emplace_back(1000000, GetScriptForDestination(pk1.GetID()));
    mtx.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>{1, 2, 3});
    mtx.vout.emplace_back(5, GetScriptForMultisig(1, {pk1, pk2}));
    const CTransaction tx(mtx);

    const UniValue entry = JSONOf(tx);
    // Compares the order of the keys as well as their names; a reordering in TxToJSON fails here.
    EXPECT_EQ(entry.getKeys(), (std::vector<std::string>{"txid", "size", "version", "locktime", "vin", "vout"}));
    EXPECT_EQ(entry["txid"].get_str(), tx.GetHash().GetHex());
    EXPECT_EQ(entry["size"].get_int64(), static_cast<int64_t>(GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION)));
    EXPECT_EQ(entry["version"].get_int(), -1);
    EXPECT_EQ(entry["locktime"].get_int64(), 4294967295);

    const UniValue& in = entry["vin"][0];
    EXPECT_EQ(in.getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "sequence"}));
    // OP_TRUE is the single byte 0x51, shown in the assembly form as the number 1.
    EXPECT_EQ(in["scriptSig"]["asm"].get_str(), "1");
    EXPECT_EQ(in["scriptSig"]["hex"].get_str(), "51");
    EXPECT_EQ(in["sequence"].get_int64(), 4294967295);

    const UniValue& pay = entry["vout"][0];
    EXPECT_EQ(pay.getKeys(), (std::vector<std::string>{"value", "valueSat", "n", "scriptPubKey"}));
    // Compares the number's raw text, which keeps all eight decimals: 1000000 / 100000000 is
    // 0.01000000.
    EXPECT_EQ(pay["value"].write(), "0.01000000");
    EXPECT_EQ(pay["valueSat"].get_int64(), 1000000);
    EXPECT_EQ(pay["scriptPubKey"]["type"].get_str(), "pubkeyhash");
    EXPECT_EQ(pay["scriptPubKey"]["addresses"][0].get_str(), CFerroxAddress(pk1.GetID()).ToString());

    const UniValue& data = entry["vout"][1]["scriptPubKey"];
    // A data output pays no one, so the keys for required signatures and addresses are left out.
    EXPECT_EQ(data.getKeys(), (std::vector<std::string>{"asm", "hex", "type"}));
    EXPECT_EQ(data["type"].get_str(), "nulldata");
    // 6a is OP_RETURN, 03 the length of the push, and 010203 the three bytes.
    EXPECT_EQ(data["hex"].get_str(), "6a03010203");

    const UniValue& multisig = entry["vout"][2]["scriptPubKey"];
    // A 1-of-2 script: one signature is required, yet both addresses are listed, in the order of
    // the keys in the script.
    EXPECT_EQ(multisig["reqSigs"].get_int(), 1);
    EXPECT_EQ(multisig["type"].get_str(), "multisig");
    ASSERT_EQ(multisig["addresses"].size(), 2u);
    EXPECT_EQ(multisig["addresses"][1].get_str(), CFerroxAddress(pk2.GetID()).ToString());
    EXPECT_EQ(entry["vout"][2]["n"].get_int(), 2);
}

TEST_F(TxJsonTest, ACoinbaseInputShowsItsScriptAsHexAndItsSequence)
{
    const CTransaction& coinbase = FixtureBlocks()[17].vtx[0];
    const UniValue in = JSONOf(coinbase)["vin"][0];
    // A coinbase spends no earlier output, so there is no txid or vout to show, and the script is
    // a plain hex string instead of an object.
    EXPECT_EQ(in.getKeys(), (std::vector<std::string>{"coinbase", "sequence"}));
    EXPECT_EQ(in["coinbase"].get_str(), HexEncode(coinbase.vin[0].scriptSig));
}

TEST_F(TxJsonTest, TheBlockKeysSayWhereTheBlockStands)
{
    LoadFixture();
    // Built on block 149, so it competes with the tip at height 150. The check below makes sure
    // that it was stored without becoming the tip; otherwise the last case would test nothing.
    CBlockIndex* pindexFork = Store(MakeBlock(EntryOf(FixtureBlocks()[149].GetHash()), {}, 0, 2));
    ASSERT_NE(pindexFork, Tip());
    // The same transaction serves every case though it belongs to block 150 alone: the block keys
    // follow from the hash passed in, not from a search for the transaction.
    const CTransaction& tx = FixtureBlocks()[150].vtx[0];

    struct Case {
        const char* what;
        uint256 hashBlock;
        std::vector<std::string> blockKeys;
        int height;
        int confirmations;
    };
    // Confirmations count the block itself: 150 - 150 + 1 = 1 for the tip and 150 - 50 + 1 = 101
    // for block 50. A known block off the chain gets height -1 and 0 confirmations, although it
    // was built at height 150, and no times.
    const Case cases[] = {
        {"no block", uint256(), {}, 0, 0},
        {"unknown block", uint256S("ab"), {"blockhash"}, 0, 0},
        {"the tip", FixtureBlocks()[150].GetHash(), {"blockhash", "height", "confirmations", "time", "blocktime"}, 150, 1},
        {"deep in the chain", FixtureBlocks()[50].GetHash(), {"blockhash", "height", "confirmations", "time", "blocktime"},
         50, 101},
        {"off the active chain", pindexFork->GetBlockHash(), {"blockhash", "height", "confirmations"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UniValue entry = JSONOf(tx, c.hashBlock);
        std::vector<std::string> keys = entry.getKeys();
        // Drops the six keys from "txid" to "vout" that are there without a block, leaving only
        // what the block added.
        keys.erase(keys.begin(), keys.begin() + 6);
        EXPECT_EQ(keys, c.blockKeys);
        if (c.blockKeys.empty()) continue;
        EXPECT_EQ(entry["blockhash"].get_str(), c.hashBlock.GetHex());
        // An unknown block has just its hash, and a block off the chain stops before the times;
        // leaving early keeps the checks from reading keys that are absent.
        if (c.blockKeys.size() < 2) continue;
        EXPECT_EQ(entry["height"].get_int(), c.height);
        EXPECT_EQ(entry["confirmations"].get_int(), c.confirmations);
        if (c.blockKeys.size() < 4) continue;
        const int64_t nTime = EntryOf(c.hashBlock)->GetBlockTime();
        EXPECT_EQ(entry["time"].get_int64(), nTime);
        EXPECT_EQ(entry["blocktime"].get_int64(), nTime);
    }
}

TEST_F(TxJsonTest, KeysPutInFrontStayThere)
{
    UniValue entry(UniValue::VOBJ);
    // TxToJSON appends to the object it is given and does not clear it, so a caller can choose
    // what comes first.
    entry.pushKV("hex", "00");
    TxToJSON(FixtureBlocks()[1].vtx[0], uint256(), entry);
    EXPECT_EQ(entry.getKeys().front(), "hex");
    EXPECT_EQ(entry.getKeys()[1], "txid");
}

TEST_F(TxJsonTest, WithoutTheSpentIndexNothingIsSaidOfSpending)
{
    LoadFixture(10);
    // Pays 10000 less than the coinbase is worth; the difference is the fee.
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    Accept(spend);
    const UniValue in = JSONOf(CTransaction(spend))["vin"][0];
    EXPECT_FALSE(in.exists("value"));
    EXPECT_FALSE(in.exists("address"));
    // The pool holds a spend of this very output, yet without the index the output does not
    // mention it.
    EXPECT_FALSE(JSONOf(FixtureBlocks()[1].vtx[0])["vout"][0].exists("spentTxId"));
}

TEST_F(TxJsonSpentIndexTest, TheSpentIndexNamesWhatAnInputSpendsAndWhoSpentAnOutput)
{
    // Confirms that the option took effect, as the rest of the test depends on it.
    ASSERT_TRUE(fSpentIndex);
    LoadFixture(110);
    const CMutableTransaction inBlock = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    // The 10000 is the fee left by the spend. The block goes on top of 110, which gives the spent
    // height of 111 expected below.
    const CBlock block = MakeBlock(Tip(), {inBlock}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    // Success of ProcessNewBlock alone does not prove that the block became the tip, which the
    // index checks need.
    ASSERT_EQ(Tip()->GetBlockHash(), block.GetHash());
    const CMutableTransaction inPool = Spend({FixtureCoinbase(2)}, {ToKey(FixtureCoinbaseValue(2) - 10000)});
    Accept(inPool);

    const UniValue in = JSONOf(CTransaction(inBlock))["vin"][0];
    // The index's three keys stand between "scriptSig" and "sequence", not at the end.
    EXPECT_EQ(in.getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "value", "valueSat", "address",
                                                      "sequence"}));
    EXPECT_EQ(in["valueSat"].get_int64(), FixtureCoinbaseValue(1));
    EXPECT_EQ(in["value"].write(), "2.00000000");
    EXPECT_EQ(in["address"].get_str(), signer.key.address);

    const UniValue out = JSONOf(FixtureBlocks()[1].vtx[0])["vout"][0];
    EXPECT_EQ(out.getKeys(), (std::vector<std::string>{"value", "valueSat", "n", "scriptPubKey", "spentTxId",
                                                       "spentIndex", "spentHeight"}));
    EXPECT_EQ(out["spentTxId"].get_str(), inBlock.GetHash().GetHex());
    // The position of the input within the spending transaction, here its only one; it is not the
    // number of the output.
    EXPECT_EQ(out["spentIndex"].get_int(), 0);
    EXPECT_EQ(out["spentHeight"].get_int(), 111);

    // A spend only the pool knows of is found there, at no height yet.
    const UniValue outPool = JSONOf(FixtureBlocks()[2].vtx[0])["vout"][0];
    EXPECT_EQ(outPool["spentTxId"].get_str(), inPool.GetHash().GetHex());
    EXPECT_EQ(outPool["spentHeight"].get_int(), -1);
    // The input of a spend still in the pool gets its address too, before a block holds it.
    EXPECT_EQ(JSONOf(CTransaction(inPool))["vin"][0]["address"].get_str(), signer.key.address);

    // An output nobody spent.
    EXPECT_FALSE(JSONOf(FixtureBlocks()[3].vtx[0])["vout"][0].exists("spentTxId"));
}

TEST(TxInErrorJson, AnEntryDescribesTheInputAndTheReason)
{
    // Needs no chain or fixture: the entry is made from the input and the message alone.
    const CTxIn txin(COutPoint(uint256S("0123"), 7), CScript() << OP_1 << OP_2, 42);
    UniValue errors(UniValue::VARR);
    TxInErrorToJSON(txin, errors, "Input not found or already spent");
    ASSERT_EQ(errors.size(), 1u);
    const UniValue& e = errors[0];
    EXPECT_EQ(e.getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "sequence", "error"}));
    EXPECT_EQ(e["txid"].get_str(), uint256S("0123").GetHex());
    EXPECT_EQ(e["vout"].get_int(), 7);
    // A plain hex string here, where TxToJSON gives an object with "asm" and "hex". OP_1 and OP_2
    // are the bytes 51 and 52.
    EXPECT_EQ(e["scriptSig"].get_str(), "5152");
    EXPECT_EQ(e["sequence"].get_int(), 42);
    EXPECT_EQ(e["error"].get_str(), "Input not found or already spent");
}
