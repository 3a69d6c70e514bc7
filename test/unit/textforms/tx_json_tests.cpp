/*
 * Checks the JSON written for output scripts and whole transactions, mostly against exact text,
 * member order and number format included. The fixture selects the main network, since address
 * texts depend on it, and derives keys from small numbers so that ids and addresses are constant.
 * Single scripts go through ScriptPubKeyToUniv and whole transactions through TxToUniv, with the
 * expected txid and hex taken from the transaction itself.
 */
#include "textforms/tx_json.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "script/standard.h"
#include "textforms/script_text.h"
#include "textforms/tx_hex.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <univalue.h>
#include <vector>

namespace {

// The address texts below are of the main network.
class TxJson : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams("main"); }

    static std::string KeyHex(unsigned char n)
    {
        const CPubKey key = KeyOf(n);
        return HexEncode(key.begin(), key.end());
    }

    // The secret is a 32-byte big-endian number equal to n, so n must not be 0, which is no valid
    // key. The true passed to Set asks for the compressed form, 33 bytes long.
    static CPubKey KeyOf(unsigned char n)
    {
        std::vector<unsigned char> secret(32, 0);
        secret[31] = n;
        CKey key;
        key.Set(secret.begin(), secret.end(), true);
        return key.GetPubKey();
    }

    // write() without arguments gives compact text in the order the members were added, which is
    // why whole strings can be compared.
    static std::string ScriptJson(const CScript& script, bool fIncludeHex)
    {
        UniValue o(UniValue::VOBJ);
        ScriptPubKeyToUniv(script, o, fIncludeHex);
        return o.write();
    }

    // The default null hash stands for a transaction with no known block, and no blockhash member
    // is written for it.
    static std::string TxJsonText(const CMutableTransaction& mtx, const uint256& hashBlock = uint256())
    {
        UniValue o(UniValue::VOBJ);
        TxToUniv(CTransaction(mtx), hashBlock, o);
        return o.write();
    }
};

// Key 1's id 751e76e8199196d454941c45d1b3a323f1433bd6, key 2's 06afd46bcdfd22ef94ac122aa11f241244a37ecc.
const char* const kAddr1 = "DFpN6QqFfUm3gKNaxN6tNcab1FArL9cZLE";
const char* const kAddr2 = "D5kTEGxmas71USKAcAaJptKjq8NJc6EK8C";

TEST_F(TxJson, OutputScriptsByTemplate)
{
    const CScript p2pkh = GetScriptForDestination(KeyOf(1).GetID());
    EXPECT_EQ(ScriptJson(p2pkh, true),
              "{\"asm\":\"OP_DUP OP_HASH160 751e76e8199196d454941c45d1b3a323f1433bd6 OP_EQUALVERIFY OP_CHECKSIG\","
              "\"hex\":\"76a914751e76e8199196d454941c45d1b3a323f1433bd688ac\",\"reqSigs\":1,\"type\":\"pubkeyhash\","
              "\"addresses\":[\"" + std::string(kAddr1) + "\"]}");


    const CScript scriptHash = GetScriptForDestination(CScriptID(uint160(std::vector<unsigned char>(20, 0xab))));
    EXPECT_EQ(ScriptJson(scriptHash, false),
              "{\"asm\":\"OP_HASH160 abababababababababababababababababababab OP_EQUAL\",\"reqSigs\":1,"
              "\"type\":\"scripthash\",\"addresses\":[\"3HLj8ECNk9A7Mbk8LegGS4i5EDNxfdCDn4\"]}");

    // A bare key pays to its key id.
    const std::string key1 = KeyHex(1);
    EXPECT_EQ(ScriptJson(GetScriptForRawPubKey(KeyOf(1)), false),
              "{\"asm\":\"" + key1 + " OP_CHECKSIG\",\"reqSigs\":1,\"type\":\"pubkey\",\"addresses\":[\"" +
                  kAddr1 + "\"]}");

    // reqSigs is the 1 of this 1-of-2 script, not its key count, and both addresses follow in key
    // order.
    const CScript multisig = GetScriptForMultisig(1, {KeyOf(1), KeyOf(2)});
    const std::string key2 = KeyHex(2);
    EXPECT_EQ(ScriptJson(multisig, false),
              "{\"asm\":\"1 " + key1 + " " + key2 + " 2 OP_CHECKMULTISIG\",\"reqSigs\":1,\"type\":\"multisig\","
              "\"addresses\":[\"" + kAddr1 + "\",\"" + kAddr2 + "\"]}");
}

