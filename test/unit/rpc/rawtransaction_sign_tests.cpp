// signrawtransaction on the committed regtest chain: signing with given keys and with the wallet's,
// coins from the chain, the pool and "prevtxs", merging two halves of a 2-of-3 multisignature
// spend, SINGLE with fewer outputs than inputs, the wallet's lock state, and the parameter errors.
#include "raw_tx_fixture.h"

#include "rpc/rawtransaction.h"
#include "rpc/wallet_seam.h"
#include "script/keystore.h"
#include "script/script_error.h"
#include "script/sighash.h"
#include "script/standard.h"
#include "textforms/base58_secret.h"
#include "textforms/script_asm.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/sync.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using rpctest::ErrorOf;

namespace {

// The keys of test/data/multisig_keys.txt: base58 secret and public key, one pair a line.
struct MultisigKey {
    // Kept as text because the tests paste it into the JSON parameters; SetUp decodes it once to
    // check it.
    std::string wif;
    CPubKey pubkey;
};

// Pairs come back in file order, and the tests pick them by index, so reordering the data file
// changes which key is which. A file that cannot be opened gives an empty vector and no error
// here; the count check in SetUp is what reports it.
std::vector<MultisigKey> ReadMultisigKeys()
{
    std::ifstream file(std::string(ZORVANE_TEST_DATA_DIR) + "/multisig_keys.txt");
    std::vector<MultisigKey> keys;
    std::string line;
    while (std::getline(file, line)) {
        // The empty test comes first, so line[0] is read only when there is a first character.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string wif, pubkeyHex;
        fields >> wif >> pubkeyHex;
        const std::vector<unsigned char> pubkeyBytes = ParseHex(pubkeyHex);
        keys.push_back({wif, CPubKey(pubkeyBytes.begin(), pubkeyBytes.end())});
    }
    return keys;
}

// A wallet as the seam shows it: its own key store and lock state.
class TestWallet : public RPCWalletSeam
{
public:
    // The seam hands out references to this object's own members, so the wallet must outlive each
    // command that runs while it is installed.
    const CKeyStore& KeyStore() const override { return keystore; }
    CCriticalSection& WalletLock() const override { return cs_wallet; }
    bool IsCrypted() const override { return fCrypted; }
    bool IsLocked() const override { return fLocked; }

    CBasicKeyStore keystore;
    // Mutable because WalletLock() is const and still has to return a reference that can be
    // locked.
    mutable CCriticalSection cs_wallet;
    // The test flips both flags while the wallet is installed. The seam was given a pointer, so
    // the next command sees the new state without another SetRPCWalletSeam call.
    bool fCrypted = false;
    bool fLocked = false;
};

// Adds a 2-of-3 multisignature script and its script-hash output to the shared fixture. The
// fixture installs no wallet, so a call without a key list has nothing to sign with unless the
// test sets a seam itself.
class SignRawTransactionTest : public rpctest::RawTxTest
{
protected:
    void SetUp() override
    {
        RawTxTest::SetUp();
        keys = ReadMultisigKeys();
        // Fatal on purpose: the script below indexes keys 0 to 2, and a fatal failure in SetUp
        // makes gtest skip the test body.
        ASSERT_EQ(keys.size(), 3u);
        for (const MultisigKey& key : keys) {
            CFerroxSecret secret;
            ASSERT_TRUE(secret.SetString(key.wif));
            // A secret paired with the wrong public key would surface much later, as a multisig
            // spend that never completes. Checking each pair here points at the bad line of the
            // data file instead.
            ASSERT_EQ(secret.GetKey().GetPubKey(), key.pubkey) << key.wif;
        }
        // The order of the public keys is part of the script. CHECKMULTISIG matches signatures in
        // key order, so a spend signed by keys[0] and keys[2] must carry the signature of keys[0]
        // first.
        multisig = GetScriptForMultisig(2, {keys[0].pubkey, keys[1].pubkey, keys[2].pubkey});
        // The output script holds only the hash of the multisig script, so a spender has to supply
        // the multisig script itself.
        p2sh = GetScriptForDestination(CScriptID(multisig));
    }
    void TearDown() override
    {
        // The wallet is a local of the test body and already destroyed at this point, so its
        // pointer is dropped before the rest of the teardown runs.
        SetRPCWalletSeam(nullptr);
        RawTxTest::TearDown();
    }

