/*
 * Runs the raw transaction tool in-process and checks its sign command, largely with the script
 * interpreter. A typical test builds an unsigned spend as hex, hands it back to the tool with a
 * privatekeys and a prevtxs register, and decodes the output to verify signatures or compare
 * scriptSigs. Registers must be set before the sign that uses them, and the signing context must
 * be stopped before the tool runs, because the tool starts its own. The last test calls the
 * signing function directly to see what a failure leaves behind.
 */
#include "rawtx_run.h"
#include "script/script_test_util.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "script/sigchecker.h"
#include "script/standard.h"
#include "script/verify.h"
#include "serialize/uint256.h"
#include "textforms/base58.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"
#include "textforms/tx_hex.h"
#include "tools/rawtx_sign.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using valtype = std::vector<unsigned char>;

// The checks are EXPECTs, so a failed run is reported with its error text and the test goes on
// with an empty transaction.
CTransaction DecodeOutput(const ToolRun& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    CTransaction tx;
    EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n');
    EXPECT_TRUE(DecodeHexTx(tx, run.out.substr(0, run.out.size() - 1))) << run.out;
    return tx;
}

// Builds one entry of the prevtxs array. extra is pasted in as it is before the closing brace, so
// it must be empty or start with a comma.
std::string PrevTx(const uint256& txid, int vout, const CScript& scriptPubKey, const std::string& extra = "")
{
    return "{\"txid\":\"" + txid.GetHex() + "\",\"vout\":" + std::to_string(vout) + ",\"scriptPubKey\":\"" +
           HexOf(scriptPubKey) + "\"" + extra + "}";
}

// Regression-test keys with their secrets in text form, made while a signing context exists;
// the tool starts its own for each "sign", so none is left running.
class RawTxSignTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The network comes first because the text form of a secret carries its prefix.
        SelectParams("regtest");
        ECC_Start();
        // Secrets count from 1 but the vectors from 0: pubs[0] and wifs[0] belong to TestKey(1).
        for (unsigned char n = 1; n <= 3; ++n) {
            const CKey key = TestKey(n);
            pubs.push_back(key.GetPubKey());
            wifs.push_back(CFerroxSecret(key).ToString());
        }
        ECC_Stop();
    }
    static std::vector<CPubKey> pubs;
    static std::vector<std::string> wifs;

    // Signature checks need a verification handle.
    ECCVerifyHandle verifyHandle;
    // Arbitrary ids: a spend needs distinct outpoints, and the scripts behind them reach the tool
    // through prevtxs.
    const uint256 txidA = uint256S("a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0");
    const uint256 txidB = uint256S("0101010101010101010101010101010101010101010101010101010101010101");

    void SetUp() override { SelectParams("regtest"); }

    CScript P2PKH(int i) const { return GetScriptForDestination(pubs[i].GetID()); }
    std::string Address(int i) const { return CFerroxAddress(pubs[i].GetID()).ToString(); }
    std::string Keys(const std::vector<int>& idx) const
    {
        std::string json = "[";
        // At size 1 the text is still the opening bracket, so the first key gets no comma.
        // Keys({0, 2}) gives two quoted secrets, Keys({}) gives [].
        for (int i : idx) json += (json.size() > 1 ? ",\"" : "\"") + wifs[i] + "\"";
        return json + "]";
    }

    // Runs the scriptSig of input nIn against the script it spends, under the standard flags. nIn
    // must be below the input count, since the index is not checked. The reason for a failure
    // stays in serror and is dropped.
    static bool Verifies(const CTransaction& tx, unsigned int nIn, const CScript& scriptPubKey)
    {
        ScriptError serror;
        return VerifyScript(tx.vin[nIn].scriptSig, scriptPubKey, STANDARD_SCRIPT_VERIFY_FLAGS,
                            TransactionSignatureChecker(&tx, nIn), &serror);
    }

    // An unsigned transaction spending (txidA, 0) and paying 1 QVX to key 2.
    std::string UnsignedSpend(const std::vector<std::string>& extraInputs = {}) const
    {
        std::vector<std::string> args{"-regtest", "-create", "in=" + txidA.GetHex() + ":0"};
        for (const std::string& in : extraInputs) args.push_back("in=" + in);
        args.push_back("outaddr=1:" + Address(2));
        const ToolRun run = RunRawTx(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out.substr(0, run.out.size() - 1);
    }
};
std::vector<CPubKey> RawTxSignTest::pubs;
std::vector<std::string> RawTxSignTest::wifs;