TEST_F(TxJson, OutputScriptsWithoutDestinationsShowTheTypeAlone)
{
    // A four-byte push is shown as a script number: de ad be ef is little-endian 0xefbeadde, whose
    // top bit is the sign, and the remaining 0x6fbeadde is 1874767326.
    EXPECT_EQ(ScriptJson(ParseScript("RETURN 0x04 0xdeadbeef"), true),
              "{\"asm\":\"OP_RETURN -1874767326\",\"hex\":\"6a04deadbeef\",\"type\":\"nulldata\"}");
    EXPECT_EQ(ScriptJson(CScript(), true), "{\"asm\":\"\",\"hex\":\"\",\"type\":\"nonstandard\"}");
    // 0x4c needs a length byte that is not there, so the asm ends in [error] instead of a value.
    EXPECT_EQ(ScriptJson(ParseScript("DUP 0x4c"), false), "{\"asm\":\"OP_DUP [error]\",\"type\":\"nonstandard\"}");
}

TEST_F(TxJson, TransactionMembersInOrder)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.nLockTime = 0;
    const uint256 prev = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // A signature (minimal strict DER with SIGHASH_ALL) and a key: decoded in the input's asm.
    const CScript scriptSig = ParseScript("0x09 0x300602010102010101 0x21 0x" + KeyHex(2));
    // A null first outpoint does not make a coinbase when another input follows.
    mtx.vin.emplace_back(COutPoint(), CScript());
    mtx.vin.emplace_back(prev, 7, scriptSig, 0xfffffffe);
    // Amounts keep at least two decimals and lose further trailing zeros: 0 gives 0.00, 100000000
    // gives 1.00 and 12345 gives 0.00012345.
    mtx.vout.emplace_back(0, GetScriptForDestination(KeyOf(1).GetID()));
    mtx.vout.emplace_back(100000000, CScript() << OP_RETURN);
    mtx.vout.emplace_back(12345, CScript());
    const CTransaction tx(mtx);

    const std::string key2 = KeyHex(2);
    const std::string expectedNoBlock =
        "{\"txid\":\"" + tx.GetHash().GetHex() + "\",\"version\":1,\"locktime\":0,\"vin\":["
        "{\"txid\":\"" + std::string(64, '0') + "\",\"vout\":4294967295,\"scriptSig\":{\"asm\":\"\",\"hex\":\"\"},"
        "\"sequence\":4294967295},"
        "{\"txid\":\"" + prev.GetHex() + "\",\"vout\":7,\"scriptSig\":{\"asm\":\"3006020101020101[ALL] " + key2 +
        "\",\"hex\":\"" + HexEncode(scriptSig.begin(), scriptSig.end()) + "\"},\"sequence\":4294967294}],"
        "\"vout\":["
        "{\"value\":0.00,\"n\":0,\"scriptPubKey\":{\"asm\":\"OP_DUP OP_HASH160 751e76e8199196d454941c45d1b3a323f1433bd6 "
        "OP_EQUALVERIFY OP_CHECKSIG\",\"hex\":\"76a914751e76e8199196d454941c45d1b3a323f1433bd688ac\",\"reqSigs\":1,"
        "\"type\":\"pubkeyhash\",\"addresses\":[\"" + std::string(kAddr1) + "\"]}},"
        "{\"value\":1.00,\"n\":1,\"scriptPubKey\":{\"asm\":\"OP_RETURN\",\"hex\":\"6a\",\"type\":\"nulldata\"}},"
        "{\"value\":0.00012345,\"n\":2,\"scriptPubKey\":{\"asm\":\"\",\"hex\":\"\",\"type\":\"nonstandard\"}}],"
        "\"hex\":\"" + EncodeHexTx(tx) + "\"}";
    EXPECT_EQ(TxJsonText(mtx), expectedNoBlock);

    // A known block hash goes just before the hex.
    const uint256 block = uint256S("0badc0de");
    const std::string withBlock = TxJsonText(mtx, block);
    const std::string hexMember = ",\"hex\":\"" + EncodeHexTx(tx) + "\"}";
    // The closing hex member is cut off the text without a block, then put back behind the new
    // blockhash member.
    EXPECT_EQ(withBlock, expectedNoBlock.substr(0, expectedNoBlock.size() - hexMember.size()) + ",\"blockhash\":\"" +
                             block.GetHex() + "\"" + hexMember);
}

TEST_F(TxJson, CoinbaseInputShowsItsScriptAndSequenceOnly)
{
    CMutableTransaction mtx;
    // A default input has a null outpoint and the highest sequence, so alone it makes the
    // transaction a coinbase.
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = ParseScript("0x03 0x0a0b0c");
    mtx.vout.emplace_back(-50000000, CScript());
    mtx.nVersion = -2; // the field is shown signed
    mtx.nLockTime = 0xffffffff;
    UniValue o(UniValue::VOBJ);
    TxToUniv(CTransaction(mtx), uint256(), o);
    EXPECT_EQ(o["version"].write(), "-2");
    EXPECT_EQ(o["locktime"].write(), "4294967295");
    EXPECT_EQ(o["vin"].write(), "[{\"coinbase\":\"030a0b0c\",\"sequence\":4294967295}]");
    EXPECT_EQ(o["vout"][0]["value"].write(), "-0.50");
}

} // namespace
