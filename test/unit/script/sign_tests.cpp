/*
 * Checks signing from the outside: a scriptSig is produced from a key store and then judged by
 * VerifyScript or by its exact pushes. The tests on SignTest call Fund to make a funding and a
 * spending transaction, add the keys and scripts the signer may know, call Sign, and look at input
 * 0 of txTo. CombineTest builds on this and merges two scriptSigs made by signers that hold
 * different keys. Two tests use DummySignatureCreator, which fills in placeholder signatures
 * without a private key. Failed signing is tested closely too, because it can leave a partial
 * scriptSig that another signer continues.
 */
#include "script/sign.h"

#include "script/keystore.h"
#include "script/standard.h"
#include "script_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using valtype = std::vector<unsigned char>;

// Same value as kMempoolFlags in verify_tests.cpp, so signatures made by the library and
// signatures made by hand are held to the same rules.
constexpr unsigned int STANDARD_SIGNING_FLAGS = 0x107df;

// GoogleTest builds a new fixture for each test, so the store starts empty and a test decides what
// the signer knows. Fund has to run before Sign, ScriptSig or Verifies, because these index vin[0]
// and vout[0] without a check.
class SignTest : public ::testing::Test
{
protected:
    CBasicKeyStore store;
    // The keys must stay declared above the public keys: members are initialised in declaration
    // order, and pub1 to pub3 read them.
    CKey key1 = TestKey(1), key2 = TestKey(2), key3 = TestKey(3);
    CPubKey pub1 = key1.GetPubKey(), pub2 = key2.GetPubKey(), pub3 = key3.GetPubKey();

    CMutableTransaction txFrom;
    CMutableTransaction txTo;

    // A funding transaction paying to scriptPubKey and a transaction spending its output 0.
    void Fund(const CScript& scriptPubKey)
    {
        // Both transactions are rebuilt from nothing, so a second Fund in the same test drops the
        // old scriptSig and lock time.
        txFrom = CMutableTransaction();
        txFrom.vout.push_back(CTxOut(1000, scriptPubKey));
        txTo = CMutableTransaction();
        // The outpoint holds the hash of txFrom, so the output has to be added before this line.
        txTo.vin.push_back(CTxIn(COutPoint(CTransaction(txFrom).GetHash(), 0)));
        // SIGHASH_SINGLE commits to the output with the same index as the input, so input 0 needs
        // this output 0.
        txTo.vout.push_back(CTxOut(900, CScript() << OP_1));
    }

    // Signs input 0 of txTo in place. A false result does not mean an untouched scriptSig: a
    // partial multisig or a redeem-script push may remain. The caller gives the hash type without
    // the fork-id bit, which then appears in the finished signature.
    bool Sign(int hashType = SIGHASH_ALL)
    {
        return SignSignature(store, CTransaction(txFrom), txTo, 0, hashType);
    }

    // Returns a reference into txTo, so a later Fund or Sign changes or invalidates what the
    // caller sees.
    const CScript& ScriptSig() const { return txTo.vin[0].scriptSig; }

    // Whether input 0 of txTo now verifies under the standard flags.
    bool Verifies() const
    {
        // The checker receives a pointer to this transaction, so it must be a named object that
        // lives until VerifyScript returns.
        const CTransaction tx(txTo);
        ScriptError err;
        return VerifyScript(tx.vin[0].scriptSig, txFrom.vout[0].scriptPubKey, STANDARD_SIGNING_FLAGS,
                            TransactionSignatureChecker(&tx, 0), &err);
    }
};

