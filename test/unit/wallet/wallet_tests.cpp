// The wallet object: construction and destruction, the feature versions and their "minversion"
// record, and the hooks the validation event hub reaches it through (request counts, updated
// transactions, the best block, transactions, and the payout script a miner asks for).
#include "crypto_keystore_test_util.h"
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"

#include "chain/validation_interface.h"
#include "primitives/block_locator.h"
#include "script/standard.h"
#include "wallet/key_pool.h"
#include "wallet/reserve_key.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::Filled;

// Checks a wallet object against a real wallet file that the fixture creates anew before each
// test. A test calls the wallet directly or raises an event on the validation hub, then compares
// the wallet's members in memory with what a separate CWalletDB handle reads back from the file.
// The two sides can differ on purpose: a version is raised in memory while its record is rolled
// back, and a pool index leaves its set while its record still stands. Key pool tests need both
// sides filled first, which AddPoolKey does.
const std::string WALLET_FILE = "wallet.dat";

class WalletTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        // The "c" in the mode creates the file. The handle closes when SetUp returns, so later
        // opens without "c", such as the read-only ones, find a file in place.
        CWalletDB create(WALLET_FILE, "cr+");
    }

    // Reads through its own handle, so the answer comes from the file and not from the wallet's
    // memory. An absent record gives nullopt, which the version tests tell apart from any stored
    // number.
    std::optional<int> StoredMinVersion()
    {
        CWalletDB walletdb(WALLET_FILE, "r");
        int32_t nVersion = 0;
        if (!walletdb.Read(std::string("minversion"), nVersion)) return std::nullopt;
        return nVersion;
    }

    // A pool entry for a key the wallet holds, filed under nIndex in its chain's set.
    CPubKey AddPoolKey(CWallet& wallet, int64_t nIndex, bool fInternal = false)
    {
        CKey key;
        key.MakeNewKey(true);
        const CPubKey pubkey = key.GetPubKey();
        // The wallet must hold the key, because reserving a pool entry with an unknown key throws.
        EXPECT_TRUE(wallet.AddKey(key));
        CWalletDB walletdb(WALLET_FILE);
        // Both halves are needed: the index set says which entry to take next, and the record
        // under that index supplies the key.
        EXPECT_TRUE(walletdb.WritePool(nIndex, CKeyPool(pubkey, fInternal)));
        (fInternal ? wallet.setInternalKeyPool : wallet.setExternalKeyPool).insert(nIndex);
        return pubkey;
    }
};

TEST_F(WalletTest, ANewWalletStartsEmptyAndQuiet)
{
    const CWallet withFile(WALLET_FILE);
    EXPECT_TRUE(withFile.fHasFile);
    EXPECT_EQ(withFile.strFileName, WALLET_FILE);
    const CWallet scratch;
    EXPECT_FALSE(scratch.fHasFile);
    EXPECT_TRUE(scratch.strFileName.empty());

    for (const CWallet* wallet : {&withFile, &scratch}) {
        EXPECT_EQ(wallet->GetVersion(), FEATURE_BASE);
        EXPECT_FALSE(wallet->GetBroadcastTransactions());
        EXPECT_FALSE(wallet->IsCrypted());
        EXPECT_FALSE(wallet->IsHDEnabled());
        EXPECT_FALSE(wallet->vchDefaultPubKey.IsValid());
        EXPECT_EQ(wallet->nFirstKeyTime, 0);
        EXPECT_EQ(wallet->nNextOrderPos, 0);
        EXPECT_TRUE(wallet->mapWallet.empty());
        EXPECT_EQ(wallet->GetWalletTx(uint256()), nullptr);
    }
}

