// The encrypting key store: its modes and lock states, the conversion of plain keys, the unlock
// checks (with the fatal path of a wallet whose keys decrypt only in part), mixing-only access and
// the encrypted HD chain.
#include "chain/log_capture.h"
#include "crypto_keystore_test_util.h"

#include "crypto/hash.h"
#include "serialize/streams.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "wallet/crypter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;
using Bytes = std::vector<unsigned char>;

// Takes an encrypting key store through its plain, locked, mixing-only and unlocked states and
// checks what each lets callers do with keys and with an HD chain. The fixture holds one store,
// its master key and a counter fed by the store's status signal. Tests add plain keys, convert
// them with EncryptKeys and then lock or unlock. Expected ciphertexts are computed apart from the
// store, so that a change of format shows. Keys are kept sorted by id, the order in which the
// store walks them, so an index tells which key an unlock meets first.
const char* const CORRUPT_LINE = "The wallet is probably corrupted: Some keys decrypt but not all.\n";

// The secret of key encrypted as the store files it under pubkey.
Bytes CryptedSecret(const SecureVector& master, const CKey& key, const CPubKey& pubkey)
{
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function with a
    // result cannot do.
    Bytes crypted;
    EXPECT_TRUE(EncryptSecret(master, SecureVector(key.begin(), key.end()), CryptedKeyIV(pubkey), crypted));
    return crypted;
}

template <typename T>
std::string DiskHex(const T& value)
{
    CDataStream ss(SER_DISK, 0);
    // Comparing the serialized form of two objects covers whatever a file would hold of them, with
    // no need to read field by field.
    ss << value;
    return HexEncode(ss.begin(), ss.end());
}

class CryptoKeyStoreTest : public ::testing::Test
{
protected:
    // A store holding n keys, encrypted under master and left locked.
    void EncryptNewKeys(size_t n)
    {
        // The plain keys stay in the fixture, so that a test can compare a decrypted key with its
        // source or damage one by index.
        keys = NewKeysInIdOrder(n);
        for (const CKey& key : keys) ASSERT_TRUE(store.AddKey(key));
        // With n = 0 there is nothing to convert, but the store still enters encrypted mode; the
        // test of a store with only a chain relies on this.
        ASSERT_TRUE(store.EncryptKeys(master));
        ASSERT_TRUE(store.IsLocked());
    }

    // Replaces the encrypted secret of keys[i] by another key's, filed under keys[i]'s public key.
    void DamageKey(size_t i)
    {
        CKey other;
        other.MakeNewKey(true);
        const CPubKey pubkey = keys[i].GetPubKey();
        // The IV belongs to pubkey and the master key is the right one, so the ciphertext itself
        // decrypts well. What comes out is a secret that does not match pubkey, and that is the
        // damage. Adding it works on a locked store, as no master key is needed to file a
        // ciphertext.
        ASSERT_TRUE(store.AddCryptedKey(pubkey, CryptedSecret(master, other, pubkey)));
    }

    int CountStatusChanges()
    {
        return nStatusChanges;
    }

    void SetUp() override
    {
        // The slot writes to a member of this fixture. The store is a member too, so the
        // connection ends with the fixture and is not cut by hand.
        store.NotifyStatusChanged.connect([this](CCryptoKeyStore* changed) {
            EXPECT_EQ(changed, &store);
            ++nStatusChanges;
        });
    }

    const SecureVector master = MasterKey(0x4d);
    TestCryptoKeyStore store;
    std::vector<CKey> keys;
    // Counts from SetUp to the end of the test without a reset, so a test with several steps has
    // to compare differences.
    int nStatusChanges = 0;
};