TEST_F(SignTest, EveryStandardShapeSignsAndVerifies)
{
    store.AddKey(key1);
    store.AddKey(key2);
    store.AddKey(key3);
    const CScript multisig = GetScriptForMultisig(2, {pub1, pub2, pub3});
    // A pay-to-script-hash output holds just the hash of this script, so the signer has to find
    // the script itself in the store.
    ASSERT_TRUE(store.AddCScript(multisig));

    struct Case {
        const char* name;
        CScript scriptPubKey;
        size_t signatures;
    };
    const Case cases[] = {
        {"pay-to-key", GetScriptForRawPubKey(pub1), 1},
        {"pay-to-key-hash", GetScriptForDestination(pub2.GetID()), 1},
        {"bare 2-of-3", multisig, 2},
        {"pay-to-script-hash 2-of-3", GetScriptForDestination(CScriptID(multisig)), 2},
    };
    for (const Case& c : cases) {
        // A braced list in a range-for needs one element type. The OR already yields an int, so
        // the two bare constants are cast to match.
        for (const int hashType : {int(SIGHASH_ALL), SIGHASH_ALL | SIGHASH_ANYONECANPAY, int(SIGHASH_SINGLE)}) {
            Fund(c.scriptPubKey);
            ASSERT_TRUE(Sign(hashType)) << c.name << " " << hashType;
            EXPECT_TRUE(Verifies()) << c.name;
            size_t found = 0;
            for (const valtype& push : Pushes(ScriptSig())) {
                // The size test comes first and keeps push[0] from being read on the empty
                // multisig push. It also skips 33-byte keys, while the 105-byte redeem script
                // passes it and is skipped because it starts with 0x52, not 0x30.
                if (push.size() < 60 || push[0] != 0x30) continue; // not a signature
                ++found;
                // The hash type is the last byte of a signature push. SIGHASH_ALL gives 0x01 |
                // 0x40 = 0x41; the mask keeps the comparison to one byte.
                EXPECT_EQ(push.back(), (hashType | SIGHASH_FORKID) & 0xff) << c.name;
            }
            EXPECT_EQ(found, c.signatures) << c.name;

            // Another output script does not accept the signatures.
            txFrom.vout[0].scriptPubKey = GetScriptForDestination(TestKey(9).GetPubKey().GetID());
            // The outpoint in txTo still names the old funding transaction, but Verifies hands
            // over the new script directly, so it is the script that makes this fail.
            EXPECT_FALSE(Verifies()) << c.name;
        }
    }
}

TEST_F(SignTest, PayToKeyHashWithAndWithoutTheKey)
{
    Fund(GetScriptForDestination(pub1.GetID()));
    EXPECT_FALSE(Sign());
    EXPECT_TRUE(ScriptSig().empty());

    store.AddKey(key1);
    // 0x81 is SIGHASH_ALL with SIGHASH_ANYONECANPAY. With the fork-id bit 0x40 added, the
    // signature must end in 0xc1.
    ASSERT_TRUE(Sign(0x81));
    const std::vector<valtype> pushes = Pushes(ScriptSig());
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].back(), 0xc1);
    EXPECT_EQ(pushes[1], Bytes(pub1));
}

TEST_F(SignTest, PartialMultisigKeepsItsSignatures)
{
    Fund(GetScriptForMultisig(2, {pub1, pub2, pub3}));
    store.AddKey(key3);
    EXPECT_FALSE(Sign());
    std::vector<valtype> pushes = Pushes(ScriptSig());
    // One empty push plus the one signature that key3 can give. The empty push feeds the extra
    // element that CHECKMULTISIG pops.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_TRUE(pushes[0].empty());

    // First and third key: the signatures stand in key order.
    store.AddKey(key1);
    ASSERT_TRUE(Sign());
    pushes = Pushes(ScriptSig());
    ASSERT_EQ(pushes.size(), 3u);
    EXPECT_TRUE(pushes[0].empty());
    const CTransaction tx(txTo);
    const TransactionSignatureChecker checker(&tx, 0);
    const CScript& code = txFrom.vout[0].scriptPubKey;
    // CheckSig is called per key because a passing script would not tell which key each signature
    // belongs to. The fork-id flag selects the digest that the signer used.
    EXPECT_TRUE(checker.CheckSig(pushes[1], Bytes(pub1), code, SCRIPT_ENABLE_SIGHASH_FORKID));
    EXPECT_TRUE(checker.CheckSig(pushes[2], Bytes(pub3), code, SCRIPT_ENABLE_SIGHASH_FORKID));
}

TEST_F(SignTest, PayToScriptHashFailures)
{
    const CScript redeem = GetScriptForMultisig(1, {pub1});
    Fund(GetScriptForDestination(CScriptID(redeem)));
    EXPECT_FALSE(Sign());
    EXPECT_TRUE(ScriptSig().empty());

    // Redeem script known, key missing: the redeem-script push stays for another signer.
    store.AddCScript(redeem);
    EXPECT_FALSE(Sign());
    // OP_0 is the multisig's extra element. The valtype wrapper makes << push the redeem script as
    // one data item.
    EXPECT_EQ(ScriptSig(), CScript() << OP_0 << valtype(redeem.begin(), redeem.end()));

    // A redeem script that is itself pay-to-script-hash is refused even with everything known.
    store.AddKey(key1);
    const CScript nested = GetScriptForDestination(CScriptID(redeem));
    store.AddCScript(nested);
    Fund(GetScriptForDestination(CScriptID(nested)));
    EXPECT_FALSE(Sign());

    // Non-standard and null-data outputs cannot be signed.
    for (const CScript& script : {CScript() << OP_RETURN, CScript() << OP_DUP}) {
        Fund(script);
        EXPECT_FALSE(Sign());
    }
}