TEST_F(WalletTest, MinAndMaxVersions)
{
    // A row without nMaxFirst runs on a new wallet, whose maximum is still the base version. An
    // explicit request above that maximum jumps to FEATURE_LATEST. The last row raises the maximum
    // to FEATURE_COMPRPUBKEY first, so the same explicit request for FEATURE_WALLETCRYPT stays
    // where it was asked.
    const struct {
        const char* what;
        std::optional<int> nMaxFirst;
        WalletFeature nVersion;
        bool fExplicit;
        int nExpected;
        // Empty means no record is expected: FEATURE_BASE and FEATURE_WALLETCRYPT leave the file
        // untouched, while the higher versions in the table are written.
        std::optional<int> stored;
    } cases[] = {
        {"the base version again", {}, FEATURE_BASE, false, FEATURE_BASE, {}},
        {"encryption", {}, FEATURE_WALLETCRYPT, false, FEATURE_WALLETCRYPT, {}},
        {"compressed keys", {}, FEATURE_COMPRPUBKEY, false, FEATURE_COMPRPUBKEY, FEATURE_COMPRPUBKEY},
        {"HD", {}, FEATURE_HD, false, FEATURE_HD, FEATURE_HD},
        {"explicit above the maximum", {}, FEATURE_WALLETCRYPT, true, FEATURE_LATEST, FEATURE_LATEST},
        {"explicit within the maximum", FEATURE_COMPRPUBKEY, FEATURE_WALLETCRYPT, true, FEATURE_WALLETCRYPT, {}},
    };
    for (const auto& c : cases) {
        {
            CWalletDB walletdb(WALLET_FILE);
            // The rows share one file. Without this, the FEATURE_LATEST record left by the fifth
            // row would still be there when the sixth expects none.
            ASSERT_TRUE(walletdb.Erase(std::string("minversion")));
        }
        CWallet wallet(WALLET_FILE);
        if (c.nMaxFirst) {
            ASSERT_TRUE(wallet.SetMaxVersion(*c.nMaxFirst));
        }
        EXPECT_TRUE(wallet.SetMinVersion(c.nVersion, nullptr, c.fExplicit)) << c.what;
        EXPECT_EQ(wallet.GetVersion(), c.nExpected) << c.what;
        EXPECT_EQ(StoredMinVersion(), c.stored) << c.what;

        // The maximum may not be set below the version.
        EXPECT_FALSE(wallet.SetMaxVersion(c.nExpected - 1)) << c.what;
        EXPECT_TRUE(wallet.SetMaxVersion(c.nExpected)) << c.what;
    }
}

TEST_F(WalletTest, MinVersionNeverLowersAndWritesThroughTheGivenHandle)
{
    CWallet wallet(WALLET_FILE);
    ASSERT_TRUE(wallet.SetMinVersion(FEATURE_HD));
    // Asking for a lower version succeeds but changes neither the version nor the record.
    EXPECT_TRUE(wallet.SetMinVersion(FEATURE_COMPRPUBKEY));
    EXPECT_EQ(wallet.GetVersion(), FEATURE_HD);
    EXPECT_EQ(StoredMinVersion(), FEATURE_HD);

    // A handle in a transaction: the record goes with the transaction.
    CWallet another(WALLET_FILE);
    {
        CWalletDB walletdb(WALLET_FILE);
        // The erase comes before TxnBegin so that it stands by itself. Inside the transaction, the
        // abort would bring the FEATURE_HD record back and the check for an absent record would
        // fail.
        ASSERT_TRUE(walletdb.Erase(std::string("minversion")));
        ASSERT_TRUE(walletdb.TxnBegin());
        ASSERT_TRUE(another.SetMinVersion(FEATURE_COMPRPUBKEY, &walletdb));
        ASSERT_TRUE(walletdb.TxnAbort());
    }
    // The abort undoes only the write to the file; the version in memory was already raised and
    // stays raised.
    EXPECT_EQ(another.GetVersion(), FEATURE_COMPRPUBKEY);
    EXPECT_EQ(StoredMinVersion(), std::nullopt);

    // Without a file nothing is written anywhere.
    CWallet scratch;
    EXPECT_TRUE(scratch.SetMinVersion(FEATURE_HD));
    EXPECT_EQ(scratch.GetVersion(), FEATURE_HD);
    EXPECT_EQ(StoredMinVersion(), std::nullopt);
}

TEST_F(WalletTest, RequestCountsStartWithAReset)
{
    CWallet wallet(WALLET_FILE);
    const uint256 hash = Filled(0x31);
    // A hash without an entry is ignored and not counted from zero, so ResetRequestCount has to
    // come first.
    wallet.Inventory(hash);
    EXPECT_TRUE(wallet.mapRequestCounts.empty());

    wallet.ResetRequestCount(hash);
    EXPECT_EQ(wallet.mapRequestCounts.at(hash), 0);
    for (int i = 0; i < 3; ++i) wallet.Inventory(hash);
    EXPECT_EQ(wallet.mapRequestCounts.at(hash), 3);
    // The reset puts the count back to 0 but keeps the entry, otherwise at() would throw below.
    wallet.ResetRequestCount(hash);
    EXPECT_EQ(wallet.mapRequestCounts.at(hash), 0);
}