TEST_F(CryptoKeyStoreTest, IsLockedInEachState)
{
    // Rows are matched by index with the look() calls below and must keep their order. The two
    // answers differ in the mixing-only state alone: locked for ordinary use, open for mixing.
    const struct {
        const char* state;
        bool locked;
        bool lockedForMixing;
    } expected[] = {
        {"plain", false, false},
        {"encrypted, locked", true, true},
        {"unlocked for mixing only", true, false},
        {"unlocked", false, false},
    };
    std::vector<std::pair<bool, bool>> seen;
    const auto look = [&] { seen.emplace_back(store.IsLocked(false), store.IsLocked(true)); };

    keys = NewKeysInIdOrder(2);
    ASSERT_TRUE(store.AddKey(keys[0]));
    look();
    ASSERT_TRUE(store.EncryptKeys(master));
    look();
    ASSERT_TRUE(store.Unlock(master, true));
    look();
    // No Lock in between: a full unlock lifts the mixing-only limit directly.
    ASSERT_TRUE(store.Unlock(master, false));
    look();

    // Stops the test if looks and rows differ in number, before the loop indexes expected.
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].locked) << expected[i].state;
        EXPECT_EQ(seen[i].second, expected[i].lockedForMixing) << expected[i].state;
    }
}

TEST_F(CryptoKeyStoreTest, LockStateTransitions)
{
    EncryptNewKeys(2);
    enum State { LOCKED, MIXING, UNLOCKED };
    const auto state = [&] {
        // Asked first because it tells LOCKED from the rest. A mixing-only store answers false
        // here and true to IsLocked(false), which gives MIXING; an unlocked one answers false to
        // both.
        if (store.IsLocked(true)) return LOCKED;
        return store.IsLocked(false) ? MIXING : UNLOCKED;
    };
    const auto enter = [&](State from) {
        // Every case starts from a locked store, so the outcome of the case before has no
        // influence on it.
        ASSERT_TRUE(store.Lock());
        if (from == MIXING) {
            ASSERT_TRUE(store.Unlock(master, true));
        }
        if (from == UNLOCKED) {
            ASSERT_TRUE(store.Unlock(master));
        }
        ASSERT_EQ(state(), from);
    };
    // Two rules are easy to break here. Lock(true) narrows an unlocked store to mixing but never
    // opens a locked one, and Unlock(master, true) narrows an unlocked store as well. A wrong key
    // leaves the state as it was, even where the store is already open.
    const struct {
        State from;
        const char* event;
        std::function<bool()> act;
        bool result;
        State to;
    } cases[] = {
        {LOCKED, "Unlock", [&] { return store.Unlock(master); }, true, UNLOCKED},
        {MIXING, "Unlock", [&] { return store.Unlock(master); }, true, UNLOCKED},
        {LOCKED, "Unlock for mixing", [&] { return store.Unlock(master, true); }, true, MIXING},
        {UNLOCKED, "Unlock for mixing", [&] { return store.Unlock(master, true); }, true, MIXING},
        {UNLOCKED, "Lock", [&] { return store.Lock(); }, true, LOCKED},
        {MIXING, "Lock", [&] { return store.Lock(); }, true, LOCKED},
        {UNLOCKED, "Lock allowing mixing", [&] { return store.Lock(true); }, true, MIXING},
        {LOCKED, "Lock allowing mixing", [&] { return store.Lock(true); }, true, LOCKED},
        {UNLOCKED, "Unlock with a wrong key", [&] { return store.Unlock(MasterKey(1)); }, false, UNLOCKED},
        {MIXING, "Unlock with a wrong key", [&] { return store.Unlock(MasterKey(1)); }, false, MIXING},
        {LOCKED, "Unlock with a wrong key", [&] { return store.Unlock(MasterKey(1)); }, false, LOCKED},
    };
    for (const auto& c : cases) {
        enter(c.from);
        // Read after enter(), whose own Lock and Unlock calls raise the counter too.
        const int nBefore = CountStatusChanges();
        EXPECT_EQ(c.act(), c.result) << c.event << " from " << c.from;
        EXPECT_EQ(state(), c.to) << c.event << " from " << c.from;
        // Each Lock and each successful Unlock is announced, nothing else.
        EXPECT_EQ(CountStatusChanges() - nBefore, c.result ? 1 : 0) << c.event << " from " << c.from;
    }
}