    // An unsigned transaction spending prevouts to one output of nValue paying the fixture key.
    CMutableTransaction Unsigned(const std::vector<COutPoint>& prevouts, CAmount nValue, size_t nOutputs = 1) const
    {
        // Each output gets the full nValue, so two outputs of 100000000 pay out 200000000 in
        // total. Whatever the inputs hold beyond that is the fee; signing works from the inputs
        // and does not need the amounts to balance.
        CMutableTransaction tx;
        for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout);
        for (size_t n = 0; n < nOutputs; n++) tx.vout.push_back(ToKey(nValue));
        return tx;
    }

    // The text in rest is pasted in behind the hex as raw JSON, so it must start with its own
    // comma. With ", null, []" the parameters become the hex, no "prevtxs" and an empty key list;
    // a fourth value would name the signature hash type.
    static UniValue Sign(const std::string& hex, const std::string& rest = "")
    {
        return Call(signrawtransaction, "[" + Quoted(hex) + rest + "]");
    }

    // The "prevtxs" entry of a coin paying the multisig script behind its script hash.
    std::string MultisigPrevTx(const COutPoint& out, bool fRedeemScript = true) const
    {
        // The output index goes in without quotes, because the command refuses a "vout" given as a
        // string.
        std::string entry = "{\"txid\":\"" + out.hash.GetHex() + "\",\"vout\":" + std::to_string(out.n) +
                            ",\"scriptPubKey\":\"" + HexEncode(p2sh) + "\"";
        // Leaving the script out gives an entry that names a script-hash coin without saying what
        // hashes to it, the input of the missing-redeemScript case.
        if (fRedeemScript) entry += ",\"redeemScript\":\"" + HexEncode(multisig) + "\"";
        return entry + "}";
    }

    std::vector<MultisigKey> keys;
    CScript multisig;
    CScript p2sh;
};

// Texts keep the order of the result's "errors" list. A complete result has no such key, and the
// early return turns that into an empty vector.
std::vector<std::string> ErrorTexts(const UniValue& result)
{
    std::vector<std::string> texts;
    if (!result.exists("errors")) return texts;
    for (size_t i = 0; i < result["errors"].size(); i++) texts.push_back(result["errors"][i]["error"].get_str());
    return texts;
}

TEST_F(SignRawTransactionTest, SignsChainCoinsWithGivenKeys)
{
    // The single output is worth only the first coinbase, so the value of the second one is left
    // as the fee.
    const CMutableTransaction tx = Unsigned({FixtureCoinbase(1), FixtureCoinbase(2)}, FixtureCoinbaseValue(1));
    const UniValue result = Sign(TxHex(tx), ", null, [" + Quoted(FixtureWif()) + "]");
    // The exact key list also proves that "errors" is absent when each input was signed.
    EXPECT_EQ(result.getKeys(), (std::vector<std::string>{"hex", "complete"}));
    EXPECT_TRUE(result["complete"].get_bool());
    const CTransaction signedTx = Decode(result["hex"].get_str());
    CValidationState state;
    LOCK(cs_main);
    // The pool verifies the scripts itself, so this checks the signatures independently of the
    // command's own "complete" flag.
    EXPECT_TRUE(AcceptToMemoryPool(mempool, state, signedTx, false, nullptr)) << FormatStateMessage(state);
}

