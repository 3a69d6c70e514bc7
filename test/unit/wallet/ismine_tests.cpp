// Ownership of output scripts over a key store: the spendable, watch-only and foreign classes of
// every template, the redeem-script recursion, and the keys a script touches.
#include "key/key.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "wallet/crypto_keystore.h"
#include "wallet/ismine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Keys are random on each run, so the cases can compare relations between keys and scripts but no
// fixed bytes.
CKey NewKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

CScript P2PKH(const CKey& key) { return GetScriptForDestination(key.GetPubKey().GetID()); }
// Holds the hash of the redeem script alone, so classification can look inside only after
// AddCScript has stored that script.
CScript P2SH(const CScript& redeem) { return GetScriptForDestination(CScriptID(redeem)); }

// Three keys, the first two held; scripts built over them.
struct Keys {
    CKey a = NewKey();
    CKey b = NewKey();
    CKey c = NewKey();
    // Must stay below a, b and c: members are initialized in declaration order, and this
    // initializer reads their public keys.
    CScript multisig = GetScriptForMultisig(2, {a.GetPubKey(), b.GetPubKey(), c.GetPubKey()});
    CScript nonstandard = CScript() << OP_1 << OP_ADD;
};

// One row of the table. name is printed when the check fails; setUp works on an empty store with
// keys made for that row.
struct Case {
    std::string name;
    // Fills the store and returns the script to classify.
    std::function<CScript(CBasicKeyStore&, const Keys&)> setUp;
    isminetype expected;
};

TEST(IsMineTest, ClassifiesEveryTemplate)
{
    const std::vector<Case> cases{
        {"key hash, key held", [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); return P2PKH(k.a); },
         OWN_SPENDABLE},
        {"bare key, key held",
         [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); return GetScriptForRawPubKey(k.a.GetPubKey()); },
         OWN_SPENDABLE},
        {"key hash of another key", [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); return P2PKH(k.b); },
         OWN_NONE},
        {"watched key hash, public key unknown",
         [](CBasicKeyStore& s, const Keys& k) { s.AddWatchOnly(P2PKH(k.a)); return P2PKH(k.a); },
         OWN_WATCH_UNSOLVABLE},
        {"watched key hash, public key known through its watched bare key",
         [](CBasicKeyStore& s, const Keys& k) {
             // The watched bare key hands its public key to the store, which turns the row above
             // from unsolvable into solvable.
             s.AddWatchOnly(P2PKH(k.a));
             s.AddWatchOnly(GetScriptForRawPubKey(k.a.GetPubKey()));
             return P2PKH(k.a);
         },
         OWN_WATCH_SOLVABLE},
        {"2-of-3 with two keys",
         [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); s.AddKey(k.b); return k.multisig; }, OWN_NONE},
        {"2-of-3 with all three keys",
         [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); s.AddKey(k.b); s.AddKey(k.c); return k.multisig; },
         OWN_SPENDABLE},
        {"watched 2-of-3 with two keys",
         [](CBasicKeyStore& s, const Keys& k) {
             // Two keys would do to sign, but a multisig counts as spendable only with all of its
             // keys held, so here the watch decides.
             s.AddKey(k.a);
             s.AddKey(k.b);
             s.AddWatchOnly(k.multisig);
             return k.multisig;
         },
         OWN_WATCH_SOLVABLE},
        {"script hash, spendable redeem script stored",
         [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); s.AddCScript(P2PKH(k.a)); return P2SH(P2PKH(k.a)); },
         OWN_SPENDABLE},
        {"script hash, redeem script not stored",
         [](CBasicKeyStore& s, const Keys& k) { s.AddKey(k.a); return P2SH(P2PKH(k.a)); }, OWN_NONE},
        {"watched script hash, redeem script not stored",
         [](CBasicKeyStore& s, const Keys& k) {
             // Holding key a does not help: nothing in the store links the hash to P2PKH(a), so
             // the watch is all that is known.
             s.AddKey(k.a);
             s.AddWatchOnly(P2SH(P2PKH(k.a)));
             return P2SH(P2PKH(k.a));
         },
         OWN_WATCH_UNSOLVABLE},
        {"watched script hash, redeem script stored",
         [](CBasicKeyStore& s, const Keys& k) {
             // One held key of the two required is still solvable; the difference from the row
             // above is the stored redeem script.
             s.AddKey(k.a);
             s.AddCScript(k.multisig);
             s.AddWatchOnly(P2SH(k.multisig));
             return P2SH(k.multisig);
         },
         OWN_WATCH_SOLVABLE},
        {"script hash whose redeem script alone is watched",
         [](CBasicKeyStore& s, const Keys& k) {
             // A watch is on one exact script. The redeem script is watched and stored, yet the
             // script hash around it stays foreign until it is watched itself.
             s.AddCScript(P2PKH(k.a));
             s.AddWatchOnly(P2PKH(k.a));
             return P2SH(P2PKH(k.a));
         },
         OWN_NONE},
        {"non-standard, watched",
         [](CBasicKeyStore& s, const Keys& k) { s.AddWatchOnly(k.nonstandard); return k.nonstandard; },
         OWN_WATCH_UNSOLVABLE},
        {"non-standard, not watched", [](CBasicKeyStore&, const Keys& k) { return k.nonstandard; }, OWN_NONE},
        {"null data, watched",
         [](CBasicKeyStore& s, const Keys&) {
             // Can never be spent, but a watch needs no way to spend: being in the watch set is
             // enough.
             const CScript data = CScript() << OP_RETURN << std::vector<unsigned char>{1, 2, 3};
             s.AddWatchOnly(data);
             return data;
         },
         OWN_WATCH_UNSOLVABLE},
    };
    for (const Case& c : cases) {
        CBasicKeyStore store;
        const Keys keys;
        const CScript script = c.setUp(store, keys);
        EXPECT_EQ(IsMine(store, script), c.expected) << c.name;
    }
}