// A file removed when the test ends.
class TempFile
{
public:
    explicit TempFile(const std::string& content)
    {
        // mkstemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/zorvane-rawtx-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // The descriptor has done its work once the file exists; the content goes in by name,
        // through a stream that closes at the end of its statement.
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream(path) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(RawTxSignTest, SignsPayToKeyHashFromSetAndLoadedRegisters)
{
    // Must live until the tool has run, since its destructor deletes the file that load reads.
    const TempFile prevtxs("[" + PrevTx(txidA, 0, P2PKH(0)) + "]");
    const CTransaction tx = DecodeOutput(RunRawTx({"-regtest", UnsignedSpend(), "set=privatekeys:" + Keys({0}),
                                                   "load=prevtxs:" + prevtxs.path, "sign=ALL"}));
    ASSERT_EQ(tx.vin.size(), 1u);
    EXPECT_TRUE(Verifies(tx, 0, P2PKH(0)));
    const std::vector<valtype> pushes = Pushes(tx.vin[0].scriptSig);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].back(), 0x41);  // ALL with the fork id
    EXPECT_EQ(pushes[1], valtype(pubs[0].begin(), pubs[0].end()));

    // An empty flag text signs ALL too; the same signature comes out (deterministic nonces).
    const CTransaction again = DecodeOutput(RunRawTx({"-regtest", UnsignedSpend(), "set=privatekeys:" + Keys({0}),
                                                      "set=prevtxs:[" + PrevTx(txidA, 0, P2PKH(0)) + "]", "sign"}));
    EXPECT_EQ(again.vin[0].scriptSig, tx.vin[0].scriptSig);
}

TEST_F(RawTxSignTest, MergesTwoRunsOfATwoOfThreeMultisig)
{
    const CScript redeem = GetScriptForMultisig(2, {pubs[0], pubs[1], pubs[2]});
    // The output holds just the hash of the redeem script, so the signer needs the script itself
    // from the redeemScript member.
    const CScript p2sh = GetScriptForDestination(CScriptID(redeem));
    const std::string prevtxs = "set=prevtxs:[" + PrevTx(txidA, 0, p2sh, ",\"redeemScript\":\"" + HexOf(redeem) + "\"") + "]";

    // One key of the three gives one signature, one short of the two required.
    const ToolRun first = RunRawTx({"-regtest", UnsignedSpend(), "set=privatekeys:" + Keys({0}), prevtxs, "sign=ALL"});
    const CTransaction half = DecodeOutput(first);
    EXPECT_FALSE(Verifies(half, 0, p2sh));

    const std::string halfHex = first.out.substr(0, first.out.size() - 1);
    // The half-signed hex goes in with another key. The tool adds that signature and keeps the one
    // already there, in the order of the keys as the interpreter requires.
    const CTransaction full =
        DecodeOutput(RunRawTx({"-regtest", halfHex, "set=privatekeys:" + Keys({2}), prevtxs, "sign=ALL"}));
    EXPECT_TRUE(Verifies(full, 0, p2sh));
    const std::vector<valtype> pushes = Pushes(full.vin[0].scriptSig);
    ASSERT_EQ(pushes.size(), 4u);  // OP_0, two signatures, the redeem script
    // CHECKMULTISIG takes one element more than it uses, and the standard flags want it empty.
    EXPECT_TRUE(pushes[0].empty());
    EXPECT_EQ(pushes[1].back(), 0x41);
    EXPECT_EQ(pushes[2].back(), 0x41);
    EXPECT_EQ(pushes[3], valtype(redeem.begin(), redeem.end()));

    // A third run without keys keeps both signatures.
    const std::string fullHex = EncodeHexTx(full);
    const CTransaction kept = DecodeOutput(RunRawTx({"-regtest", fullHex, "set=privatekeys:[]", prevtxs, "sign"}));
    EXPECT_EQ(kept.vin[0].scriptSig, full.vin[0].scriptSig);
}