// The empty store is the sharper case: it is able to enter encrypted mode, as the next test shows,
// and a mere Lock or Unlock must not take it there.
TEST_F(CryptoKeyStoreTest, LockAndUnlockOfAPlainStoreChangeNothing)
{
    // Empty (as a plain HD wallet's key map is) and with a key.
    for (const bool fWithKey : {false, true}) {
        TestCryptoKeyStore plain;
        CKey key;
        key.MakeNewKey(true);
        if (fWithKey) {
            ASSERT_TRUE(plain.AddKey(key));
        }
        int nChanges = 0;
        // The fixture's counter listens to its own store, so this one needs a separate count.
        plain.NotifyStatusChanged.connect([&](CCryptoKeyStore*) { ++nChanges; });

        EXPECT_FALSE(plain.Lock()) << fWithKey;
        EXPECT_FALSE(plain.Lock(true)) << fWithKey;
        EXPECT_FALSE(plain.Unlock(master)) << fWithKey;
        EXPECT_FALSE(plain.IsCrypted()) << fWithKey;
        EXPECT_FALSE(plain.IsLocked()) << fWithKey;
        EXPECT_EQ(nChanges, 0) << fWithKey;

        // Still plain: new plain keys are taken.
        CKey another;
        another.MakeNewKey(false);
        EXPECT_TRUE(plain.AddKey(another)) << fWithKey;
        CKey found;
        EXPECT_TRUE(plain.GetKey(another.GetPubKey().GetID(), found)) << fWithKey;
    }
}

// One plain key blocks each way into encrypted mode tried here: a crypted key, the bare switch and
// a crypted chain. Otherwise plain and encrypted keys would stand side by side. A store without
// keys enters the mode with its first crypted key, and is locked because it has not been given a
// master key.
TEST_F(CryptoKeyStoreTest, OnlyAStoreWithoutPlainKeysEntersEncryptedMode)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const Bytes crypted = CryptedSecret(master, key, pubkey);

    TestCryptoKeyStore withKeys;
    ASSERT_TRUE(withKeys.AddKey(key));
    EXPECT_FALSE(withKeys.AddCryptedKey(pubkey, crypted));
    EXPECT_FALSE(withKeys.SetCrypted());
    CHDChain cryptedChain;
    cryptedChain.SetSeed(SecureVector(32, 9), true);
    // Without the flag the chain would be refused for that reason, and the check below would say
    // nothing about the plain key.
    cryptedChain.SetCrypted(true);
    EXPECT_FALSE(withKeys.SetCryptedHDChain(cryptedChain));
    EXPECT_FALSE(withKeys.IsCrypted());

    TestCryptoKeyStore empty;
    EXPECT_TRUE(empty.AddCryptedKey(pubkey, crypted));
    EXPECT_TRUE(empty.IsCrypted());
    EXPECT_TRUE(empty.IsLocked());
    EXPECT_TRUE(empty.HaveKey(pubkey.GetID()));
    EXPECT_TRUE(empty.Unlock(master));
}