TEST_F(SignRawTransactionTest, UnknownInputsAreReportedAndTheOthersStillSigned)
{
    // A made-up transaction id stands at index 0 and a real coin at index 1, so the test shows
    // that a failed lookup does not stop the loop before the later input.
    const COutPoint unknown(uint256S(std::string(64, 'd')), 3);
    const CMutableTransaction tx = Unsigned({unknown, FixtureCoinbase(3)}, 100000000);
    const UniValue result = Sign(TxHex(tx), ", [], [" + Quoted(FixtureWif()) + "]");
    EXPECT_FALSE(result["complete"].get_bool());
    // One entry for two inputs: the list names only those that failed.
    ASSERT_EQ(result["errors"].size(), 1u);
    const UniValue& entry = result["errors"][0];
    EXPECT_EQ(entry.getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "sequence", "error"}));
    EXPECT_EQ(entry["txid"].get_str(), unknown.hash.GetHex());
    EXPECT_EQ(entry["vout"].get_int(), 3);
    EXPECT_EQ(entry["scriptSig"].get_str(), "");
    // 4294967295 is 0xffffffff, the default sequence of an input built from just a prevout.
    EXPECT_EQ(entry["sequence"].get_int64(), 4294967295);
    EXPECT_EQ(entry["error"].get_str(), "Input not found or already spent");
    // Input 1 carries a script although the transaction as a whole is incomplete.
    EXPECT_FALSE(Decode(result["hex"].get_str()).vin[1].scriptSig.empty());

    // A coin spent in the chain counts as unknown; so does a "prevtxs" coin that no one can spend.
    const CMutableTransaction spent = Spend({FixtureCoinbase(4)}, {ToKey(FixtureCoinbaseValue(4) - 10000)});
    // The 10000 matches the fee the spend above leaves, its output being the coinbase value less
    // 10000.
    const CBlock block = MakeBlock(Tip(), {spent}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    const COutPoint burnt(uint256S(std::string(64, 'b')), 0);
    // The script 6a00 is OP_RETURN followed by an empty push. The entry itself is well formed and
    // accepted, but an output that can never be spent leaves no coin to look up.
    const std::string opReturn = "{\"txid\":\"" + burnt.hash.GetHex() + "\",\"vout\":0,\"scriptPubKey\":\"6a00\"}";
    const UniValue refused = Sign(TxHex(Unsigned({FixtureCoinbase(4), burnt}, 1000)), ", [" + opReturn + "], []");
    EXPECT_EQ(ErrorTexts(refused),
              (std::vector<std::string>{"Input not found or already spent", "Input not found or already spent"}));
}

TEST_F(SignRawTransactionTest, TwoPartialSignaturesOfAMultisigSpendMerge)
{
    // The coin paying the multisig script is a pool transaction's output.
    const CMutableTransaction funding = Spend({FixtureCoinbase(5)}, {CTxOut(FixtureCoinbaseValue(5) - 10000, p2sh)});
    // Pooling the funding transaction lets the later calls find the coin without "prevtxs". It
    // leaves a fee of 10000, and the spend below pays the coinbase value less 20000, which leaves
    // another 10000 for itself.
    Accept(funding);
    const COutPoint coin(funding.GetHash(), 0);
    const std::string hex = TxHex(Unsigned({coin}, FixtureCoinbaseValue(5) - 20000));
    const std::string prevtxs = ", [" + MultisigPrevTx(coin) + "]";

    // Both halves start from the same unsigned hex. Each call adds one of the two signatures
    // needed, so neither result is complete alone, while the transactions stay identical apart
    // from their input scripts and can be merged.
    const UniValue first = Sign(hex, prevtxs + ", [" + Quoted(keys[0].wif) + "]");
    const UniValue second = Sign(hex, prevtxs + ", [" + Quoted(keys[2].wif) + "]");
    EXPECT_FALSE(first["complete"].get_bool());
    EXPECT_FALSE(second["complete"].get_bool());

    // Both halves as one hex string; no key is needed to merge them.
    const std::string both = first["hex"].get_str() + second["hex"].get_str();
    const UniValue merged = Sign(both, prevtxs + ", []");
    EXPECT_TRUE(merged["complete"].get_bool()) << merged.write();
    // The coin is known to the node through the pool: "prevtxs" is not needed either.
    const UniValue mergedFromPool = Sign(both, ", null, []");
    EXPECT_TRUE(mergedFromPool["complete"].get_bool()) << mergedFromPool.write();
    // Neither keys nor a redeem script were passed in the pool case, so the multisig script can
    // only have come from the halves' own input scripts. Equal hex shows that where the coin was
    // found does not affect the merge.
    EXPECT_EQ(mergedFromPool["hex"].get_str(), merged["hex"].get_str());

    // A fully signed transaction keeps its signatures when signed again without keys.
    const UniValue again = Sign(merged["hex"].get_str(), ", null, []");
    EXPECT_TRUE(again["complete"].get_bool());
    EXPECT_EQ(again["hex"].get_str(), merged["hex"].get_str());

    // The connection manager has to exist before the send, which otherwise ends in an error about
    // missing peer-to-peer support.
    CNode* peer = InstallConnman();
    EXPECT_EQ(Call(sendrawtransaction, "[" + Quoted(merged["hex"].get_str()) + "]").get_str(),
              Decode(merged["hex"].get_str()).GetHash().GetHex());
    EXPECT_TRUE(TakeAnnouncement(peer, Decode(merged["hex"].get_str()).GetHash()));
}