TEST_F(RawTxSignTest, SingleAnyoneCanPaySignsOnlyInputsWithAnOutput)
{
    // Both outputs are listed and payable to key 0, so the missing signature on input 1 comes from
    // the flag and not from a missing coin or key.
    const std::string prevtxs =
        "set=prevtxs:[" + PrevTx(txidA, 0, P2PKH(0)) + "," + PrevTx(txidB, 3, P2PKH(0)) + "]";
    const CTransaction tx = DecodeOutput(RunRawTx({"-regtest", UnsignedSpend({txidB.GetHex() + ":3"}),
                                                   "set=privatekeys:" + Keys({0}), prevtxs,
                                                   "sign=SINGLE|ANYONECANPAY"}));
    ASSERT_EQ(tx.vin.size(), 2u);
    ASSERT_EQ(tx.vout.size(), 1u);
    EXPECT_TRUE(Verifies(tx, 0, P2PKH(0)));
    // 0xC3 is SINGLE 0x03, ANYONECANPAY 0x80 and the fork id 0x40 combined.
    EXPECT_EQ(Pushes(tx.vin[0].scriptSig)[0].back(), 0xC3);
    // Input 1 has no output of its index: not signed, but still merged (nothing to merge).
    EXPECT_TRUE(tx.vin[1].scriptSig.empty());
}

TEST_F(RawTxSignTest, LeavesUnlistedAndUnspendableInputsAlone)
{
    // A transaction whose two inputs already carry scriptSigs.
    CMutableTransaction mtx;
    // OP_1 and OP_2 are markers, not signatures; their different values would also show a mix-up
    // between the inputs.
    mtx.vin.push_back(CTxIn(txidA, 0, CScript() << OP_1));
    mtx.vin.push_back(CTxIn(txidB, 0, CScript() << OP_2));
    mtx.vout.push_back(CTxOut(5, P2PKH(1)));
    const std::string hex = EncodeHexTx(CTransaction(mtx));

    // txidA:0 is not listed; txidB:0 is listed with an OP_RETURN script, which adds no coin.
    const CScript unspendable = CScript() << OP_RETURN;
    const CTransaction tx = DecodeOutput(RunRawTx(
        {"-regtest", hex, "set=privatekeys:" + Keys({0}), "set=prevtxs:[" + PrevTx(txidB, 0, unspendable) + "]", "sign"}));
    EXPECT_EQ(tx.vin[0].scriptSig, CScript() << OP_1);
    EXPECT_EQ(tx.vin[1].scriptSig, CScript() << OP_2);
}

TEST_F(RawTxSignTest, AcceptsLenientRegisterForms)
{
    // "vout" 1.7 reads as 1; the same entry twice is accepted; keys may be an object's values.
    const std::string entry = "{\"txid\":\"" + txidA.GetHex() + "\",\"vout\":1.7,\"scriptPubKey\":\"" +
                              HexOf(P2PKH(0)) + "\"}";
    const std::string keys = "set=privatekeys:{\"k\":\"" + wifs[0] + "\"}";
    const ToolRun run = RunRawTx({"-regtest", "-create", "in=" + txidA.GetHex() + ":1", "outdata=00", keys,
                                  "set=prevtxs:[" + entry + "," + entry + "]", "sign"});
    const CTransaction tx = DecodeOutput(run);
    EXPECT_TRUE(Verifies(tx, 0, P2PKH(0)));

    // No keys at all (an empty array, or a plain string) is not an error: nothing gets signed.
    for (const char* noKeys : {"[]", "\"text\""}) {
        const CTransaction unsigned_ = DecodeOutput(RunRawTx(
            {"-regtest", UnsignedSpend(), std::string("set=privatekeys:") + noKeys, "set=prevtxs:[" + PrevTx(txidA, 0, P2PKH(0)) + "]",
             "sign"}));
        EXPECT_TRUE(unsigned_.vin[0].scriptSig.empty());
    }

    // A later "set" replaces the earlier value.
    const CTransaction replaced = DecodeOutput(
        RunRawTx({"-regtest", UnsignedSpend(), "set=privatekeys:[\"bad\"]", "set=privatekeys:" + Keys({0}),
                  "set=prevtxs:[" + PrevTx(txidA, 0, P2PKH(0)) + "]", "sign"}));
    EXPECT_TRUE(Verifies(replaced, 0, P2PKH(0)));
}