TEST_F(CryptoKeyStoreTest, EncryptKeysMovesEveryKeyAndKeepsTheFormat)
{
    keys = NewKeysInIdOrder(3);
    keys[1].MakeNewKey(false); // one uncompressed key
    // The replaced key has a new id. The order must be restored because the recorded calls are
    // compared with keys by index.
    SortByKeyId(keys);
    for (const CKey& key : keys) ASSERT_TRUE(store.AddKey(key));

    // Every key is filed with the ciphertext of its secret under the double SHA-256 of its public
    // key: the "ckey" records of files written by other versions must decrypt.
    struct Recorder : TestCryptoKeyStore {
        std::vector<std::pair<CPubKey, Bytes>> added;
        // Notes the call and passes it on, so the conversion runs as usual while the test sees the
        // exact bytes that are filed.
        bool AddCryptedKey(const CPubKey& pubkey, const Bytes& crypted) override
        {
            added.emplace_back(pubkey, crypted);
            return TestCryptoKeyStore::AddCryptedKey(pubkey, crypted);
        }
    } recorder;
    for (const CKey& key : keys) ASSERT_TRUE(recorder.AddKey(key));
    ASSERT_TRUE(recorder.EncryptKeys(master));
    ASSERT_EQ(recorder.added.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(recorder.added[i].first, keys[i].GetPubKey());
        EXPECT_EQ(recorder.added[i].second, CryptedSecret(master, keys[i], keys[i].GetPubKey()));
        // The 32-byte secret fills two 16-byte cipher blocks exactly, so the padding adds a whole
        // block: 32 + 16 = 48.
        EXPECT_EQ(recorder.added[i].second.size(), 48u);
    }

    ASSERT_TRUE(store.EncryptKeys(master));
    EXPECT_FALSE(store.EncryptKeys(master)); // once only
    std::set<CKeyID> ids;
    store.GetKeys(ids);
    EXPECT_EQ(ids.size(), keys.size());

    for (const CKey& key : keys) {
        const CKeyID id = key.GetPubKey().GetID();
        EXPECT_TRUE(store.HaveKey(id));
        CPubKey pubkey;
        ASSERT_TRUE(store.GetPubKey(id, pubkey)); // public keys stay readable while locked
        EXPECT_EQ(pubkey, key.GetPubKey());
        CKey found;
        // The private key needs the master key, which a locked store does not hold.
        EXPECT_FALSE(store.GetKey(id, found));
    }

    ASSERT_TRUE(store.Unlock(master));
    for (const CKey& key : keys) {
        CKey found;
        ASSERT_TRUE(store.GetKey(key.GetPubKey().GetID(), found));
        EXPECT_TRUE(found == key);
    }
}

TEST_F(CryptoKeyStoreTest, AFailedConversionStopsAtOnceInEncryptedMode)
{
    keys = NewKeysInIdOrder(3);
    for (const CKey& key : keys) ASSERT_TRUE(store.AddKey(key));
    // With 1, the test store takes the first crypted key and then fails, so the conversion of
    // three keys breaks off after keys[0].
    store.nCryptedKeysBeforeFailure = 1;
    EXPECT_FALSE(store.EncryptKeys(master));
    EXPECT_TRUE(store.IsCrypted());
    std::set<CKeyID> ids;
    store.GetKeys(ids);
    // The store is in encrypted mode by now and lists crypted keys, so the keys not yet converted
    // no longer appear.
    EXPECT_EQ(ids, std::set<CKeyID>{keys[0].GetPubKey().GetID()});
}

// When no key decrypts, the likely cause is a wrong passphrase. The store just says no: nothing is
// logged as corruption, no message is shown and the node goes on.
TEST_F(CryptoKeyStoreTest, AWrongKeyFailingOnTheFirstKeyIsAPlainRefusal)
{
    EncryptNewKeys(3);
    // The watch and the log capture must exist before the Unlock whose output they collect.
    FatalPathWatch watch;
    LogCapture log;
    EXPECT_FALSE(store.Unlock(MasterKey(0x01)));
    EXPECT_EQ(log.Take().find("corrupted"), std::string::npos);
    EXPECT_TRUE(watch.messages.empty());
    EXPECT_FALSE(ShutdownRequested());
    EXPECT_TRUE(store.IsLocked());
}