TEST_F(SignRawTransactionTest, AVariantWithFewerInputsAddsNothingForTheOthers)
{
    // The larger variant goes first and the result keeps its two inputs. For input 1 the second
    // variant has no entry at all, so the merge must pass over it there and not index beyond its
    // single input.
    const CMutableTransaction two = Unsigned({FixtureCoinbase(6), FixtureCoinbase(7)}, 100000000);
    const CMutableTransaction one = Unsigned({FixtureCoinbase(6)}, 100000000);
    const UniValue result = Sign(TxHex(two) + TxHex(one), ", null, [" + Quoted(FixtureWif()) + "]");
    EXPECT_TRUE(result["complete"].get_bool()) << result.write();
    EXPECT_EQ(Decode(result["hex"].get_str()).vin.size(), 2u);
}

TEST_F(SignRawTransactionTest, SingleSignsOnlyTheInputsWithAnOutput)
{
    // SINGLE binds an input to the output with the same index. With three inputs and two outputs,
    // inputs 0 and 1 have a partner and input 2 has none, so it is left unsigned.
    const CMutableTransaction tx =
        Unsigned({FixtureCoinbase(8), FixtureCoinbase(9), FixtureCoinbase(10)}, 100000000, 2);
    const UniValue result = Sign(TxHex(tx), ", null, [" + Quoted(FixtureWif()) + "], \"SINGLE\"");
    EXPECT_FALSE(result["complete"].get_bool());
    ASSERT_EQ(result["errors"].size(), 1u);
    EXPECT_EQ(result["errors"][0]["txid"].get_str(), FixtureCoinbase(10).hash.GetHex());
    // The unsigned input is still run through the script check. Its empty script leaves the stack
    // empty, and the key-hash script fails at its first operation, which wants an element to
    // duplicate.
    EXPECT_EQ(result["errors"][0]["error"].get_str(), ScriptErrorString(SCRIPT_ERR_INVALID_STACK_OPERATION));
    const CTransaction signedTx = Decode(result["hex"].get_str());
    EXPECT_FALSE(signedTx.vin[0].scriptSig.empty());
    EXPECT_FALSE(signedTx.vin[1].scriptSig.empty());
    EXPECT_TRUE(signedTx.vin[2].scriptSig.empty());
    // The signatures carry SINGLE with the fork id.
    for (size_t i = 0; i < 2; i++) {
        // A key-hash input script pushes the signature first and the public key second. One GetOp
        // therefore yields the signature, whose last byte is the hash type.
        CScript::const_iterator pc = signedTx.vin[i].scriptSig.begin();
        opcodetype opcode;
        std::vector<unsigned char> vchSig;
        ASSERT_TRUE(signedTx.vin[i].scriptSig.GetOp(pc, opcode, vchSig));
        // Fatal because back() on an empty vector is undefined.
        ASSERT_FALSE(vchSig.empty());
        EXPECT_EQ(vchSig.back(), SIGHASH_SINGLE | SIGHASH_FORKID) << i;
    }

    // A variant that brings a valid script for input 2 completes it.
    const UniValue all = Sign(TxHex(tx), ", null, [" + Quoted(FixtureWif()) + "], \"ALL|ANYONECANPAY\"");
    // No keys are passed, so completion can come only from merging. Signatures do not cover input
    // scripts, so filling input 2 from the second variant leaves the SINGLE signatures on inputs 0
    // and 1 valid.
    const UniValue merged = Sign(result["hex"].get_str() + all["hex"].get_str(), ", null, []");
    EXPECT_TRUE(merged["complete"].get_bool()) << merged.write();
}