TEST_F(SignTest, DummySignaturesNeverUnderestimateTheSize)
{
    store.AddKey(key1);
    store.AddKey(key2);
    const CScript multisig = GetScriptForMultisig(2, {pub1, pub2, pub3});
    store.AddCScript(multisig);
    // The creator keeps looking at this store, so keys and scripts added later count too, as
    // DummySignerNeedsThePublicKey shows.
    const DummySignatureCreator dummy(&store);

    const CScript shapes[] = {GetScriptForRawPubKey(pub1), GetScriptForDestination(pub1.GetID()), multisig,
                              GetScriptForDestination(CScriptID(multisig))};
    for (const CScript& scriptPubKey : shapes) {
        CScript dummySig;
        ASSERT_TRUE(ProduceSignature(dummy, scriptPubKey, dummySig));
        // Real signatures with many different digests: none is longer than the placeholder.
        for (int i = 0; i < 64; i++) {
            Fund(scriptPubKey);
            // The lock time is part of the signed digest, so each i gives different R and S
            // values, whose DER lengths can vary. It has to be set between Fund, which resets it,
            // and Sign.
            txTo.nLockTime = i;
            ASSERT_TRUE(Sign());
            EXPECT_LE(ScriptSig().size(), dummySig.size());
        }
    }

    CScript scriptSig;
    ASSERT_TRUE(ProduceSignature(dummy, GetScriptForDestination(pub1.GetID()), scriptSig));
    const std::vector<valtype> pushes = Pushes(scriptSig);
    ASSERT_EQ(pushes.size(), 2u);
    // The placeholder is 72 bytes: 0x30 0x45 announces 69 bytes, made of 2 + 33 for R and 2 + 32
    // for S, and the hash type 0x41 follows. Both numbers begin with 01, so neither is negative or
    // needlessly padded.
    EXPECT_EQ(HexEncode(pushes[0]), "3045022101" + std::string(64, '0') + "022001" + std::string(62, '0') + "41");
    EXPECT_EQ(pushes[1], Bytes(pub1));
}

TEST_F(SignTest, DummySignerNeedsThePublicKey)
{
    const DummySignatureCreator dummy(&store);
    const CScript p2pkh = GetScriptForDestination(pub3.GetID());
    CScript scriptSig;
    EXPECT_FALSE(ProduceSignature(dummy, p2pkh, scriptSig));
    std::vector<valtype> pushes = Pushes(scriptSig);
    // Even on failure the output has both places: the placeholder signature, then an empty push
    // where the unknown key belongs.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_TRUE(pushes[1].empty());

    // A watch-only pay-to-key script is enough to know the key.
    store.AddWatchOnly(GetScriptForRawPubKey(pub3));
    EXPECT_TRUE(ProduceSignature(dummy, p2pkh, scriptSig));
    // Finding the key at index 1 also shows that the second call replaced the earlier scriptSig
    // instead of appending to it.
    EXPECT_EQ(Pushes(scriptSig)[1], Bytes(pub3));
}

class CombineTest : public SignTest
{
protected:
    CScript Combine(const CScript& a, const CScript& b)
    {
        // The transaction is needed because a bare signature does not say which key made it; that
        // shows when it is checked against the digest.
        return CombineSignatures(txFrom.vout[0].scriptPubKey, CTransaction(txTo), 0, a, b);
    }

    // The scriptSig that a store holding only `key` produces for the current transaction.
    CScript SignedBy(const CKey& key, const CScript& redeem = CScript())
    {
        // A separate store keeps the fixture's own store out of it, and signing a copy of txTo
        // leaves the shared transaction unsigned. The result of SignSignature is ignored, since
        // half-signed scripts are what the merge tests want.
        CBasicKeyStore one;
        one.AddKey(key);
        if (!redeem.empty()) one.AddCScript(redeem);
        CMutableTransaction tx = txTo;
        SignSignature(one, CTransaction(txFrom), tx, 0, SIGHASH_ALL);
        return tx.vin[0].scriptSig;
    }
};