TEST_F(RawTxSignTest, RefusesBadFlagsAndRegisters)
{
    // Key 0 under the main network's secret prefix, and a zero secret of the right shape, which
    // decodes but is no usable key.
    std::vector<unsigned char> decoded;
    // The decoded payload is the network prefix, the 32 secret bytes and a final 1 that marks a
    // compressed key.
    ASSERT_TRUE(DecodeBase58Check(wifs[0], decoded));
    const size_t prefixSize = Params("regtest").Base58Prefix(CChainParams::SECRET_KEY).size();
    std::vector<unsigned char> mainPayload = Params("main").Base58Prefix(CChainParams::SECRET_KEY);
    // With equal prefixes the converted text would be a valid regtest key and its case would test
    // nothing.
    ASSERT_NE(mainPayload, Params("regtest").Base58Prefix(CChainParams::SECRET_KEY));
    // The secret and the compression mark move unchanged behind the other prefix, and
    // EncodeBase58Check adds a fresh checksum, so the prefix is the one thing wrong.
    mainPayload.insert(mainPayload.end(), decoded.begin() + static_cast<std::ptrdiff_t>(prefixSize), decoded.end());
    const std::string mainWif = EncodeBase58Check(mainPayload);
    std::vector<unsigned char> zero = Params("regtest").Base58Prefix(CChainParams::SECRET_KEY);
    zero.resize(zero.size() + 32, 0);
    zero.push_back(1);
    const std::string zeroWif = EncodeBase58Check(zero);

    const std::string keys = "set=privatekeys:" + Keys({0});
    const std::string p2sh = HexOf(GetScriptForDestination(CScriptID(CScript() << OP_1)));
    struct Case {
        std::vector<std::string> commands;
        std::string error;
    };
    // The rows also fix the order of checks: sign=all fails on its flag although no register is
    // set, and a bare sign complains about privatekeys before prevtxs. A txid of 00 is short but
    // passes, so rows using it reach the later checks. In the last row one outpoint has two
    // scripts: 51 prints as 1 and 5200 as 2 0.
    const std::vector<Case> cases = {
        {{"sign"}, "privatekeys register variable must be set."},
        {{keys, "sign"}, "prevtxs register variable must be set."},
        {{"sign=all"}, "unknown sighash flag/sign option"},
        {{"sign=ALL|FORKID"}, "unknown sighash flag/sign option"},
        {{"set=privatekeys:[1]", "set=prevtxs:[]", "sign"}, "privatekey not a string"},
        {{"set=privatekeys:[\"abc\"]", "set=prevtxs:[]", "sign"}, "privatekey not valid"},
        {{"set=privatekeys:[\"" + mainWif + "\"]", "set=prevtxs:[]", "sign"}, "privatekey not valid"},
        {{"set=privatekeys:[\"" + zeroWif + "\"]", "set=prevtxs:[]", "sign"}, "privatekey not valid"},
        {{keys, "set=prevtxs:[5]", "sign"}, "expected prevtxs internal object"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"vout\":\"0\",\"scriptPubKey\":\"51\"}]", "sign"},
         "prevtxs internal object typecheck fail"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"scriptPubKey\":\"51\"}]", "sign"},
         "prevtxs internal object typecheck fail"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"vout\":-1,\"scriptPubKey\":\"51\"}]", "sign"}, "vout must be positive"},
        {{keys, "set=prevtxs:[{\"txid\":\"xyz\",\"vout\":0,\"scriptPubKey\":\"51\"}]", "sign"},
         "txid must be hexadecimal string (not 'xyz')"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"5\"}]", "sign"},
         "scriptPubKey must be hexadecimal string (not '5')"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"" + p2sh + "\",\"redeemScript\":5}]", "sign"},
         "redeemScript must be hexadecimal string (not '')"},
        {{keys, "set=prevtxs:[{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"51\"},"
                "{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"5200\"}]",
          "sign"},
         "Previous output scriptPubKey mismatch:\n1\nvs:\n2 0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-regtest", UnsignedSpend()};
        args.insert(args.end(), c.commands.begin(), c.commands.end());
        SCOPED_TRACE(args.back() + " expecting " + c.error);
        const ToolRun run = RunRawTx(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: " + c.error + "\n");
    }
}

TEST_F(RawTxSignTest, FailedSignLeavesTheTransactionUnchanged)
{
    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(txidA, 0, CScript() << OP_1));
    RawTxRegisterMap registers;
    SetRawTxRegister(registers, "privatekeys", Keys({0}));
    // The first entry is valid and matches the input; the 7 after it is refused. The input must
    // keep its OP_1 marker although a usable entry for it came first.
    SetRawTxRegister(registers, "prevtxs", "[" + PrevTx(txidA, 0, P2PKH(0)) + ", 7]");
    EXPECT_THROW(SignRawTxCommandWithContext(mtx, "ALL", registers), std::runtime_error);
    EXPECT_EQ(mtx.vin[0].scriptSig, CScript() << OP_1);
    // The signing context was stopped on the way out: a new one can start.
    ECC_Start();
    ECC_Stop();
}

} // namespace