// keys[0] decrypts, which proves the master key right, and then keys[1] does not match its public
// key. A wrong passphrase cannot explain that, so Unlock logs the corruption, asks for shutdown,
// shows one message and returns false.
TEST_F(CryptoKeyStoreTest, KeysThatDecryptOnlyInPartStopTheNode)
{
    EncryptNewKeys(3);
    DamageKey(1);
    FatalPathWatch watch;
    LogCapture log;
    EXPECT_FALSE(store.Unlock(master));
    const std::string logged = log.Take();
    EXPECT_NE(logged.find(CORRUPT_LINE), std::string::npos);
    EXPECT_TRUE(ShutdownRequested());
    ASSERT_EQ(watch.messages.size(), 1u);
    EXPECT_EQ(watch.messages[0].find("corrupted"), std::string::npos); // the generic fatal text
    EXPECT_TRUE(store.IsLocked(true));
    // The counter has run since SetUp, so zero also shows that encrypting the keys and replacing a
    // secret announce nothing.
    EXPECT_EQ(CountStatusChanges(), 0);

    // A later attempt meets the same damage: the store never unlocks.
    fRequestShutdown = false;
    EXPECT_FALSE(store.Unlock(master));
    EXPECT_TRUE(store.IsLocked(true));
    // The request was cleared before this attempt, so it was raised anew.
    EXPECT_TRUE(ShutdownRequested());
}

// A successful Unlock has tested the whole key map, and later ones stop after the first key.
// Damage to keys 1 and 2 made after that goes unnoticed, while damage to key 0 is met at once.
TEST_F(CryptoKeyStoreTest, OnlyTheFirstUnlockChecksEveryKey)
{
    EncryptNewKeys(3);
    ASSERT_TRUE(store.Unlock(master));
    ASSERT_TRUE(store.Lock());
    DamageKey(1);
    DamageKey(2);

    FatalPathWatch watch;
    EXPECT_TRUE(store.Unlock(master));
    EXPECT_FALSE(ShutdownRequested());
    EXPECT_FALSE(store.IsLocked());

    // The first key is still tested.
    ASSERT_TRUE(store.Lock());
    DamageKey(0);
    EXPECT_FALSE(store.Unlock(master));
    EXPECT_TRUE(store.IsLocked());
    // The first key fails before another has decrypted, so this counts as a wrong key and not as
    // partial corruption.
    EXPECT_FALSE(ShutdownRequested());
}

// With neither a key nor a chain, nothing can prove a master key right. Accepting one would let
// new keys be encrypted under an arbitrary key.
TEST_F(CryptoKeyStoreTest, AnEncryptedStoreWithNothingToTestRefusesEveryKey)
{
    ASSERT_TRUE(store.SetCrypted());
    EXPECT_FALSE(store.Unlock(master));
    EXPECT_TRUE(store.IsLocked());
}

// IsLocked(false) answers true in this state, yet the store holds the master key, so AddKey can
// encrypt and GetKey can decrypt. The limit shows in what IsLocked reports, not in these calls.
TEST_F(CryptoKeyStoreTest, MixingOnlyUnlockStillAddsAndDecryptsKeys)
{
    EncryptNewKeys(1);
    CKey fresh;
    fresh.MakeNewKey(true);
    EXPECT_FALSE(store.AddKey(fresh)); // locked: nothing to encrypt under

    ASSERT_TRUE(store.Unlock(master, true));
    ASSERT_TRUE(store.AddKey(fresh));
    CKey found;
    ASSERT_TRUE(store.GetKey(fresh.GetPubKey().GetID(), found));
    EXPECT_TRUE(found == fresh);
    ASSERT_TRUE(store.GetKey(keys[0].GetPubKey().GetID(), found));
    EXPECT_TRUE(found == keys[0]);
}

class CryptoKeyStoreChainTest : public CryptoKeyStoreTest
{
protected:
    // A plain chain from a generated mnemonic with a passphrase, or from a raw seed.
    static CHDChain MakeChain(bool fMnemonic)
    {
        CHDChain chain;
        if (fMnemonic) {
            // The mnemonic differs from call to call, so a test has to keep the chain it passed in
            // to compare with it later.
            EXPECT_TRUE(chain.SetMnemonic(SecureString(), SecureString("extra words"), true));
        } else {
            EXPECT_TRUE(chain.SetSeed(SecureVector(64, 0x2c), true));
        }
        return chain;
    }

