/*
 * Drives the in-memory key store through its public calls: keys filed by key id, redeem scripts
 * filed by script id, watch-only scripts with the public keys found in them, and the empty HD
 * chain. Tests look at what a failed lookup leaves in the output argument as well as at its return
 * value. A fresh store is made for each test, and for each watch-only case, so no entry carries
 * over.
 */
#include "script/keystore.h"

#include "script_test_util.h"
#include "../util/log_capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KeyStore, KeysAreFiledUnderTheGivenPublicKey)
{
    CBasicKeyStore store;
    // One secret has two public key forms, and their ids differ. AddKey files the key under the
    // form that its own compression setting selects, so the uncompressed id stays unknown until
    // AddKeyPubKey names it.
    const CKey key = TestKey(7, true);
    const CPubKey compressed = key.GetPubKey();
    const CPubKey uncompressed = TestKey(7, false).GetPubKey();

    EXPECT_TRUE(store.AddKey(key));
    EXPECT_TRUE(store.HaveKey(compressed.GetID()));
    EXPECT_FALSE(store.HaveKey(uncompressed.GetID()));
    EXPECT_TRUE(store.AddKeyPubKey(key, uncompressed));
    EXPECT_TRUE(store.HaveKey(uncompressed.GetID()));

    // No check that the pair belongs together.
    const CPubKey other = TestKey(8).GetPubKey();
    EXPECT_TRUE(store.AddKeyPubKey(key, other));
    CKey got;
    ASSERT_TRUE(store.GetKey(other.GetID(), got));
    EXPECT_TRUE(got == key);

    // GetKeys replaces what the caller's set held.
    std::set<CKeyID> ids{TestKey(9).GetPubKey().GetID()};
    store.GetKeys(ids);
    EXPECT_EQ(ids, (std::set<CKeyID>{compressed.GetID(), uncompressed.GetID(), other.GetID()}));

    CPubKey pub;
    ASSERT_TRUE(store.GetPubKey(compressed.GetID(), pub));
    EXPECT_EQ(pub, compressed);

    // Misses leave outputs untouched.
    const CKeyID unknown = TestKey(10).GetPubKey().GetID();
    EXPECT_FALSE(store.GetKey(unknown, got));
    EXPECT_TRUE(got == key);
    EXPECT_FALSE(store.GetPubKey(unknown, pub));
    EXPECT_EQ(pub, compressed);
}

TEST(KeyStore, RedeemScriptsUpToTheElementLimit)
{
    CBasicKeyStore store;
    // The two scripts differ by a single byte in length, so the size alone decides between them.
    const std::vector<unsigned char> maxBytes(520, 0x51), overBytes(521, 0x51);
    const CScript max(maxBytes.begin(), maxBytes.end());
    const CScript over(overBytes.begin(), overBytes.end());
    EXPECT_TRUE(store.AddCScript(max));
    EXPECT_TRUE(store.HaveCScript(CScriptID(max)));
    CScript got;
    ASSERT_TRUE(store.GetCScript(CScriptID(max), got));
    EXPECT_EQ(got, max);

    LogCapture log;
    EXPECT_FALSE(store.AddCScript(over));
    // The captured log is compared as a whole, so the accepted script must not have logged
    // anything after the capture began, and the refusal exactly this line.
    EXPECT_EQ(log.Finish(), "ERROR: CBasicKeyStore::AddCScript(): redeemScripts > 520 bytes are invalid\n");
    EXPECT_FALSE(store.HaveCScript(CScriptID(over)));
    EXPECT_FALSE(store.GetCScript(CScriptID(over), got));
    EXPECT_EQ(got, max);
}

TEST(KeyStore, WatchOnlyScriptsAndTheirKeys)
{
    const CPubKey key = TestKey(11).GetPubKey();
    const std::string keyHex = HexEncode(Bytes(key));
    const CKeyID keyID = key.GetID();
    struct Case {
        const char* name;
        std::string hex;
        // Whether watching the script also makes the public key available to GetPubKey.
        bool addsKey;
    };
    // In the plain case 21 pushes 33 bytes, the key, and ac is OP_CHECKSIG. 4c21 pushes the same
    // 33 bytes by way of PUSHDATA1. The mismatched header 04 announces 65 bytes where 33 are
    // pushed. Scripts that yield no key are still watched like the others.
    const Case cases[] = {
        {"bare pay-to-key", "21" + keyHex + "ac", true},
        {"key pushed with PUSHDATA1", "4c21" + keyHex + "ac", true},
        {"trailing truncated push is ignored", "21" + keyHex + "ac4c", true},
        {"not a curve point", "21" + std::string("02") + std::string(64, '0') + "ac", false},
        {"second CHECKSIG", "21" + keyHex + "acac", false},
        {"pay-to-key-hash", "76a914" + HexEncode(keyID.begin(), keyID.end()) + "88ac", false},
        {"header length mismatch", "21" + std::string("04") + keyHex.substr(2) + "ac", false},
    };
    for (const Case& c : cases) {
        CBasicKeyStore store;
        const CScript script = ScriptFromHex(c.hex);
        EXPECT_FALSE(store.HaveWatchOnly()) << c.name;
        EXPECT_TRUE(store.AddWatchOnly(script)) << c.name;
        EXPECT_TRUE(store.HaveWatchOnly()) << c.name;
        EXPECT_TRUE(store.HaveWatchOnly(script)) << c.name;
        CPubKey got;
        EXPECT_EQ(store.GetPubKey(key.GetID(), got), c.addsKey) << c.name;
        if (c.addsKey) {
            EXPECT_EQ(got, key) << c.name;
        }
        // Watching gives at most the public key; the store has no private key for it.
        EXPECT_FALSE(store.HaveKey(key.GetID())) << c.name;

        EXPECT_TRUE(store.RemoveWatchOnly(script)) << c.name;
        EXPECT_FALSE(store.HaveWatchOnly(script)) << c.name;
        // Removing the script takes its public key out of the store too.
        EXPECT_FALSE(store.GetPubKey(key.GetID(), got)) << c.name;
        EXPECT_TRUE(store.RemoveWatchOnly(script)) << c.name; // absent: no error
    }
}

// A derived store's keys reach GetPubKey through the virtual GetKey, with the lock held twice.
class OverridingStore : public CBasicKeyStore
{
public:
    // It is not added to the base store, so a lookup that bypassed the override would miss it.
    CKey extra = TestKey(12);
    bool GetKey(const CKeyID& address, CKey& keyOut) const override
    {
        LOCK(cs_KeyStore);
        if (address == extra.GetPubKey().GetID()) {
            keyOut = extra;
            return true;
        }
        return CBasicKeyStore::GetKey(address, keyOut);
    }
};

TEST(KeyStore, GetPubKeyAsksTheVirtualGetKey)
{
    OverridingStore store;
    CPubKey got;
    {
        // The override locks cs_KeyStore again on this same thread, which works only with a
        // recursive mutex.
        LOCK(store.cs_KeyStore);
        ASSERT_TRUE(store.GetPubKey(store.extra.GetPubKey().GetID(), got));
    }
    EXPECT_EQ(got, store.extra.GetPubKey());
}

TEST(KeyStore, EmptyHdChainAndReserveScript)
{
    CBasicKeyStore store;
    CHDChain chain;
    EXPECT_FALSE(store.GetHDChain(chain));
    EXPECT_TRUE(chain.IsNull());

    CReserveScript reserve;
    EXPECT_TRUE(reserve.reserveScript.empty());
    reserve.KeepScript();
    EXPECT_TRUE(reserve.reserveScript.empty());
}

} // namespace