TEST_F(SignRawTransactionTest, TheWalletSignsWhenNoKeysAreGiven)
{
    TestWallet wallet;
    SetRPCWalletSeam(&wallet);
    const std::string hex = TxHex(Unsigned({FixtureCoinbase(11)}, 100000000));

    // The wallet lacks the key: the input stays unsigned.
    EXPECT_FALSE(Sign(hex)["complete"].get_bool());
    // The same call now succeeds, so the missing key was the only obstacle.
    wallet.keystore.AddKey(signer.key.key);
    EXPECT_TRUE(Sign(hex)["complete"].get_bool());

    // Locked: no input is looked at without keys of the caller's own.
    wallet.fCrypted = wallet.fLocked = true;
    // With the key list left out the wallet would have to sign, so its lock state turns the call
    // into an error instead of an incomplete result.
    const rpctest::CallError locked = ErrorOf(signrawtransaction, "[" + Quoted(hex) + "]");
    EXPECT_EQ(locked.code, RPC_WALLET_UNLOCK_NEEDED);
    EXPECT_EQ(locked.message, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    // An explicit null counts as leaving the list out.
    EXPECT_EQ(ErrorOf(signrawtransaction, "[" + Quoted(hex) + ", null, null]").code, RPC_WALLET_UNLOCK_NEEDED);
    // An empty key list is a list of keys: the wallet is neither asked nor used.
    EXPECT_FALSE(Sign(hex, ", null, []")["complete"].get_bool());
    // The caller's own key completes the transaction while the wallet is still locked.
    EXPECT_TRUE(Sign(hex, ", null, [" + Quoted(FixtureWif()) + "]")["complete"].get_bool());

    // The help names the passphrase for an encrypted wallet only.
    const std::string note = "Requires wallet passphrase to be set with walletpassphrase call.";
    // An empty parameter list makes the command raise its help text as the error message, which is
    // how the test gets to read it.
    EXPECT_NE(ErrorOf(signrawtransaction, "[]").message.find(note), std::string::npos);
    wallet.fCrypted = wallet.fLocked = false;
    EXPECT_EQ(ErrorOf(signrawtransaction, "[]").message.find(note), std::string::npos);
}

TEST_F(SignRawTransactionTest, ScriptHashCoinsNeedTheirRedeemScriptOnlyWithGivenKeys)
{
    // No transaction has this id, so the coin exists for the command only through the "prevtxs"
    // entry.
    const COutPoint coin(uint256S(std::string(64, 'a')), 1);
    const std::string hex = TxHex(Unsigned({coin}, 1000));
    const rpctest::CallError missing =
        ErrorOf(signrawtransaction, "[" + Quoted(hex) + ", [" + MultisigPrevTx(coin, false) + "], []]");
    EXPECT_EQ(missing.code, RPC_TYPE_ERROR);
    EXPECT_EQ(missing.message, "Missing redeemScript");
    // Without keys (and no wallet) the entry is taken; the input is then simply unsigned.
    const UniValue taken = Sign(hex, ", [" + MultisigPrevTx(coin, false) + "]");
    // The script-hash output hashes the top of the stack first. The unsigned input provides no
    // element, hence the stack error.
    EXPECT_EQ(ErrorTexts(taken), std::vector<std::string>{ScriptErrorString(SCRIPT_ERR_INVALID_STACK_OPERATION)});
}

TEST_F(SignRawTransactionTest, ParameterErrors)
{
    const std::string hex = TxHex(Unsigned({FixtureCoinbase(12)}, 1000));
    const std::string coinTxid = FixtureCoinbase(12).hash.GetHex();
    // Left open inside the script's string. The cases that use it append the script hex and then
    // close the object.
    const std::string entry = "{\"txid\":\"" + coinTxid + "\",\"vout\":0,\"scriptPubKey\":\"";
    const std::string other = HexEncode(p2sh);
    // One whole transaction followed by the same one short of its last byte. The first decodes, so
    // the case shows that a damaged later variant fails the call and is not ignored.
    const std::string cutShort = hex + hex.substr(0, hex.size() - 2);
    CFerroxSecret outOfRange;
    const std::vector<unsigned char> allOnes(32, 0xff);
    // Network prefix and length are right, so the text decodes as a secret. Only the number is
    // wrong: 32 bytes of 0xff lie above the order of the secp256k1 curve.
    outOfRange.SetData(Params().Base58Prefix(CChainParams::SECRET_KEY), allOnes.data(), allOnes.size());

    // Most cases spoil one thing in an otherwise valid call, so code and message belong to that
    // check. For "vout" the bounds are probed from outside: -1 is below zero, and 4294967296 is
    // 2^32, one more than 32 bits hold.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[1]", RPC_TYPE_ERROR, "Expected type string, got number"},
        {"[" + Quoted(hex) + ", {}]", RPC_TYPE_ERROR, "Expected type array, got object"},
        {"[" + Quoted(hex) + ", null, \"key\"]", RPC_TYPE_ERROR, "Expected type array, got string"},
        {"[" + Quoted(hex) + ", null, null, 1]", RPC_TYPE_ERROR, "Expected type string, got number"},
        {"[\"\"]", RPC_INVALID_PARAMETER, "argument 1 must be hexadecimal string (not '')"},
        {"[\"abc\"]", RPC_INVALID_PARAMETER, "argument 1 must be hexadecimal string (not 'abc')"},
        {"[" + Quoted(cutShort) + "]", RPC_DESERIALIZATION_ERROR, "TX decode failed"},
        {"[" + Quoted(hex) + ", null, null, \"all\"]", RPC_INVALID_PARAMETER, "Invalid sighash param"},
        {"[" + Quoted(hex) + ", null, null, \"ALL|FORKID\"]", RPC_INVALID_PARAMETER, "Invalid sighash param"},
        {"[" + Quoted(hex) + ", null, null, \"\"]", RPC_INVALID_PARAMETER, "Invalid sighash param"},
        {"[" + Quoted(hex) + ", null, [\"nonsense\"]]", RPC_INVALID_ADDRESS_OR_KEY, "Invalid private key"},
        {"[" + Quoted(hex) + ", null, [" + Quoted(outOfRange.ToString()) + "]]", RPC_INVALID_ADDRESS_OR_KEY,
         "Private key outside allowed range"},
        {"[" + Quoted(hex) + ", null, [1]]", RPC_MISC_ERROR, "JSON value is not a string as expected"},
        {"[" + Quoted(hex) + ", [1]]", RPC_DESERIALIZATION_ERROR,
         "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}"},
        {"[" + Quoted(hex) + ", [{\"txid\":\"" + coinTxid + "\",\"vout\":0}]]", RPC_TYPE_ERROR, "Missing scriptPubKey"},
        {"[" + Quoted(hex) + ", [{\"vout\":0,\"scriptPubKey\":\"00\"}]]", RPC_TYPE_ERROR, "Missing txid"},
        {"[" + Quoted(hex) + ", [{\"txid\":\"" + coinTxid + "\",\"vout\":\"0\",\"scriptPubKey\":\"00\"}]]",
         RPC_TYPE_ERROR, "Expected type number for vout, got string"},
        {"[" + Quoted(hex) + ", [{\"txid\":\"" + coinTxid + "\",\"vout\":-1,\"scriptPubKey\":\"00\"}]]",
         RPC_DESERIALIZATION_ERROR, "vout must be positive"},
        {"[" + Quoted(hex) + ", [{\"txid\":\"" + coinTxid + "\",\"vout\":4294967296,\"scriptPubKey\":\"00\"}]]",
         RPC_MISC_ERROR, "JSON integer out of range"},
        {"[" + Quoted(hex) + ", [{\"txid\":\"zz\",\"vout\":0,\"scriptPubKey\":\"00\"}]]", RPC_INVALID_PARAMETER,
         "txid must be hexadecimal string (not 'zz')"},
        {"[" + Quoted(hex) + ", [" + entry + "0g\"}]]", RPC_INVALID_PARAMETER,
         "scriptPubKey must be hexadecimal string (not '0g')"},
        // The chain's coin is shown first.
        {"[" + Quoted(hex) + ", [" + entry + other + "\"}]]", RPC_DESERIALIZATION_ERROR,
         "Previous output scriptPubKey mismatch:\n" + ScriptToAsmStr(signer.key.script, false) + "\nvs:\n" +
             ScriptToAsmStr(p2sh, false)},
    };
    for (const auto& c : cases) {
        const rpctest::CallError error = ErrorOf(signrawtransaction, c.params);
        EXPECT_EQ(error.code, c.code) << c.params;
        EXPECT_EQ(error.message, c.message) << c.params;
    }

    // Every one of the six names is taken.
    for (const char* name : {"ALL", "NONE", "SINGLE", "ALL|ANYONECANPAY", "NONE|ANYONECANPAY", "SINGLE|ANYONECANPAY"}) {
        // The transaction has one input and one output, so SINGLE finds its partner and each name
        // can end in a complete result.
        EXPECT_TRUE(Sign(hex, ", null, [" + Quoted(FixtureWif()) + "], " + Quoted(name))["complete"].get_bool()) << name;
    }
}

