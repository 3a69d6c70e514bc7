// Spends signed by hand with SignatureHash and CKey::Sign: a pay-to-public-key-hash input and a
// 2-of-3 multisig behind a script hash verify under the mempool's rules, and each one-byte change
// of signature, key or script fails with its exact error.
#include "script_test_fixture.h"

#include "crypto/hash.h"
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace script_test;

// The mempool's first rule set: every rule but SIGPUSHONLY, plus replay protection.
constexpr unsigned int kMempoolFlags = 0x107df;
// The value is 0x41: 0x01 for SIGHASH_ALL and 0x40 for the fork-id bit. The hash-type mutations
// below start from it.
constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

using Bytes = std::vector<unsigned char>;

// Signs input 0 and appends the hash type byte, which is not part of the DER signature but is
// needed to recompute the digest. scriptCode is the script that runs the signature check: the
// output script itself, or the redeem script behind a script hash. EXPECT is used because a
// function that returns a value cannot hold an ASSERT.
Bytes Sign(const CKey& key, const CScript& scriptCode, const CTransaction& tx, int nHashType = kHashType)
{
    const uint256 hash = SignatureHash(scriptCode, tx, 0, nHashType, SCRIPT_ENABLE_SIGHASH_FORKID);
    Bytes sig;
    EXPECT_TRUE(key.Sign(hash, sig));
    sig.push_back(static_cast<unsigned char>(nHashType));
    return sig;
}

Bytes PubBytes(const CKey& key)
{
    // Kept in a variable so that begin() and end() refer to the same object.
    const CPubKey pub = key.GetPubKey();
    return Bytes(pub.begin(), pub.end());
}

// Builds its own crediting and spending transactions from the two scripts. With an unchanged
// scriptPubKey they match those from SpendOf except for the scriptSig, so signatures made there
// hold here.
ScriptError Verify(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags = kMempoolFlags)
{
    const CTransaction txCredit(BuildCreditingTransaction(scriptPubKey));
    const CTransaction txSpend(BuildSpendingTransaction(scriptSig, txCredit));
    // The count is not a real error code, so a call that never wrote err would stand out.
    ScriptError err = SCRIPT_ERR_ERROR_COUNT;
    const bool ok = VerifyScript(scriptSig, scriptPubKey, flags, TransactionSignatureChecker(&txSpend, 0), &err);
    // The boolean result and the error code must agree on every call, so the tests only need to
    // compare the code.
    EXPECT_EQ(ok, err == SCRIPT_ERR_OK);
    return err;
}

// One change to one byte and the error it must cause. The mask must not be zero, or nothing would
// change.
struct Mutation {
    const char* what;
    int index; // negative: from the end
    unsigned char xorMask;
    ScriptError expected;
};

// Takes the bytes by value, so the original stays intact for the next mutation. A negative index
// counts from the end: for 72 bytes, -1 is index 71 and -2 is index 70. The index is not checked
// and must lie inside the data.
Bytes Mutated(Bytes v, const Mutation& m)
{
    const size_t i = m.index >= 0 ? static_cast<size_t>(m.index) : v.size() - static_cast<size_t>(-m.index);
    v[i] ^= m.xorMask;
    return v;
}

class HandSigned : public ::testing::Test
{
protected:
    // The spending transaction's signature hash does not cover its own scriptSig, so one unsigned
    // spend serves every scriptSig built below.
    CTransaction SpendOf(const CScript& scriptPubKey)
    {
        // Must build the pair the same way as Verify, since the signature covers the outpoint of
        // the crediting transaction.
        const CTransaction txCredit(BuildCreditingTransaction(scriptPubKey));
        return CTransaction(BuildSpendingTransaction(CScript(), txCredit));
    }
};