TEST(IsMineTest, ALockedEncryptedKeyIsSpendable)
{
    CCryptoKeyStore store;
    const CKey key = NewKey();
    // Encrypted mode with no master key in memory: locked.
    ASSERT_TRUE(store.AddCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 7)));
    ASSERT_TRUE(store.IsLocked());
    // The stored secret is filler that could not be used to sign. The class follows from the key
    // being on record, so locking a wallet leaves ownership unchanged.
    EXPECT_EQ(IsMine(store, P2PKH(key)), OWN_SPENDABLE);
}

TEST(IsMineTest, DestinationsClassifyTheirScripts)
{
    CBasicKeyStore store;
    const CKey key = NewKey();
    store.AddKey(key);
    EXPECT_EQ(IsMineDestination(store, key.GetPubKey().GetID()), OWN_SPENDABLE);
    // The key is held, but P2PKH(key) was never stored as a redeem script, so its hash is foreign.
    EXPECT_EQ(IsMineDestination(store, CScriptID(P2PKH(key))), OWN_NONE);

    // No destination is the empty script: foreign until the empty script is watched.
    EXPECT_EQ(IsMineDestination(store, CNoDestination()), OWN_NONE);
    store.AddWatchOnly(CScript());
    EXPECT_EQ(IsMineDestination(store, CNoDestination()), OWN_WATCH_UNSOLVABLE);
}

TEST(IsMineTest, FiltersAreMasks)
{
    // 3 covers both watch classes, and 7 = 3 + 4 adds the spendable class, which the last check
    // keeps apart from the watch mask.
    EXPECT_EQ(OWN_WATCH, 3);
    EXPECT_EQ(OWN_ALL, 7);
    EXPECT_TRUE(OWN_WATCH_UNSOLVABLE & OWN_WATCH);
    EXPECT_TRUE(OWN_WATCH_SOLVABLE & OWN_WATCH);
    EXPECT_FALSE(OWN_SPENDABLE & OWN_WATCH);
}

TEST(CollectAffectedKeysTest, ListsHeldKeysInOrderThroughRedeemScripts)
{
    CBasicKeyStore store;
    const Keys k;
    // b is left out so that the result shows both the filter and the order: a, b, c gives a, c.
    store.AddKey(k.a);
    store.AddKey(k.c);
    const CKeyID a = k.a.GetPubKey().GetID();
    const CKeyID c = k.c.GetPubKey().GetID();

    std::vector<CKeyID> keys;
    CollectAffectedKeys(store, k.multisig, keys);
    EXPECT_EQ(keys, (std::vector<CKeyID>{a, c}));

    // A stored redeem script is followed; duplicates stay.
    const CScript redeem = GetScriptForMultisig(1, {k.c.GetPubKey(), k.b.GetPubKey(), k.c.GetPubKey()});
    store.AddCScript(redeem);
    keys.clear();
    CollectAffectedKeys(store, P2SH(redeem), keys);
    // The redeem script lists c, b, c: b is not held and c comes twice, so a caller that wants
    // distinct keys must remove repeats itself.
    EXPECT_EQ(keys, (std::vector<CKeyID>{c, c}));

    // Keys not held, redeem scripts not stored and scripts without destinations add nothing.
    keys.clear();
    CollectAffectedKeys(store, P2PKH(k.b), keys);
    // a is held, but the redeem script was not stored, so the search ends at the hash.
    CollectAffectedKeys(store, P2SH(P2PKH(k.a)), keys);
    CollectAffectedKeys(store, k.nonstandard, keys);
    EXPECT_TRUE(keys.empty());
}

} // namespace
