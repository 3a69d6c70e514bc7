// The raw-transaction commands on the committed regtest chain: getrawtransaction from the pool,
// the transaction index and the unspent outputs; createrawtransaction and its parameter errors;
// decoderawtransaction and decodescript; sendrawtransaction with its refusals, the resend of a
// pool transaction, the SwiftLock refusal and the missing network.
#include "raw_tx_fixture.h"

#include "chain/chain_settings.h"
#include "crypto/hash.h"
#include "primitives/script_ids.h"
#include "rpc/command_table.h"
#include "rpc/rawtransaction.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::ErrorOf;

namespace {

// Adds one helper to the shared fixture. Tests that need several transactions take each from a
// different block, so that their inputs do not conflict in the pool.
class RawTransactionTest : public rpctest::RawTxTest
{
protected:
    // A spend of the coinbase of fixture block h to the fixture key, paying nFee.
    CMutableTransaction SpendCoinbase(int h, CAmount nFee = 10000) const
    {
        // The fee is simply what the output leaves over, so a test sets it through nFee: 10000
        // passes the fee limit, half the coinbase value does not.
        return Spend({FixtureCoinbase(h)}, {ToKey(FixtureCoinbaseValue(h) - nFee)});
    }
};

// The sequence numbers of a decoded transaction's inputs.
std::vector<uint32_t> SequencesOf(const CTransaction& tx)
{
    // In input order, so a test can compare the whole list at once and a sequence missing or
    // misplaced shows up.
    std::vector<uint32_t> sequences;
    for (const CTxIn& txin : tx.vin) sequences.push_back(txin.nSequence);
    return sequences;
}

TEST_F(RawTransactionTest, GetRawTransactionFromThePoolAndFromBlocks)
{
    const CMutableTransaction pooled = SpendCoinbase(1);
    Accept(pooled);
    const std::string id = Quoted(pooled.GetHash().GetHex());

    // Without the second argument, or with 0, the answer is the bare hex string and not an object.
    EXPECT_EQ(Call(getrawtransaction, "[" + id + "]").get_str(), TxHex(pooled));
    EXPECT_EQ(Call(getrawtransaction, "[" + id + ", 0]").get_str(), TxHex(pooled));
    // The flag is a number, and 7 shows that values other than 1 ask for the object too.
    const UniValue verbose = Call(getrawtransaction, "[" + id + ", 7]");
    // A pooled transaction has no block yet, so block hash, height and confirmations are missing
    // from the keys.
    EXPECT_EQ(verbose.getKeys(), (std::vector<std::string>{"hex", "txid", "size", "version", "locktime", "vin", "vout"}));
    EXPECT_EQ(verbose["hex"].get_str(), TxHex(pooled));
    EXPECT_EQ(verbose["txid"].get_str(), pooled.GetHash().GetHex());

    // Mined: the transaction index knows its block.
    const CBlock block = MakeBlock(Tip(), {pooled}, 10000);
    // Connecting the block takes the transaction out of the pool, so the lookups below have to
    // find it in the chain.
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    const UniValue mined = Call(getrawtransaction, "[" + id + ", 1]");
    EXPECT_EQ(mined["blockhash"].get_str(), block.GetHash().GetHex());
    // The new block is the tip, and the tip counts as one confirmation. The committed chain ends
    // at 150, which puts this block at 151.
    EXPECT_EQ(mined["confirmations"].get_int(), 1);
    EXPECT_EQ(mined["height"].get_int(), 151);
    EXPECT_EQ(mined["blocktime"].get_int64(), block.nTime);

    // Without the index only a transaction with an unspent output is found, through its block.
    fTxIndex = false;
    // The output created by the pooled transaction is still unspent, and its coin leads to the
    // block that holds it.
    EXPECT_EQ(Call(getrawtransaction, "[" + id + ", 1]")["blockhash"].get_str(), block.GetHash().GetHex());
    // This coinbase was spent by the transaction just mined. It has no unspent output left, so
    // with the index off there is no way to reach it.
    const std::string spentCoinbase = Quoted(FixtureBlocks()[1].vtx[0].GetHash().GetHex());
    EXPECT_EQ(ErrorOf(getrawtransaction, "[" + spentCoinbase + "]").code, RPC_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(ErrorOf(getrawtransaction, "[" + spentCoinbase + "]").message, "No information available about transaction");
    // The flag is global, so it is put back. The repeated query also proves that the index, and
    // nothing else, makes the difference for a spent transaction.
    fTxIndex = true;
    EXPECT_EQ(Call(getrawtransaction, "[" + spentCoinbase + "]").get_str(),
              EncodeHexTx(FixtureBlocks()[1].vtx[0]));
}

TEST_F(RawTransactionTest, GetRawTransactionRefusals)
{
    // A real transaction id, so the cases using it can fail only on the second argument.
    const std::string coinbase = Quoted(FixtureBlocks()[5].vtx[0].GetHash().GetHex());
    // The verbose flag must be a JSON integer: neither true nor the string "1" is converted. The
    // last case is a well-formed id that nothing has, which gets past the hex check and fails in
    // the lookup.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[" + coinbase + ", true]", RPC_MISC_ERROR, "JSON value is not an integer as expected"},
        {"[" + coinbase + ", \"1\"]", RPC_MISC_ERROR, "JSON value is not an integer as expected"},
        {"[\"zz\"]", RPC_INVALID_PARAMETER, "parameter 1 must be hexadecimal string (not 'zz')"},
        {"[" + Quoted(std::string(64, 'a')) + "]", RPC_INVALID_ADDRESS_OR_KEY, "No information available about transaction"},
    };
    for (const auto& c : cases) {
        const rpctest::CallError error = ErrorOf(getrawtransaction, c.params);
        EXPECT_EQ(error.code, c.code) << c.params;
        EXPECT_EQ(error.message, c.message) << c.params;
    }
    // Searching backwards from position 0 can match only at the start, so this tests that the help
    // begins with the usage line without pinning the rest.
    EXPECT_EQ(ErrorOf(getrawtransaction, "[]").message.rfind("getrawtransaction \"txid\" ( verbose )\n", 0), 0u);
}

TEST_F(RawTransactionTest, CreateRawTransactionBuildsInputsAndOutputsInOrder)
{
    // The smallest possible result, ten bytes: version 1 as 01000000, a zero count of inputs, a
    // zero count of outputs, and a lock time of four zero bytes.
    EXPECT_EQ(Call(createrawtransaction, "[[], {}]").get_str(), "01000000000000000000");

    const std::string txid(64, 'c');
    // Both inputs spend the same transaction, with output 2 named before output 0, so sorting the
    // inputs would be noticed.
    const std::string inputs = "[{\"txid\":\"" + txid + "\",\"vout\":2},{\"txid\":\"" + txid + "\",\"vout\":0}]";
    const std::string address = CFerroxAddress(signer.key.pubkey.GetID()).ToString();
    // The "data" key appears twice, on either side of the address. Both must become outputs and
    // keep their places, which fails if the object is read into a map. The amount is given as a
    // string, which is accepted like a number.
    const std::string outputs = "{\"data\":\"00010203\",\"" + address + "\":\"0.5\",\"data\":\"ff\"}";

    const CTransaction noLock = Decode(Call(createrawtransaction, "[" + inputs + ", " + outputs + "]").get_str());
    EXPECT_EQ(noLock.nVersion, 1);
    EXPECT_EQ(noLock.nLockTime, 0u);
    // With no lock time the inputs are final, at the maximum sequence 0xffffffff.
    EXPECT_EQ(SequencesOf(noLock), (std::vector<uint32_t>{4294967295u, 4294967295u}));
    // Fatal because the checks below index into the list.
    ASSERT_EQ(noLock.vin.size(), 2u);
    EXPECT_EQ(noLock.vin[0].prevout, COutPoint(uint256S(txid), 2));
    EXPECT_TRUE(noLock.vin[0].scriptSig.empty());
    ASSERT_EQ(noLock.vout.size(), 3u);
    EXPECT_EQ(noLock.vout[0].nValue, 0);
    // Here 6a is OP_RETURN, 04 the length of the push, and 00010203 the four data bytes. The
    // second data output follows the same pattern with one byte: 6a, 01, ff.
    EXPECT_EQ(HexEncode(noLock.vout[0].scriptPubKey), "6a0400010203");
    // 0.5 coins at 100000000 units each are 50000000.
    EXPECT_EQ(noLock.vout[1].nValue, 50000000);
    EXPECT_EQ(noLock.vout[1].scriptPubKey, signer.key.script);
    EXPECT_EQ(HexEncode(noLock.vout[2].scriptPubKey), "6a01ff");

    // A lock time is ignored when each input has the maximum sequence, so a nonzero one must lower
    // them to 4294967294. Zero and null need no lock and keep 4294967295. The last row is the
    // largest lock time that 32 bits hold.
    for (const auto& [locktime, sequence] : {std::pair<std::string, uint32_t>{"0", 4294967295u},
                                             {"null", 4294967295u},
                                             {"1", 4294967294u},
                                             {"4294967295", 4294967294u}}) {
        const CTransaction tx = Decode(Call(createrawtransaction, "[" + inputs + ", {}, " + locktime + "]").get_str());
        EXPECT_EQ(SequencesOf(tx), (std::vector<uint32_t>{sequence, sequence})) << locktime;
        // Null is not a number to compare with, and it leaves the lock time at 0.
        EXPECT_EQ(std::to_string(tx.nLockTime), locktime == "null" ? "0" : locktime);
    }
}

TEST_F(RawTransactionTest, CreateRawTransactionRefusals)
{
    const std::string address = CFerroxAddress(signer.key.pubkey.GetID()).ToString();
    // A well-formed input, so the cases that use it are refused because of their outputs.
    const std::string input = "[{\"txid\":\"" + std::string(64, 'c') + "\",\"vout\":0}]";
    // Valid base58 with a prefix this network does not use.
    CFerroxAddress otherPrefix;
    const CKeyID keyID = signer.key.pubkey.GetID();
    // The payload is the hash of the fixture key itself. The prefix byte is thus all that sets
    // this text apart from an address the command takes.
    otherPrefix.SetData({111}, keyID.begin(), keyID.size());
    const std::string foreignAddress = otherPrefix.ToString();
    // The numbers sit just outside their ranges: a lock time of -1 or 4294967296 misses 0 to
    // 2^32-1 by one, and 0.123456789 has nine decimals where eight are the limit. A "vout" given
    // as a string is reported like a missing one. Naming an address twice is refused even with
    // different amounts, unlike the repeated "data" key.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[{}, {}]", RPC_TYPE_ERROR, "Expected type array, got object"},
        {"[[], []]", RPC_TYPE_ERROR, "Expected type object, got array"},
        {"[[], {}, \"1\"]", RPC_TYPE_ERROR, "Expected type number, got string"},
        {"[null, {}]", RPC_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null"},
        {"[[], null]", RPC_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null"},
        {"[[], {}, -1]", RPC_INVALID_PARAMETER, "Invalid parameter, locktime out of range"},
        {"[[], {}, 4294967296]", RPC_INVALID_PARAMETER, "Invalid parameter, locktime out of range"},
        {"[[1], {}]", RPC_MISC_ERROR, "JSON value is not an object as expected"},
        {"[[{\"txid\":\"zz\",\"vout\":0}], {}]", RPC_INVALID_PARAMETER, "txid must be hexadecimal string (not 'zz')"},
        {"[[{\"txid\":\"" + std::string(64, 'c') + "\"}], {}]", RPC_INVALID_PARAMETER,
         "Invalid parameter, missing vout key"},
        {"[[{\"txid\":\"" + std::string(64, 'c') + "\",\"vout\":\"0\"}], {}]", RPC_INVALID_PARAMETER,
         "Invalid parameter, missing vout key"},
        {"[[{\"txid\":\"" + std::string(64, 'c') + "\",\"vout\":-1}], {}]", RPC_INVALID_PARAMETER,
         "Invalid parameter, vout must be positive"},
        {"[[{\"txid\":\"" + std::string(64, 'c') + "\",\"vout\":4294967296}], {}]", RPC_MISC_ERROR,
         "JSON integer out of range"},
        {"[" + input + ", {\"data\":\"0g\"}]", RPC_INVALID_PARAMETER, "Data must be hexadecimal string (not '0g')"},
        {"[" + input + ", {\"nonsense\":1}]", RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address: nonsense"},
        {"[" + input + ", {\"" + foreignAddress + "\":1}]", RPC_INVALID_ADDRESS_OR_KEY,
         "Invalid Zorvane address: " + foreignAddress},
        {"[" + input + ", {\"" + address + "\":1,\"" + address + "\":2}]", RPC_INVALID_PARAMETER,
         "Invalid parameter, duplicated address: " + address},
        {"[" + input + ", {\"" + address + "\":true}]", RPC_TYPE_ERROR, "Amount is not a number or string"},
        {"[" + input + ", {\"" + address + "\":\"0.123456789\"}]", RPC_TYPE_ERROR, "Invalid amount"},
        {"[" + input + ", {\"" + address + "\":-1}]", RPC_TYPE_ERROR, "Amount out of range"},
    };
    // The parameters are printed with a failure, since a case has no name of its own.
    for (const auto& c : cases) {
        const rpctest::CallError error = ErrorOf(createrawtransaction, c.params);
        EXPECT_EQ(error.code, c.code) << c.params;
        EXPECT_EQ(error.message, c.message) << c.params;
    }
}

TEST_F(RawTransactionTest, DecodeRawTransaction)
{
    const CMutableTransaction tx = SpendCoinbase(3);
    const UniValue decoded = Call(decoderawtransaction, "[" + Quoted(TxHex(tx)) + "]");
    // The same fields that getrawtransaction gives, but without "hex", which the caller already
    // has.
    EXPECT_EQ(decoded.getKeys(), (std::vector<std::string>{"txid", "size", "version", "locktime", "vin", "vout"}));
    EXPECT_EQ(decoded["txid"].get_str(), tx.GetHash().GetHex());
    // Bytes after the transaction are no fault.
    EXPECT_EQ(Call(decoderawtransaction, "[" + Quoted(TxHex(tx) + "00") + "]")["txid"].get_str(),
              tx.GetHash().GetHex());

    // Empty text, an odd digit count, a transaction cut off inside its version and text that is
    // not hex share one answer. This command does not name the bad parameter as the hex checks of
    // the others do.
    for (const char* params : {"[\"\"]", "[\"0\"]", "[\"0100\"]", "[\"zz\"]"}) {
        EXPECT_EQ(ErrorOf(decoderawtransaction, params).code, RPC_DESERIALIZATION_ERROR) << params;
        EXPECT_EQ(ErrorOf(decoderawtransaction, params).message, "TX decode failed") << params;
    }
    // The type of the argument is checked before decoding, so a number gets a different error.
    EXPECT_EQ(ErrorOf(decoderawtransaction, "[1]").message, "Expected type string, got number");
}

TEST_F(RawTransactionTest, DecodeScript)
{
    const UniValue empty = Call(decodescript, "[\"\"]");
    EXPECT_EQ(empty.getKeys(), (std::vector<std::string>{"asm", "type", "p2sh"}));
    EXPECT_EQ(empty["asm"].get_str(), "");
    EXPECT_EQ(empty["type"].get_str(), "nonstandard");
    // The empty script's hash names its script-hash address.
    const uint160 emptyHash(ParseHex("b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"));
    const std::vector<unsigned char> noBytes;
    EXPECT_EQ(Hash160(noBytes.begin(), noBytes.end()), emptyHash);
    EXPECT_EQ(empty["p2sh"].get_str(), CFerroxAddress(CScriptID(emptyHash)).ToString());

    const std::string p2pkh = HexEncode(signer.key.script);
    const UniValue keyHash = Call(decodescript, "[" + Quoted(p2pkh) + "]");
    // A recognised script adds "reqSigs" and "addresses" to the three keys a nonstandard one gets.
    EXPECT_EQ(keyHash.getKeys(), (std::vector<std::string>{"asm", "reqSigs", "type", "addresses", "p2sh"}));
    EXPECT_EQ(keyHash["addresses"][0].get_str(), signer.key.address);
    // The address is made from the hash of the script passed in, so it is the one to pay when that
    // script is to serve as a redeem script.
    EXPECT_EQ(keyHash["p2sh"].get_str(), CFerroxAddress(CScriptID(signer.key.script)).ToString());

    // Wraps the key-hash script behind its hash to get a script-hash output script.
    const std::string p2sh = HexEncode(GetScriptForDestination(CScriptID(signer.key.script)));
    const UniValue scriptHash = Call(decodescript, "[" + Quoted(p2sh) + "]");
    EXPECT_EQ(scriptHash["type"].get_str(), "scripthash");
    // The script is already of the script-hash kind, and no further address is offered for hashing
    // it again.
    EXPECT_FALSE(scriptHash.exists("p2sh"));

    // Taken as it is: an unfinished push is decoded, not refused.
    EXPECT_EQ(Call(decodescript, "[\"4c\"]")["type"].get_str(), "nonstandard");
    // Bad digits are caught by the hex check before the script is looked at, and a value that is
    // not a string is caught before that.
    EXPECT_EQ(ErrorOf(decodescript, "[\"0g\"]").message, "argument must be hexadecimal string (not '0g')");
    EXPECT_EQ(ErrorOf(decodescript, "[[]]").message, "Expected type string, got array");
}

TEST_F(RawTransactionTest, SendRawTransactionAcceptsRelaysAndResends)
{
    // Installed first, because a send without a connection manager ends in an error. What the
    // command announces shows up in this peer's outbox.
    CNode* peer = InstallConnman();
    const CMutableTransaction tx = SpendCoinbase(4);
    const std::string hex = Quoted(TxHex(tx));

    // Both flags are left out here, so this also covers their defaults.
    EXPECT_EQ(Call(sendrawtransaction, "[" + hex + "]").get_str(), tx.GetHash().GetHex());
    EXPECT_TRUE(InPool(tx.GetHash()));
    // Taking the announcement empties the queue, so the next check can succeed only if the second
    // send queues a new one.
    EXPECT_TRUE(TakeAnnouncement(peer, tx.GetHash()));

    // Sent again while pooled: the same answer and another announcement.
    EXPECT_EQ(Call(sendrawtransaction, "[" + hex + ", false, false]").get_str(), tx.GetHash().GetHex());
    EXPECT_TRUE(TakeAnnouncement(peer, tx.GetHash()));

    // Mined, its output is unspent in the chain.
    const CBlock block = MakeBlock(Tip(), {tx}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    // Checked before the resend, so that the refusal below comes from the chain and not from a
    // pool entry.
    EXPECT_FALSE(InPool(tx.GetHash()));
    const rpctest::CallError inChain = ErrorOf(sendrawtransaction, "[" + hex + "]");
    EXPECT_EQ(inChain.code, RPC_VERIFY_ALREADY_IN_CHAIN);
    EXPECT_EQ(inChain.message, "transaction already in block chain");
    // A refused send must not be announced.
    EXPECT_FALSE(TakeAnnouncement(peer, tx.GetHash()));
}

TEST_F(RawTransactionTest, SendRawTransactionRefusals)
{
    CNode* peer = InstallConnman();
    // Half of the coinbase value goes to the fee, far above the limit that applies unless the
    // caller allows high fees.
    const CMutableTransaction absurd = SpendCoinbase(5, FixtureCoinbaseValue(5) / 2);
    CMutableTransaction missing = SpendCoinbase(6);
    // Pointing the signed input at an unknown coin breaks its signature as well, but the coin is
    // looked up first, so the answer is "Missing inputs".
    missing.vin[0].prevout = COutPoint(uint256S(std::string(64, 'e')), 0);
    CMutableTransaction badSignature = SpendCoinbase(7);
    // The signature covers the outputs, so changing one after signing invalidates it. Lowering the
    // value by 1 only raises the fee by 1, which leaves the script check as the reason for the
    // refusal.
    badSignature.vout[0].nValue -= 1;
    // Its output is unspent in the chain, which is how the command recognises a transaction that
    // is already mined.
    const std::string coinbase = Quoted(EncodeHexTx(FixtureBlocks()[9].vtx[0]));

    // Both flags must be real JSON booleans: 1, "true" and even null are refused. Those cases
    // carry the transaction with the excessive fee and still end in a type error, so the types are
    // checked before the pool sees anything.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[" + Quoted(TxHex(absurd)) + "]", RPC_VERIFY_REJECTED, "256: absurdly-high-fee"},
        {"[" + Quoted(TxHex(missing)) + "]", RPC_VERIFY_ERROR, "Missing inputs"},
        {"[" + coinbase + "]", RPC_VERIFY_ALREADY_IN_CHAIN, "transaction already in block chain"},
        {"[\"\"]", RPC_DESERIALIZATION_ERROR, "TX decode failed"},
        {"[\"0g\"]", RPC_DESERIALIZATION_ERROR, "TX decode failed"},
        {"[1]", RPC_TYPE_ERROR, "Expected type string, got number"},
        {"[" + Quoted(TxHex(absurd)) + ", 1]", RPC_TYPE_ERROR, "Expected type bool, got number"},
        {"[" + Quoted(TxHex(absurd)) + ", \"true\"]", RPC_TYPE_ERROR, "Expected type bool, got string"},
        {"[" + Quoted(TxHex(absurd)) + ", null]", RPC_TYPE_ERROR, "Expected type bool, got null"},
        {"[" + Quoted(TxHex(absurd)) + ", []]", RPC_TYPE_ERROR, "Expected type bool, got array"},
        {"[" + Quoted(TxHex(absurd)) + ", false, {}]", RPC_TYPE_ERROR, "Expected type bool, got object"},
    };
    for (const auto& c : cases) {
        const rpctest::CallError error = ErrorOf(sendrawtransaction, c.params);
        EXPECT_EQ(error.code, c.code) << c.params;
        EXPECT_EQ(error.message, c.message) << c.params;
    }
    const rpctest::CallError invalid = ErrorOf(sendrawtransaction, "[" + Quoted(TxHex(badSignature)) + "]");
    EXPECT_EQ(invalid.code, RPC_VERIFY_REJECTED);
    // Only the start is compared, since the text goes on with the script error.
    EXPECT_EQ(invalid.message.rfind("16: mandatory-script-verify-flag-failed", 0), 0u) << invalid.message;
    // None of the refused transactions may leave a trace in the pool. This comes before the
    // accepted send further down, which does add one.
    EXPECT_EQ(mempool.Size(), 0u);
    EXPECT_FALSE(TakeAnnouncement(peer, absurd.GetHash()));

    // High fees allowed.
    EXPECT_EQ(Call(sendrawtransaction, "[" + Quoted(TxHex(absurd)) + ", true]").get_str(), absurd.GetHash().GetHex());
    // The transaction refused above now gets in, so the fee limit was the only thing against it.
    EXPECT_TRUE(InPool(absurd.GetHash()));
}

// Takes every lock request as a candidate, and counts them.
class AcceptingSwiftLock : public CSwiftLockHooks
{
public:
    bool ProcessTxLockRequest(const CTransaction& request, CConnman&) override
    {
        // Recorded before anything else happens to the transaction, so the list also holds
        // requests the pool turns down later.
        requests.push_back(request.GetHash());
        return true;
    }
    // In call order and with repeats kept, so the tests can tell how often the command asked.
    std::vector<uint256> requests;
};

TEST_F(RawTransactionTest, SendRawTransactionWithSwiftLock)
{
    CNode* peer = InstallConnman();
    const CMutableTransaction tx = SpendCoinbase(8);
    // The fee limit stays on and the lock request is switched on.
    const std::string params = "[" + Quoted(TxHex(tx)) + ", false, true]";

    // Without the masternode layer no request becomes a lock candidate: nothing reaches the pool.
    const rpctest::CallError refused = ErrorOf(sendrawtransaction, params);
    // The code differs from a refusal by the pool, which answers RPC_VERIFY_REJECTED.
    EXPECT_EQ(refused.code, RPC_VERIFY_ERROR);
    EXPECT_EQ(refused.message, "Not a valid SwiftLock transaction, see debug.log for more info");
    EXPECT_FALSE(InPool(tx.GetHash()));
    EXPECT_FALSE(TakeAnnouncement(peer, tx.GetHash()));

    // The test keeps its own shared pointer, so it can still read the recorded requests after
    // handing the object over. TearDown uninstalls the hooks.
    auto hooks = std::make_shared<AcceptingSwiftLock>();
    SetSwiftLockHooks(hooks);
    EXPECT_EQ(Call(sendrawtransaction, params).get_str(), tx.GetHash().GetHex());
    // Exactly one entry: the command asks the hook once for each send.
    EXPECT_EQ(hooks->requests, std::vector<uint256>{tx.GetHash()});
    EXPECT_TRUE(InPool(tx.GetHash()));
    // No accepted request is stored for it, so the plain form goes out.
    {
        // The inner block releases the peer's lock before the next command runs, which may need it
        // to queue announcements.
        LOCK(peer->cs_inventory);
        // Fatal because the next line reads the first element.
        ASSERT_EQ(peer->vInvOutbox.size(), 1u);
        EXPECT_EQ(peer->vInvOutbox[0], CInv(MSG_TX, tx.GetHash()));
    }

    // A candidate made for a transaction the pool then refuses stays made.
    const CMutableTransaction absurd = SpendCoinbase(10, FixtureCoinbaseValue(10) / 2);
    // The hook accepts it, then the fee limit of the pool refuses it.
    EXPECT_EQ(ErrorOf(sendrawtransaction, "[" + Quoted(TxHex(absurd)) + ", false, true]").code, RPC_VERIFY_REJECTED);
    // The count went from 1 to 2 although the send failed: the lock request is made before the
    // pool is tried and is not taken back.
    EXPECT_EQ(hooks->requests.size(), 2u);
}

TEST_F(RawTransactionTest, SendRawTransactionWithoutANetworkKeepsWhatThePoolTook)
{
    // InstallConnman is not called in this test, so g_connman is empty.
    const CMutableTransaction tx = SpendCoinbase(11);
    const rpctest::CallError error = ErrorOf(sendrawtransaction, "[" + Quoted(TxHex(tx)) + "]");
    EXPECT_EQ(error.code, RPC_CLIENT_P2P_DISABLED);
    EXPECT_EQ(error.message, "Error: Peer-to-peer functionality missing or disabled");
    // The plain send hands the transaction to the pool first and misses the network only when it
    // comes to relaying. The caller gets an error, yet the transaction stays pooled.
    EXPECT_TRUE(InPool(tx.GetHash()));

    // A lock request needs the network before anything changes.
    const CMutableTransaction locked = SpendCoinbase(12);
    // With accepting hooks in place, the refusal below can be due only to the missing network and
    // not to a rejected request.
    SetSwiftLockHooks(std::make_shared<AcceptingSwiftLock>());
    EXPECT_EQ(ErrorOf(sendrawtransaction, "[" + Quoted(TxHex(locked)) + ", false, true]").code, RPC_CLIENT_P2P_DISABLED);
    // The opposite of the plain send: the hook needs a connection manager as its argument, so the
    // check comes first and the pool stays untouched.
    EXPECT_FALSE(InPool(locked.GetHash()));
}

// Binds the rows twice and checks each one; exits 0 when all are right. Run in a child process:
// the command table is the process's own.
[[noreturn]] void BindTwiceAndCheckTheRows()
{
    // Called twice in a row to show that a second binding does no harm; the rows are checked only
    // afterwards.
    RegisterRawTransactionRPCCommands();
    RegisterRawTransactionRPCCommands();
    const std::vector<std::pair<const char*, rpcfn_type>> rows = {
        {"getrawtransaction", &getrawtransaction},   {"createrawtransaction", &createrawtransaction},
        {"decoderawtransaction", &decoderawtransaction}, {"decodescript", &decodescript},
        {"sendrawtransaction", &sendrawtransaction}, {"signrawtransaction", &signrawtransaction},
        {"gettxoutproof", &gettxoutproof},           {"verifytxoutproof", &verifytxoutproof},
    };
    for (const auto& [name, handler] : rows) {
        const CRPCCommand* row = tableRPC[name];
        // The null test comes first, so a name absent from the table is reported like a wrongly
        // bound one and is not dereferenced.
        if (row == nullptr || row->actor != handler) {
            std::fprintf(stderr, "unbound %s\n", name);
            // Exit code 1 means a row of this group is wrong and 2 means the wallet's row was
            // touched. The message on stderr names the first bad row.
            std::exit(1);
        }
    }
    // The wallet's row stays with the wallet.
    if (tableRPC["fundrawtransaction"]->actor != &RPCServiceMissing) std::exit(2);
    // The function may not return, and the parent judges it by this exit code.
    std::exit(0);
}

// A plain TEST, as the binding needs neither chain nor peers. EXPECT_EXIT runs the function in a
// child process, so the bound rows do not reach other tests. The empty pattern accepts whatever is
// on stderr, so only the exit code decides.
TEST(RawTransactionBindingTest, StartUpBindsTheEightRowsOnce)
{
    EXPECT_EXIT(BindTwiceAndCheckTheRows(), ::testing::ExitedWithCode(0), "");
}

} // namespace