TEST_F(HandSigned, PayToPublicKeyHash)
{
    const CKey& key = TestKey(1);
    const Bytes pub = PubBytes(key);
    const uint160 id = Hash160(pub.begin(), pub.end());
    const CScript scriptPubKey = CScript() << OP_DUP << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUALVERIFY
                                           << OP_CHECKSIG;
    // For pay-to-key-hash the signed script is the whole output script.
    const Bytes sig = Sign(key, scriptPubKey, SpendOf(scriptPubKey));

    EXPECT_EQ(Verify(CScript() << sig << pub, scriptPubKey), SCRIPT_ERR_OK);
    // The same spend on a chain without replay protection: the fork-id digest does not match.
    EXPECT_EQ(Verify(CScript() << sig << pub, scriptPubKey, SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICTENC),
              SCRIPT_ERR_EVAL_FALSE);

    // A signature starts with tag, length, the tag of R and its length, so R begins at index 4.
    // Index 6 lies inside R, past the leading bytes that the DER rules look at. The last byte of S
    // is at -2 because the hash type is at -1. From 0x41, mask 0x40 leaves 0x01 without the
    // fork-id bit, 0x02 gives 0x43, a valid type with a different digest, and 0x04 gives 0x45,
    // which is undefined.
    const Mutation sigMutations[] = {
        {"sequence tag", 0, 0x01, SCRIPT_ERR_SIG_DER},
        {"sequence length", 1, 0x01, SCRIPT_ERR_SIG_DER},
        {"a byte of R", 6, 0x01, SCRIPT_ERR_EVAL_FALSE},
        {"the last byte of S", -2, 0x01, SCRIPT_ERR_EVAL_FALSE},
        {"the fork-id bit", -1, SIGHASH_FORKID, SCRIPT_ERR_SIG_FORKID},
        {"the base hash type", -1, 0x02, SCRIPT_ERR_EVAL_FALSE},
        {"an undefined base type", -1, 0x04, SCRIPT_ERR_SIG_HASHTYPE},
    };
    for (const Mutation& m : sigMutations)
        EXPECT_EQ(Verify(CScript() << Mutated(sig, m) << pub, scriptPubKey), m.expected) << m.what;

    // Either change alters the hash of the key, so the script stops at EQUALVERIFY before it looks
    // at the signature.
    const Mutation keyMutations[] = {
        {"the parity byte", 0, 0x01, SCRIPT_ERR_EQUALVERIFY},
        {"a coordinate byte", 10, 0x40, SCRIPT_ERR_EQUALVERIFY},
    };
    for (const Mutation& m : keyMutations)
        EXPECT_EQ(Verify(CScript() << sig << Mutated(pub, m), scriptPubKey), m.expected) << m.what;

    const Bytes spk(scriptPubKey.begin(), scriptPubKey.end());
    // The script is 76 a9 14, the 20-byte hash from index 3 to 22, then 88 ac. XOR of two opcodes
    // is the mask that turns one into the other. The changed script also changes the digest, so
    // CHECKSIGVERIFY fails with its own error. With EQUAL in place of EQUALVERIFY, its true result
    // stays on the stack and CHECKSIG takes it as the key and the real key as the signature.
    const Mutation scriptMutations[] = {
        {"a byte of the key hash", 5, 0x01, SCRIPT_ERR_EQUALVERIFY},
        {"CHECKSIG into CHECKSIGVERIFY", -1, 0xac ^ 0xad, SCRIPT_ERR_CHECKSIGVERIFY},
        {"EQUALVERIFY into EQUAL: the key becomes the signature", -2, 0x88 ^ 0x87, SCRIPT_ERR_SIG_DER},
        {"DUP into a disabled opcode", 0, 0x76 ^ 0x7e, SCRIPT_ERR_DISABLED_OPCODE},
    };
    for (const Mutation& m : scriptMutations) {
        const Bytes b = Mutated(spk, m);
        EXPECT_EQ(Verify(CScript() << sig << pub, CScript(b.begin(), b.end())), m.expected) << m.what;
    }
}