    // The store with the plain chain, then its keys and chain encrypted.
    void EncryptWithChain(const CHDChain& chain, size_t nKeys)
    {
        // The order is forced: SetHDChain refuses in encrypted mode and EncryptHDChain refuses in
        // plain mode, so the keys are converted between the two.
        ASSERT_TRUE(store.SetHDChain(chain));
        EncryptNewKeys(nKeys);
        ASSERT_TRUE(store.EncryptHDChain(master));
    }
};

TEST_F(CryptoKeyStoreChainTest, TheChainRoundTripsThroughEncryption)
{
    for (const bool fMnemonic : {true, false}) {
        TestCryptoKeyStore chainStore;
        const CHDChain plain = MakeChain(fMnemonic);
        ASSERT_TRUE(chainStore.SetHDChain(plain));
        // No key is needed, as an empty store can be switched directly. It is locked from here on,
        // and EncryptHDChain works all the same because it is handed the master key.
        ASSERT_TRUE(chainStore.SetCrypted());
        ASSERT_TRUE(chainStore.EncryptHDChain(master)) << fMnemonic;

        CHDChain crypted;
        ASSERT_TRUE(chainStore.GetHDChain(crypted)) << fMnemonic;
        EXPECT_TRUE(crypted.IsCrypted());
        // The id remains that of the plain chain. It serves as the IV, and a decrypted seed is
        // checked against it.
        EXPECT_EQ(crypted.GetID(), plain.GetID());
        // Kept format: every secret under the master key with the chain id as IV.
        Bytes expectedSeed;
        ASSERT_TRUE(EncryptSecret(master, plain.GetSeed(), plain.GetID(), expectedSeed));
        EXPECT_EQ(HexEncode(crypted.GetSeed()), HexEncode(expectedSeed)) << fMnemonic;
        SecureVector cryptedMnemonic, cryptedPassphrase, mnemonic, passphrase;
        // A chain made from a raw seed has no mnemonic and answers false, so the result must equal
        // fMnemonic.
        EXPECT_EQ(crypted.GetMnemonic(cryptedMnemonic, cryptedPassphrase), fMnemonic);
        if (fMnemonic) {
            ASSERT_TRUE(plain.GetMnemonic(mnemonic, passphrase));
            Bytes expectedMnemonic, expectedPassphrase;
            ASSERT_TRUE(EncryptSecret(master, mnemonic, plain.GetID(), expectedMnemonic));
            ASSERT_TRUE(EncryptSecret(master, passphrase, plain.GetID(), expectedPassphrase));
            EXPECT_EQ(HexEncode(cryptedMnemonic), HexEncode(expectedMnemonic));
            EXPECT_EQ(HexEncode(cryptedPassphrase), HexEncode(expectedPassphrase));
        }

        CHDChain decrypted;
        EXPECT_FALSE(chainStore.DecryptHDChain(decrypted)) << "locked, " << fMnemonic;
        // The store holds no keys, so the chain alone confirms the master key.
        ASSERT_TRUE(chainStore.Unlock(master)) << fMnemonic;
        ASSERT_TRUE(chainStore.DecryptHDChain(decrypted)) << fMnemonic;
        EXPECT_FALSE(decrypted.IsCrypted());
        EXPECT_EQ(DiskHex(decrypted), DiskHex(plain)) << fMnemonic;
    }
}

TEST_F(CryptoKeyStoreChainTest, ASecondEncryptionChangesNothing)
{
    EncryptWithChain(MakeChain(true), 1);
    CHDChain before;
    ASSERT_TRUE(store.GetHDChain(before));
    // Returns true although this is not the master key in use: a chain already encrypted is left
    // alone. Success here therefore does not prove the key right, and a second layer of
    // encryption, which would make the seed unreadable, is avoided.
    EXPECT_TRUE(store.EncryptHDChain(MasterKey(0x99)));
    CHDChain after;
    ASSERT_TRUE(store.GetHDChain(after));
    EXPECT_EQ(DiskHex(after), DiskHex(before));
}