TEST_F(WalletTest, UpdatedTransactionNotifiesOnlyForItsOwn)
{
    CWallet wallet(WALLET_FILE);
    std::vector<std::pair<uint256, ChangeType>> notified;
    wallet.NotifyTransactionChanged.connect(
        [&](CWallet* changed, const uint256& hash, ChangeType status) {
            EXPECT_EQ(changed, &wallet);
            notified.emplace_back(hash, status);
        });

    const CTransaction tx = FixedTransaction();
    EXPECT_FALSE(wallet.UpdatedTransaction(tx.GetHash()));
    EXPECT_TRUE(notified.empty());

    // Placed straight into the map, so no CT_NEW from AddToWallet is mixed into the single
    // notification expected here.
    wallet.mapWallet.emplace(tx.GetHash(), CWalletTx(&wallet, tx));
    EXPECT_TRUE(wallet.UpdatedTransaction(tx.GetHash()));
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].first, tx.GetHash());
    EXPECT_EQ(notified[0].second, CT_UPDATED);
    // The lookup hands out the address of the record in the map, not a copy.
    EXPECT_EQ(wallet.GetWalletTx(tx.GetHash()), &wallet.mapWallet.at(tx.GetHash()));
}

TEST_F(WalletTest, HubEventsReachARegisteredWallet)
{
    CWallet wallet(WALLET_FILE);
    RegisterValidationInterface(&wallet);
    // Declared after the wallet and therefore destroyed before it, even when a failed ASSERT
    // returns early. Otherwise the hub would keep a pointer to a wallet that no longer exists.
    struct Unregister {
        CWallet& wallet;
        ~Unregister() { UnregisterValidationInterface(&wallet); }
    } unregister{wallet};

    const uint256 hash = Filled(0x44);
    GetMainSignals().ResetRequestCount(hash);
    GetMainSignals().Inventory(hash);
    EXPECT_EQ(wallet.mapRequestCounts.at(hash), 1);

    const CTransaction tx = FixedTransaction();
    wallet.mapWallet.emplace(tx.GetHash(), CWalletTx(&wallet, tx));
    const auto known = GetMainSignals().UpdatedTransaction(tx.GetHash());
    // The signal returns an optional: that it holds a value shows a listener replied, and the
    // value itself is the wallet's answer.
    ASSERT_TRUE(known);
    EXPECT_TRUE(*known);
    const auto unknown = GetMainSignals().UpdatedTransaction(hash);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(*unknown);

    CBlockLocator locator;
    locator.vHave = {Filled(0x01), Filled(0x02)};
    GetMainSignals().SetBestChain(locator);
    CWalletDB walletdb(WALLET_FILE, "r");
    CBlockLocator stored;
    ASSERT_TRUE(walletdb.ReadBestBlock(stored));
    EXPECT_EQ(stored.vHave, locator.vHave);
}

TEST_F(WalletTest, AForeignTransactionChangesNothing)
{
    CWallet wallet(WALLET_FILE);
    const CTransaction tx = FixedTransaction();
    // A record the transaction spends from, with its amounts cached.
    CMutableTransaction parent;
    parent.vout.emplace_back(5000, CScript() << OP_TRUE);
    const CTransaction parentTx(parent);
    // A reference into the map, so the checks at the end look at the stored record itself.
    CWalletTx& record = wallet.mapWallet.emplace(parentTx.GetHash(), CWalletTx(&wallet, parentTx)).first->second;
    // The three cache flags are set by hand, so that clearing any of them would show.
    record.fMemoCredit = true;
    wallet.fTallyCacheValid = true;
    wallet.fTallyCacheNonDenomValid = true;

    CMutableTransaction spender;
    // This input does spend a wallet record, but the wallet has no key and neither OP_TRUE output
    // is its own. Dropping caches on the strength of the input alone would be caught here.
    spender.vin.emplace_back(COutPoint(parentTx.GetHash(), 0), CScript(), 0xffffffff);
    spender.vout.emplace_back(4000, CScript() << OP_TRUE);
    wallet.SyncTransaction(CTransaction(spender), nullptr);
    wallet.SyncTransaction(tx, nullptr);

    EXPECT_EQ(wallet.mapWallet.size(), 1u);
    EXPECT_TRUE(record.fMemoCredit);
    EXPECT_TRUE(wallet.fTallyCacheValid);
    EXPECT_TRUE(wallet.fTallyCacheNonDenomValid);
}

TEST_F(WalletTest, DeletingAWalletMidEncryptionClosesTheHandle)
{
    // Deriving lets the constructor plant the encryption handle with an open transaction, which
    // gives the state in the middle of encryption without encrypting anything.
    struct EncryptingWallet : CWallet {
        explicit EncryptingWallet(const std::string& file) : CWallet(file)
        {
            pwalletdbEncryption = std::make_unique<CWalletDB>(file);
            EXPECT_TRUE(pwalletdbEncryption->TxnBegin());
        }
    };
    auto wallet = std::make_unique<EncryptingWallet>(WALLET_FILE);
    // The one use counted is the planted handle, so the drop to 0 after the reset shows that the
    // destructor released it.
    ASSERT_EQ(bitdb.mapFileUseCount[WALLET_FILE], 1);
    wallet.reset();
    ASSERT_EQ(bitdb.mapFileUseCount[WALLET_FILE], 0);
    // The open transaction went with it: the file can be rewritten (which waits for idle handles).
    EXPECT_TRUE(CDB::Rewrite(WALLET_FILE));
}