TEST_F(HandSigned, PayToScriptHashMultisig)
{
    const Bytes pub1 = PubBytes(TestKey(1)), pub2 = PubBytes(TestKey(2)), pub3 = PubBytes(TestKey(3));
    const CScript redeem = CScript() << OP_2 << pub1 << pub2 << pub3 << OP_3 << OP_CHECKMULTISIG;
    const uint160 hash = Hash160(redeem.begin(), redeem.end());
    const CScript scriptPubKey = CScript() << OP_HASH160 << Bytes(hash.begin(), hash.end()) << OP_EQUAL;
    const CTransaction spend = SpendOf(scriptPubKey);
    // Signatures sign the redeem script, in key order.
    const Bytes sig1 = Sign(TestKey(1), redeem, spend), sig3 = Sign(TestKey(3), redeem, spend);
    // As a byte vector the redeem script is pushed as a single item.
    const Bytes redeemBytes(redeem.begin(), redeem.end());

    // OP_0 is the extra element that CHECKMULTISIG pops. It must be present and empty, as two of
    // the checks below show.
    auto spendWith = [&](const Bytes& s1, const Bytes& s3, const Bytes& rs) {
        return CScript() << OP_0 << s1 << s3 << rs;
    };
    EXPECT_EQ(Verify(spendWith(sig1, sig3, redeemBytes), scriptPubKey), SCRIPT_ERR_OK);
    // CHECKMULTISIG goes through signatures and keys once in the same order, so two valid
    // signatures in the wrong order do not match.
    EXPECT_EQ(Verify(spendWith(sig3, sig1, redeemBytes), scriptPubKey), SCRIPT_ERR_EVAL_FALSE);
    EXPECT_EQ(Verify(CScript() << OP_1 << sig1 << sig3 << redeemBytes, scriptPubKey), SCRIPT_ERR_SIG_NULLDUMMY);
    EXPECT_EQ(Verify(CScript() << sig1 << sig3 << redeemBytes, scriptPubKey), SCRIPT_ERR_INVALID_STACK_OPERATION);
    // The NOP is refused although the flags leave out SIGPUSHONLY: spending a script hash demands
    // a push-only scriptSig anyway.
    EXPECT_EQ(Verify(CScript() << OP_NOP << OP_0 << sig1 << sig3 << redeemBytes, scriptPubKey),
              SCRIPT_ERR_SIG_PUSHONLY);

    const Mutation sigMutations[] = {
        {"a byte of R", 6, 0x01, SCRIPT_ERR_EVAL_FALSE},
        {"the fork-id bit", -1, SIGHASH_FORKID, SCRIPT_ERR_SIG_FORKID},
        {"the sequence tag", 0, 0x01, SCRIPT_ERR_SIG_DER},
    };
    // Each change is made to either signature in turn, and the error must not depend on which one
    // is broken.
    for (const Mutation& m : sigMutations) {
        EXPECT_EQ(Verify(spendWith(Mutated(sig1, m), sig3, redeemBytes), scriptPubKey), m.expected) << m.what;
        EXPECT_EQ(Verify(spendWith(sig1, Mutated(sig3, m), redeemBytes), scriptPubKey), m.expected) << m.what;
    }

    // Any change to the redeem script breaks the match with the hash in the output, so it fails
    // there and never runs. That is why all three give the same error, even the one with
    // CHECKMULTISIGVERIFY. Index 40 is in the second key, which spans 36 to 68 after OP_2, the
    // first key and two length bytes.
    const Mutation redeemMutations[] = {
        {"a byte of the second key", 40, 0x01, SCRIPT_ERR_EVAL_FALSE},
        {"the signature count", 0, 0x01, SCRIPT_ERR_EVAL_FALSE},
        {"CHECKMULTISIG into CHECKMULTISIGVERIFY", -1, 0xae ^ 0xaf, SCRIPT_ERR_EVAL_FALSE},
    };
    for (const Mutation& m : redeemMutations)
        EXPECT_EQ(Verify(spendWith(sig1, sig3, Mutated(redeemBytes, m)), scriptPubKey), m.expected) << m.what;

    // A one-byte change of the output script breaks the hash it commits to.
    Bytes spk(scriptPubKey.begin(), scriptPubKey.end());
    // Index 2 is the first byte of the hash, after OP_HASH160 and the length byte.
    spk[2] ^= 0x01;
    EXPECT_EQ(Verify(spendWith(sig1, sig3, redeemBytes), CScript(spk.begin(), spk.end())), SCRIPT_ERR_EVAL_FALSE);
}

// Asking for a clean stack without pay-to-script-hash is an error of the caller, caught by an
// assertion whose text names the absent flag.
TEST(VerifyScriptDeath, CleanStackNeedsP2sh)
{
    const CScript one = CScript() << OP_1;
    EXPECT_DEATH(VerifyScript(one, one, SCRIPT_VERIFY_CLEANSTACK, BaseSignatureChecker()), "SCRIPT_VERIFY_P2SH");
}

TEST(ScriptErrorString, TextsOfTheCodes)
{
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_OK), "No error");
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_UNKNOWN_ERROR), "unknown error");
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_EVAL_FALSE),
                 "Script evaluated without error but finished with a false/empty top stack element");
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_PUBKEYTYPE), "Public key is neither compressed or uncompressed");
    // This code shares the fallback text, so the loop below has to leave it out.
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_CLEANSTACK), "unknown error");
    EXPECT_STREQ(ScriptErrorString(SCRIPT_ERR_SIG_FORKID),
                 "Signature must use SIGHASH_FORKID (QVXO replay protection)");
    EXPECT_STREQ(ScriptErrorString(static_cast<ScriptError>(32)), "unknown error");
    EXPECT_STREQ(ScriptErrorString(static_cast<ScriptError>(-1)), "unknown error");
    // Every other code has a text of its own, and no two share one.
    std::set<std::string> texts;
    // Starts at 2 to pass over success and the unknown error, whose texts are checked above.
    for (int e = 2; e < SCRIPT_ERR_ERROR_COUNT; ++e) {
        if (e == SCRIPT_ERR_CLEANSTACK) continue;
        const std::string text = ScriptErrorString(static_cast<ScriptError>(e));
        EXPECT_NE(text, "unknown error") << e;
        // insert reports false in second when the text is already in the set, which reveals two
        // codes with the same text.
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    // Inserting or removing a code earlier in the enumeration would shift these numbers and stop
    // the build.
    static_assert(SCRIPT_ERR_SIG_PUSHONLY == 25 && SCRIPT_ERR_CLEANSTACK == 29 && SCRIPT_ERR_SIG_FORKID == 31,
                  "the codes are fixed");
}

} // namespace