TEST_F(SignRawTransactionTest, GivenKeysReachNoLogAndNoError)
{
    // Every category on, so that whatever any layer logs under one is seen.
    SetOptions({"-debug=1"});
    // The order matters. The options are set first, then the cached categories are dropped with
    // fDebug off, and only then is logging switched on, so the next lookup reads the new
    // "-debug=1".
    fDebug = false;
    LogCategoryEnabled("rpc"); // drops this thread's cached categories
    fDebug = true;
    const std::string wif = FixtureWif();
    // A key text with its last character changed no longer decodes.
    std::string broken = wif;
    // Both replacement letters belong to the base58 alphabet, and picking 'y' when the text
    // already ends in 'x' guarantees a real change. The text stays readable base58 and fails on
    // its checksum.
    broken.back() = broken.back() == 'x' ? 'y' : 'x';
    LogCapture capture;
    // The first call takes the path where the key is accepted and used, the second the one where
    // it is refused; both run under the same capture.
    Sign(TxHex(Unsigned({FixtureCoinbase(13)}, 1000)), ", null, [" + Quoted(wif) + "]");
    const rpctest::CallError error =
        ErrorOf(signrawtransaction, "[" + Quoted(TxHex(Unsigned({FixtureCoinbase(13)}, 1000))) + ", null, [" +
                                        Quoted(broken) + "]]");
    const std::string log = capture.Finish();
    // Logging goes back to its quiet state before the checks, since flag and options are global to
    // the process.
    fDebug = false;
    SetOptions({});
    EXPECT_EQ(error.message, "Invalid private key");
    EXPECT_EQ(log.find(wif), std::string::npos);
    EXPECT_EQ(log.find(broken), std::string::npos);
    // The raw key bytes in hex are searched for too, as a log line could show the decoded key
    // without its base58 form.
    EXPECT_EQ(log.find(HexEncode(signer.key.key.begin(), signer.key.key.end())), std::string::npos);
}

} // namespace