TEST_F(WalletTest, TheMinerGetsAReservedPayToKeyScript)
{
    CWallet wallet(WALLET_FILE);
    const CPubKey first = AddPoolKey(wallet, 1);
    const CPubKey second = AddPoolKey(wallet, 2);

    std::shared_ptr<CReserveScript> script;
    wallet.GetScriptForMining(script);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->reserveScript, GetScriptForRawPubKey(first));
    // A reserved index leaves the set at once, so a second reservation cannot take the same key,
    // while its record stays in the file.
    EXPECT_EQ(wallet.setExternalKeyPool, std::set<int64_t>{2});

    // Dropped unkept: the key goes back and is the next one reserved.
    script.reset();
    EXPECT_EQ(wallet.setExternalKeyPool, (std::set<int64_t>{1, 2}));
    wallet.GetScriptForMining(script);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->reserveScript, GetScriptForRawPubKey(first));

    // Kept: the pool record is gone and the key never comes back.
    script->KeepScript();
    script.reset();
    EXPECT_EQ(wallet.setExternalKeyPool, std::set<int64_t>{2});
    CWalletDB walletdb(WALLET_FILE, "r");
    CKeyPool keypool;
    EXPECT_FALSE(walletdb.ReadPool(1, keypool));
    EXPECT_TRUE(walletdb.ReadPool(2, keypool));
    EXPECT_EQ(keypool.vchPubKey, second);
}

TEST_F(WalletTest, WithoutAPoolKeyTheMinersScriptStaysAsItWas)
{
    CWallet wallet(WALLET_FILE);
    // Encrypted and locked: no key can be made, and the pool is empty.
    CKey key;
    key.MakeNewKey(true);
    // Filler in place of an encrypted secret; nothing here decrypts it. Adding it is enough to
    // make the wallet encrypted, and with no master key given it is locked.
    std::vector<unsigned char> crypted(48, 1);
    ASSERT_TRUE(wallet.AddCryptedKey(key.GetPubKey(), crypted));
    ASSERT_TRUE(wallet.IsLocked());

    const auto previous = std::make_shared<CReserveScript>();
    previous->reserveScript = CScript() << OP_TRUE;
    std::shared_ptr<CReserveScript> script = previous;
    wallet.GetScriptForMining(script);
    // Compares the pointers: the caller's script is neither cleared nor replaced when no key can
    // be had.
    EXPECT_EQ(script, previous);
    EXPECT_EQ(script->reserveScript, CScript() << OP_TRUE);
}

TEST_F(WalletTest, ReservationsTakeTheOldestKeyOfTheRightChain)
{
    CWallet wallet(WALLET_FILE);
    const CPubKey external = AddPoolKey(wallet, 7);

    // Without an HD chain an internal request takes a receiving key.
    CReserveKey reservation(&wallet);
    CPubKey pubkey;
    ASSERT_TRUE(reservation.GetReservedKey(pubkey, true));
    EXPECT_EQ(pubkey, external);
    // A key already reserved is given again.
    ASSERT_TRUE(reservation.GetReservedKey(pubkey, false));
    EXPECT_EQ(pubkey, external);
    // Puts index 7 back, so that the next part starts with a good entry behind the bad one.
    reservation.ReturnReservedKey();
    EXPECT_EQ(wallet.setExternalKeyPool, std::set<int64_t>{7});

    // A pool record for a key the wallet does not hold: refused, and the index stays out.
    {
        CWalletDB walletdb(WALLET_FILE);
        ASSERT_TRUE(walletdb.WritePool(3, CKeyPool(FixedKey(0x09).GetPubKey(), false)));
    }
    // Index 3 is lower than 7, so the bad entry is the one the next reservation picks.
    wallet.setExternalKeyPool.insert(3);
    {
        // The inner scope destroys the reservation before the final check, which thereby also
        // shows that its destructor does not put index 3 back.
        CReserveKey bad(&wallet);
        try {
            bad.GetReservedKey(pubkey);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "ReserveKeyFromKeyPool: unknown key in key pool");
        }
    }
    EXPECT_EQ(wallet.setExternalKeyPool, std::set<int64_t>{7});
}

} // namespace