TEST_F(CombineTest, MultisigHalvesMergeInKeyOrder)
{
    const CScript multisig = GetScriptForMultisig(2, {pub1, pub2});
    Fund(multisig);
    const CScript a = SignedBy(key1), b = SignedBy(key2);
    // Index 0 is the empty extra element, so the signature is at index 1.
    const valtype sigA = Pushes(a)[1], sigB = Pushes(b)[1];
    const CScript expected = CScript() << OP_0 << sigA << sigB;

    EXPECT_EQ(Combine(a, b), expected);
    EXPECT_EQ(Combine(b, a), expected);
    txTo.vin[0].scriptSig = Combine(b, a);
    EXPECT_TRUE(Verifies());

    // The same signature twice is placed once; one that fits no key is dropped.
    EXPECT_EQ(Combine(a, a), CScript() << OP_0 << sigA << OP_0);
    // This signature is well formed and carries a proper hash type, but it is made by another key
    // over another digest. It must be dropped because it does not verify, not because of its
    // shape.
    valtype stranger;
    ASSERT_TRUE(TestKey(9).Sign(uint256(), stranger));
    stranger.push_back(SIGHASH_ALL | SIGHASH_FORKID);
    EXPECT_EQ(Combine(a, CScript() << OP_0 << stranger), CScript() << OP_0 << sigA << OP_0);
    // Places without a signature are filled with OP_0, so a 2-of-2 with nothing signed still has
    // three pushes.
    EXPECT_EQ(Combine(CScript(), CScript()), CScript() << OP_0 << OP_0 << OP_0);
}

// A key listed twice takes its signature at both places: merging a complete scriptSig with an
// empty one must not make it incomplete.
TEST_F(CombineTest, RepeatedKeyKeepsItsSignatureAtEveryPlace)
{
    Fund(GetScriptForMultisig(2, {pub1, pub1}));
    const CScript complete = SignedBy(key1);
    txTo.vin[0].scriptSig = complete;
    ASSERT_TRUE(Verifies());
    const valtype sig = Pushes(complete)[1];

    // Both argument orders are tried, so the result cannot depend on which side is empty.
    for (const CScript& merged : {Combine(complete, CScript()), Combine(CScript(), complete)}) {
        EXPECT_EQ(merged, CScript() << OP_0 << sig << sig);
        txTo.vin[0].scriptSig = merged;
        EXPECT_TRUE(Verifies());
    }
}

TEST_F(CombineTest, KeyHashAndScriptHashMerges)
{
    Fund(GetScriptForDestination(pub1.GetID()));
    const CScript signed1 = SignedBy(key1);
    const std::vector<valtype> pushes = Pushes(signed1);
    EXPECT_EQ(Combine(CScript(), signed1), CScript() << pushes[0] << pushes[1]);
    // A lone empty push counts as nothing signed, so the complete side is kept.
    EXPECT_EQ(Combine(signed1, CScript() << OP_0), signed1);

    // Pay-to-script-hash 2-of-2: each party signs half; the merge completes it.
    const CScript redeem = GetScriptForMultisig(2, {pub1, pub2});
    Fund(GetScriptForDestination(CScriptID(redeem)));
    const CScript a = SignedBy(key1, redeem), b = SignedBy(key2, redeem);
    EXPECT_EQ(Combine(CScript(), b), b);
    EXPECT_EQ(Combine(a, CScript()), a);
    const CScript merged = Combine(a, b);
    // The redeem script goes last, because pay-to-script-hash takes the top stack element as the
    // script to run.
    const CScript expected = CScript() << OP_0 << Pushes(a)[1] << Pushes(b)[1] << valtype(redeem.begin(), redeem.end());
    EXPECT_EQ(merged, expected);
    txTo.vin[0].scriptSig = merged;
    EXPECT_TRUE(Verifies());
}

// With no known script type there is no way to tell which signature fits, so the number of pushes
// decides: two beat one in either order, and on a tie the first argument wins.
TEST_F(CombineTest, NonStandardTakesTheLongerStack)
{
    Fund(CScript() << OP_DUP);
    const CScript one = CScript() << valtype{1};
    const CScript two = CScript() << valtype{2} << valtype{3};
    EXPECT_EQ(Combine(one, two), two);
    EXPECT_EQ(Combine(two, one), two);
    EXPECT_EQ(Combine(one, CScript() << valtype{4}), one);
}

} // namespace