TEST_F(CryptoKeyStoreChainTest, AStoreWithOnlyAnEncryptedChainUnlocks)
{
    EncryptWithChain(MakeChain(true), 0);
    // Unlike a store with nothing to test, this one can tell a wrong key from the right one, by
    // whether the decrypted chain fits its id.
    EXPECT_FALSE(store.Unlock(MasterKey(0x01)));
    EXPECT_TRUE(store.IsLocked());
    EXPECT_TRUE(store.Unlock(master));
    EXPECT_FALSE(store.IsLocked());
}

TEST_F(CryptoKeyStoreChainTest, AChainThatDoesNotDecryptToItsIdLeavesTheStoreLocked)
{
    CHDChain plain = MakeChain(false);
    TestCryptoKeyStore source;
    ASSERT_TRUE(source.SetHDChain(plain));
    ASSERT_TRUE(source.SetCrypted());
    ASSERT_TRUE(source.EncryptHDChain(master));
    CHDChain crypted;
    ASSERT_TRUE(source.GetHDChain(crypted));

    // The seed of another chain under this chain's id: the keys decrypt, the chain does not fit.
    Bytes foreignSeed;
    // Encrypted with this chain's id as IV, so decryption itself succeeds and the comparison with
    // the id is what has to fail.
    ASSERT_TRUE(EncryptSecret(master, SecureVector(64, 0x3d), crypted.GetID(), foreignSeed));
    // The false keeps the stored id. Recomputing it would tie the id to the new bytes and lose the
    // mismatch the test needs.
    ASSERT_TRUE(crypted.SetSeed(SecureVector(foreignSeed.begin(), foreignSeed.end()), false));
    keys = NewKeysInIdOrder(1);
    ASSERT_TRUE(store.AddCryptedKey(keys[0].GetPubKey(), CryptedSecret(master, keys[0], keys[0].GetPubKey())));
    ASSERT_TRUE(store.SetCryptedHDChain(crypted));

    EXPECT_FALSE(store.Unlock(master));
    // Asked with true to show that the store is not left open for mixing either.
    EXPECT_TRUE(store.IsLocked(true));
}

TEST_F(CryptoKeyStoreChainTest, ChainAccessorsKeepTheModesApart)
{
    const CHDChain plain = MakeChain(false);
    // The seed stays plain and just the flag is set, which is enough to show that the setters go
    // by the flag.
    CHDChain flagged = plain;
    flagged.SetCrypted(true);

    EXPECT_FALSE(store.SetHDChain(flagged));
    EXPECT_FALSE(store.EncryptHDChain(master)); // plain mode
    CHDChain untouched = MakeChain(true);
    const std::string untouchedHex = DiskHex(untouched);
    EXPECT_TRUE(store.DecryptHDChain(untouched)); // plain mode: nothing to decrypt
    EXPECT_EQ(DiskHex(untouched), untouchedHex);

    ASSERT_TRUE(store.SetHDChain(plain));
    CHDChain read;
    ASSERT_TRUE(store.GetHDChain(read));
    EXPECT_EQ(DiskHex(read), DiskHex(plain));

    EXPECT_FALSE(store.SetCryptedHDChain(plain)); // no crypted flag
    // Also switches the store to encrypted mode. The plain chain set before does not block this,
    // as a plain key would, and is replaced.
    EXPECT_TRUE(store.SetCryptedHDChain(flagged));
    EXPECT_FALSE(store.SetHDChain(plain)); // encrypted mode
    ASSERT_TRUE(store.GetHDChain(read));
    EXPECT_TRUE(read.IsCrypted());

    // A plain chain whose id is not its seed's hash is not encrypted.
    TestCryptoKeyStore other;
    CHDChain wrongId;
    // The false leaves the id as it was, so it does not follow from the seed.
    wrongId.SetSeed(SecureVector(64, 1), false);
    EXPECT_TRUE(other.SetHDChain(wrongId));
    ASSERT_TRUE(other.SetCrypted());
    // SetHDChain took the chain unchecked; the mismatch is caught here. Once encrypted, such a
    // chain would fail the id check at unlock.
    EXPECT_FALSE(other.EncryptHDChain(master));
}

} // namespace
