// The wallet's keys: the HD chain made from a seed or a mnemonic, child keys along the BIP44 path,
// the two key pools with their reservations, and key birth times.
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"
#include "wallet/key_pool.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/reserve_key.h"
#include "wallet/rpc_wallet_commands.h"
#include "util/process_settings.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <univalue.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace wallettest;

const std::string WALLET_FILE = "wallet.dat";
// The same hex text goes to the wallet through -hdseed and to ChildKey through SeedOf, so the keys
// the wallet makes are checked against keys derived outside it.
const std::string SEED_HEX = "000102030405060708090a0b0c0d0e0f";
const char* const WORDS = "legal winner thank year wave sausage worth useful legal winner thank yellow";

SecureVector SeedOf(const std::string& hex)
{
    const std::vector<unsigned char> bytes = ParseHex(hex);
    return SecureVector(bytes.begin(), bytes.end());
}

// Gives the public key expected at a child index, derived straight from the seed at account 0 with
// no wallet involved. The tests pass coin type 1 for the regression-test network and 5 for the
// main one.
CPubKey ChildKey(const SecureVector& seed, uint32_t nCoinType, bool fInternal, uint32_t nChild)
{
    CExtKey extKey;
    DeriveBip44Key(seed, nCoinType, 0, fInternal, nChild, extKey);
    return extKey.key.GetPubKey();
}

class WalletKeysTest : public WalletDbTest
{
protected:
    // The base fixture goes first because the wallet file is created in the test's own directory.
    // Mode "cr+" creates the file, and the wallet made after it refers to it by name.
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        CWalletDB create(WALLET_FILE, "cr+");
        wallet = std::make_unique<CWallet>(WALLET_FILE);
    }
    // Arguments, the calibration clock and the chain parameters belong to the process, not to the
    // fixture, so whatever a test set is undone here or the next test would inherit it. The wallet
    // goes before the base class tears down what its file rests on.
    void TearDown() override
    {
        wallet.reset();
        SetCalibrationClockForTests(nullptr);
        for (const char* name : {"-hdseed", "-mnemonic", "-mnemonicpassphrase", "-keypool"}) WipeArg(name);
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    // Sets the argument afresh on every call, since generating the chain removes it from the
    // settings. Takes cs_wallet itself.
    void MakeHD(const std::string& seedHex = SEED_HEX)
    {
        ForceSetArg("-hdseed", seedHex);
        LOCK(wallet->cs_wallet);
        wallet->GenerateNewHDChain();
    }

    // An encrypted HD wallet, locked (no master key was ever given).
    void MakeLockedHD()
    {
        // The chain is marked as encrypted without any passphrase or key being given. That is
        // enough for the wallet to count as encrypted, and as no master key is present it stays
        // locked.
        CHDChain chain;
        ASSERT_TRUE(chain.SetSeed(SeedOf(SEED_HEX), true));
        chain.SetCrypted(true);
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->SetCryptedHDChain(chain, true));
        ASSERT_TRUE(wallet->IsLocked());
        ASSERT_TRUE(wallet->IsHDEnabled());
    }

    std::unique_ptr<CWallet> wallet;
};

TEST_F(WalletKeysTest, ChildKeysFollowTheBip44PathOfTheNetwork)
{
    MakeHD();
    // Generating the chain must use up the argument in both forms, the single value and the list
    // of values, so that the seed does not stay in the process settings.
    EXPECT_FALSE(IsArgSet("-hdseed"));
    EXPECT_TRUE(GetArgValues("-hdseed").empty());
    LOCK(wallet->cs_wallet);
    CHDChain chain;
    ASSERT_TRUE(wallet->GetDecryptedHDChain(chain));
    EXPECT_EQ(chain.GetSeed(), SeedOf(SEED_HEX));

    // External and internal children are counted apart: though the calls alternate, round i gives
    // child i on both chains, so after three rounds each chain has handed out children 0, 1 and 2.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wallet->GenerateNewKey(0, false), ChildKey(SeedOf(SEED_HEX), 1, false, i)) << i;
        EXPECT_EQ(wallet->GenerateNewKey(0, true), ChildKey(SeedOf(SEED_HEX), 1, true, i)) << i;
    }
    // Known by their public keys, derived again on demand.
    const CPubKey pub = ChildKey(SeedOf(SEED_HEX), 1, true, 2);
    CKey key;
    ASSERT_TRUE(wallet->GetKey(pub.GetID(), key));
    EXPECT_EQ(key.GetPubKey(), pub);
    EXPECT_TRUE(wallet->HaveKey(pub.GetID()));

    // A change of network changes the coin type in the path from 1 to 5 but not the counter:
    // external children 0 to 2 are used, so the next one is child 3.
    SelectParams(CBaseChainParams::MAIN);
    EXPECT_EQ(wallet->GenerateNewKey(0, false), ChildKey(SeedOf(SEED_HEX), 5, false, 3));
}

TEST_F(WalletKeysTest, ChainsFromBadSeedsAndFromMnemonics)
{
    {
        ForceSetArg("-hdseed", "0g");
        LogCapture log;
        // "0g" is not hex. The wallet does not fail on it but logs the fact and makes a random
        // chain, and that chain has mnemonic words, which the checks below read back.
        MakeHD("0g");
        EXPECT_NE(log.Take().find("CWallet::GenerateNewHDChain -- Incorrect seed, generating random one instead"),
                  std::string::npos);
        CHDChain chain;
        ASSERT_TRUE(wallet->GetDecryptedHDChain(chain));
        SecureString words, passphrase;
        EXPECT_TRUE(chain.GetMnemonic(words, passphrase));
        EXPECT_FALSE(words.empty());
    }

    // A new wallet object on which LoadWallet is not called, so it does not have the chain made
    // above and can generate another.
    wallet = std::make_unique<CWallet>(WALLET_FILE);
    ForceSetArg("-mnemonic", WORDS);
    ForceSetArg("-mnemonicpassphrase", "pass");
    {
        LOCK(wallet->cs_wallet);
        wallet->GenerateNewHDChain();
    }
    // The reference chain is built from the same words and passphrase. A mnemonic's seed depends
    // on both, so equal seeds show that the wallet used the passphrase as well as the words.
    CHDChain expected;
    ASSERT_TRUE(expected.SetMnemonic(SecureString(WORDS), SecureString("pass"), true));
    CHDChain chain;
    ASSERT_TRUE(wallet->GetDecryptedHDChain(chain));
    EXPECT_EQ(chain.GetSeed(), expected.GetSeed());
    for (const char* name : {"-mnemonic", "-mnemonicpassphrase"}) {
        EXPECT_FALSE(IsArgSet(name)) << name;
        EXPECT_TRUE(GetArgValues(name).empty()) << name;
    }

    // Words off the list are refused.
    wallet = std::make_unique<CWallet>(WALLET_FILE);
    ForceSetArg("-mnemonic", "not words of the list at all");
    LOCK(wallet->cs_wallet);
    EXPECT_THROW(wallet->GenerateNewHDChain(), std::runtime_error);
}

TEST_F(WalletKeysTest, AnImportedKeyAtTheNextChildIndexIsSkipped)
{
    MakeHD();
    LOCK(wallet->cs_wallet);
    // The private key is needed for the import, so the child is derived in full here instead of
    // through ChildKey, which returns the public half.
    CExtKey child0;
    DeriveBip44Key(SeedOf(SEED_HEX), 1, 0, false, 0, child0);
    ASSERT_TRUE(wallet->AddKey(child0.key));

    // Child 0 is already held as an imported key, so generation passes over it and returns child
    // 1. The counter names the next index to try: it went from 0 past the skipped child and the
    // new one to 2, while the internal counter did not move.
    EXPECT_EQ(wallet->GenerateNewKey(0, false), ChildKey(SeedOf(SEED_HEX), 1, false, 1));
    CHDChain chain;
    ASSERT_TRUE(wallet->GetHDChain(chain));
    CHDAccount account;
    ASSERT_TRUE(chain.GetAccount(0, account));
    EXPECT_EQ(account.nExternalChainCounter, 2u);
    EXPECT_EQ(account.nInternalChainCounter, 0u);
}

TEST_F(WalletKeysTest, ALockedHDWalletDerivesNothing)
{
    MakeLockedHD();
    CExtKey child;
    DeriveBip44Key(SeedOf(SEED_HEX), 1, 0, false, 0, child);
    // The record carries the public half of the child alone. The wallet thus knows the key and can
    // have it in its pool, but needs the seed to get the private key.
    CHDPubKey hdPubKey;
    hdPubKey.extPubKey = child.Neuter();
    LOCK(wallet->cs_wallet);
    ASSERT_TRUE(wallet->LoadHDPubKey(hdPubKey));
    ASSERT_TRUE(wallet->LoadKeyPool(1, CKeyPool(child.key.GetPubKey(), false)));

    CKey key;
    // A locked chain makes GetKey throw instead of returning false. The try block is written out
    // so that the text of the error can be compared, and ADD_FAILURE covers the case that nothing
    // is thrown.
    try {
        wallet->GetKey(child.key.GetPubKey().GetID(), key);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "GetKey: DecryptHDChainSeed failed");
    }
    EXPECT_FALSE(wallet->TopUpKeyPool());

    // The internal pool is empty and cannot be filled: no key, though an external one is there.
    int64_t nIndex = 0;
    CKeyPool keypool;
    wallet->ReserveKeyFromKeyPool(nIndex, keypool, true);
    // An index of -1 is how ReserveKeyFromKeyPool reports that it reserved nothing; it does not
    // throw here. The external entry 1 must still be in its pool at the end, not used up in place
    // of an internal key.
    EXPECT_EQ(nIndex, -1);
    CPubKey pubkey;
    EXPECT_FALSE(wallet->GetKeyFromPool(pubkey, true));
    EXPECT_EQ(wallet->setExternalKeyPool, std::set<int64_t>{1});
}

TEST_F(WalletKeysTest, PoolsAreToppedUpToTheTarget)
{
    struct Case {
        std::string name;
        bool fHD;
        const char* keypool;
        size_t nExternal, nInternal;
    };
    // A target of 0 still gives one key a pool. The target holds for each pool by itself, so
    // -keypool=3 makes 3 keys in a plain wallet, which fills the external pool alone, and 3 + 3 =
    // 6 in an HD wallet.
    const std::vector<Case> cases{
        {"plain, -keypool=0", false, "0", 1, 0},
        {"HD, -keypool=0", true, "0", 1, 1},
        {"plain, -keypool=3", false, "3", 3, 0},
        {"HD, -keypool=3", true, "3", 3, 3},
    };
    // Declared outside the loop because the name of the last case's file, "pool3.dat", is needed
    // after it. The number is the case's position in the vector, taken from the address of the
    // reference c.
    std::string strFile;
    for (const Case& c : cases) {
        // A file of its own: the HD cases derive the same keys.
        strFile = "pool" + std::to_string(&c - cases.data()) + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        wallet = std::make_unique<CWallet>(strFile);
        ForceSetArg("-keypool", c.keypool);
        if (c.fHD) MakeHD();
        LogCapture log;
        {
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name;
        }
        const std::string text = log.Take();
        EXPECT_EQ(wallet->KeypoolCountExternalKeys(), c.nExternal) << c.name;
        EXPECT_EQ(wallet->KeypoolCountInternalKeys(), c.nInternal) << c.name;
        // The log gives the size of both pools together, "size=6," for the last case. The comma
        // belongs to the search, or "size=1" would also match a size of 10 or more.
        const std::string last = "size=" + std::to_string(c.nExternal + c.nInternal) + ",";
        EXPECT_NE(text.find(last), std::string::npos) << c.name;
    }

    // The last wallet's records: external keys first, then the internal ones, each chain from
    // child 0 on; they read back from the reopened file.
    wallet.reset();
    Reopen();
    CWalletDB walletdb(strFile, "r");
    for (int64_t i = 1; i <= 6; ++i) {
        CKeyPool keypool;
        ASSERT_TRUE(walletdb.ReadPool(i, keypool)) << i;
        const bool fInternal = i > 3;
        EXPECT_EQ(keypool.fInternal, fInternal) << i;
        // Both runs of three indexes start again at child 0: index 5 is internal, and (5 - 1) % 3
        // = 1 makes it child 1 of that chain.
        EXPECT_EQ(keypool.vchPubKey, ChildKey(SeedOf(SEED_HEX), 1, fInternal, static_cast<uint32_t>((i - 1) % 3)))
            << i;
    }
}

// The progress figure counts this top-up's keys, whatever indexes the pool has reached; the
// count of keys left since the last automatic backup stops at 0.
TEST_F(WalletKeysTest, TopUpProgressCountsTheKeysMissingAtItsStart)
{
    struct Case {
        std::string name;
        bool fHD;
        std::vector<std::string> progress; // of the top-up to 5 keys a pool, after 4 of 3 were used
    };
    const std::vector<Case> cases{
        {"plain", false, {"33.33", "66.67", "100.00"}},
        {"HD", true, {"20.00", "40.00", "60.00", "80.00", "100.00"}},
    };
    // The global outlives the test, so its value is saved here and put back after the loop.
    const int nBackups = nWalletBackups;
    nWalletBackups = 10;
    for (const Case& c : cases) {
        const std::string strFile = "progress" + std::to_string(&c - cases.data()) + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        wallet = std::make_unique<CWallet>(strFile);
        if (c.fHD) MakeHD();
        ForceSetArg("-keypool", "3");
        // Held to the end of the round and released before the next round replaces the wallet that
        // owns the mutex.
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name;
        wallet->nKeysLeftSinceAutoBackup = 2;
        // Four keys can come out of a pool of three because a call refills the pool before it
        // takes a key, which leaves 2 external keys at the end. With a target of 5 a plain wallet
        // then lacks 3, in steps of a third; an HD wallet also lacks 2 of its 3 untouched internal
        // keys, in all 5 steps of 20 %. The backup counter goes 2, 1, 0 and stays there.
        for (int i = 0; i < 4; ++i) {
            CPubKey key;
            ASSERT_TRUE(wallet->GetKeyFromPool(key, false)) << c.name;
        }
        EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup, 0) << c.name;

        std::vector<std::string> messages;
        // Connected after the first top-up, so that the figures of the second alone are collected.
        // The scoped connection ends with the round, before the vector its handler writes to is
        // destroyed.
        const boost::signals2::scoped_connection watch =
            uiInterface.InitMessage.connect([&](const std::string& message) { messages.push_back(message); });
        ForceSetArg("-keypool", "5");
        ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name;
        std::vector<std::string> expected;
        for (const std::string& figure : c.progress) expected.push_back("Loading wallet... (" + figure + " %)");
        EXPECT_EQ(messages, expected) << c.name;
        ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name; // nothing missing: no figure at all
        EXPECT_EQ(messages.size(), expected.size()) << c.name;
    }
    nWalletBackups = nBackups;
}

TEST_F(WalletKeysTest, ReservationsAreKeptOrReturnedAndNeverOverwritten)
{
    ForceSetArg("-keypool", "1");
    LOCK(wallet->cs_wallet);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    ASSERT_EQ(wallet->setExternalKeyPool, std::set<int64_t>{1});

    // Held by pointer so that the test can end the reservation in the middle by destroying the
    // object, without having kept the key.
    auto first = std::make_unique<CReserveKey>(wallet.get());
    CPubKey reserved;
    ASSERT_TRUE(first->GetReservedKey(reserved));
    // Reserving takes the index out of the set in memory, but the record stays in the file until
    // the key is kept, as the reads below show.
    EXPECT_TRUE(wallet->setExternalKeyPool.empty());

    // The next reservation tops up above the reserved index, whose record stays as it was.
    CReserveKey second(wallet.get());
    CPubKey other;
    ASSERT_TRUE(second.GetReservedKey(other));
    EXPECT_NE(other, reserved);
    {
        CWalletDB walletdb(WALLET_FILE, "r");
        CKeyPool keypool;
        ASSERT_TRUE(walletdb.ReadPool(1, keypool));
        EXPECT_EQ(keypool.vchPubKey, reserved);
        ASSERT_TRUE(walletdb.ReadPool(2, keypool));
        EXPECT_EQ(keypool.vchPubKey, other);
    }

    // Dropped unkept: back in the pool, and the next one reserved.
    first.reset();
    // Index 2 is still reserved by second, so 1 is the sole entry. That meets the target of 1, and
    // the next reservation gets this same key instead of a new one.
    EXPECT_EQ(wallet->setExternalKeyPool, std::set<int64_t>{1});
    CReserveKey third(wallet.get());
    CPubKey again;
    ASSERT_TRUE(third.GetReservedKey(again));
    EXPECT_EQ(again, reserved);

    // Kept: the record goes.
    second.KeepReservedKey();
    CWalletDB walletdb(WALLET_FILE, "r");
    CKeyPool keypool;
    EXPECT_FALSE(walletdb.ReadPool(2, keypool));
}

// What a detached copy of a wallet file holds of the key pool and of one address.
struct FileKeysOf {
    size_t nPoolRecords = 0;
    bool fPoolHoldsTheKey = false;
    // Holds the types of those records whose public key belongs to the address. Comparing the
    // whole set finds a missing record as well as one too many, such as a plain "key" left beside
    // a "ckey".
    std::multiset<std::string> keyRecordTypes; // "key", "ckey", "hdpubkey", "keymeta"
    bool fNamed = false;
};

// Walks the dumped records as pairs of hex key and hex value. A record key starts with its type as
// a string; once that is read, the stream stands at the rest of the key, which is a public key or
// an address depending on the type.
FileKeysOf FileKeys(const boost::filesystem::path& file, const std::string& strAddress)
{
    FileKeysOf found;
    const auto isTheAddress = [&](const CPubKey& pubkey) { return CFerroxAddress(pubkey.GetID()).ToString() == strAddress; };
    for (const auto& [keyHex, valueHex] : ToolDump(file)) {
        CDataStream ssKey(ParseHex(keyHex), SER_DISK, CLIENT_VERSION);
        std::string strType;
        ssKey >> strType;
        if (strType == "pool") {
            ++found.nPoolRecords;
            // A pool record is keyed by its index, so the public key has to be taken from the
            // value. The key records below have it in the record key.
            if (isTheAddress(FromHex<CKeyPool>(valueHex).vchPubKey)) found.fPoolHoldsTheKey = true;
        } else if (strType == "key" || strType == "ckey" || strType == "hdpubkey" || strType == "keymeta") {
            CPubKey pubkey;
            ssKey >> pubkey;
            if (isTheAddress(pubkey)) found.keyRecordTypes.insert(strType);
        } else if (strType == "name") {
            std::string strName;
            ssKey >> strName;
            if (strName == strAddress) found.fNamed = true;
        }
    }
    return found;
}

// getnewaddress on a plain, an HD and an unlocked encrypted wallet: once it returns, the wallet file
// as it lies on the disk (copied at once, without the log or the cache) holds the key handed out,
// its label and the refilled pool without that key; a reload from the file finds the same.
TEST_F(WalletKeysTest, GetNewAddressLeavesTheKeyAndThePoolInTheFile)
{
    enum class Kind { PLAIN, HD, ENCRYPTED };
    struct Case {
        const char* name;
        Kind kind;
        std::multiset<std::string> keyRecordTypes;
        size_t nPoolRecords;
    };
    // -keypool=3: the external pool is one short after the call; an HD wallet's internal pool is full.
    const std::vector<Case> cases{
        {"plain", Kind::PLAIN, {"key", "keymeta"}, 2},
        {"HD", Kind::HD, {"hdpubkey", "keymeta"}, 5},
        {"encrypted", Kind::ENCRYPTED, {"ckey", "keymeta"}, 2},
    };
    ForceSetArg("-keypool", "3");
    // Encryption's derivation rounds without their timing trials.
    SetCalibrationClockForTests([] { return int64_t{0}; });
    const boost::filesystem::path snapshotDir = Dir() / "snapshot";
    boost::filesystem::create_directories(snapshotDir);
    for (const Case& c : cases) {
        const std::string strFile = std::string("newaddress-") + c.name + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        wallet = std::make_unique<CWallet>(strFile);
        if (c.kind == Kind::HD) MakeHD();
        {
            // The lock has a scope of its own, so it is released before the encryption and the
            // address command run.
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name;
        }
        if (c.kind == Kind::ENCRYPTED) {
            const SecureString passphrase("correct horse");
            ASSERT_TRUE(wallet->EncryptWallet(passphrase)) << c.name;
            // New keys for an encrypted wallet need the master key, so the wallet is unlocked
            // before the command has to refill the pool.
            ASSERT_TRUE(wallet->Unlock(passphrase)) << c.name;
        }

        // The command works on the global pwalletMain. The swap lends it this wallet for one call,
        // and the second swap gives both pointers back what they held, so the fixture owns the
        // wallet again.
        pwalletMain.swap(wallet);
        const std::string strAddress = getnewaddress(UniValue(UniValue::VARR), false).get_str();
        pwalletMain.swap(wallet);
        const boost::filesystem::path snapshot = snapshotDir / strFile;
        // Copied before the wallet is destroyed and the environment reopened, so that nothing
        // these steps may write can hide a record missing when the command returned.
        boost::filesystem::copy_file(PathOf(strFile), snapshot);

        const FileKeysOf onDisk = FileKeys(snapshot, strAddress);
        EXPECT_EQ(onDisk.keyRecordTypes, c.keyRecordTypes) << c.name;
        EXPECT_TRUE(onDisk.fNamed) << c.name;
        EXPECT_EQ(onDisk.nPoolRecords, c.nPoolRecords) << c.name;
        EXPECT_FALSE(onDisk.fPoolHoldsTheKey) << c.name;

        wallet.reset();
        Reopen();
        auto reloaded = std::make_unique<CWallet>(strFile);
        ASSERT_EQ(CWalletDB(strFile).LoadWallet(*reloaded), LOAD_OK) << c.name;
        // The address text is turned back into its destination, which serves as the key of the
        // address book. For an address of this kind the destination holds a CKeyID, and std::get
        // would throw on another one.
        const CTxDestination dest = CFerroxAddress(strAddress).Get();
        LOCK(reloaded->cs_wallet);
        EXPECT_TRUE(reloaded->HaveKey(std::get<CKeyID>(dest))) << c.name;
        EXPECT_EQ(reloaded->mapAddressBook.count(dest), 1u) << c.name;
        EXPECT_EQ(reloaded->KeypoolCountExternalKeys() + reloaded->KeypoolCountInternalKeys(), c.nPoolRecords)
            << c.name;
    }
}

TEST_F(WalletKeysTest, AnInvalidPoolRecordIsLeftOutButItsIndexStaysTaken)
{
    ForceSetArg("-keypool", "1");
    LOCK(wallet->cs_wallet);
    LogCapture log;
    // A default CPubKey is not valid. The load reports success all the same and logs the entry,
    // which goes into neither pool. Index 5 still counts as the highest seen, so the next key is
    // stored at 6 and the record at 5 is not overwritten.
    EXPECT_TRUE(wallet->LoadKeyPool(5, CKeyPool(CPubKey(), false)));
    EXPECT_NE(log.Take().find("key pool entry 5"), std::string::npos);
    EXPECT_TRUE(wallet->setExternalKeyPool.empty());
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_EQ(wallet->setExternalKeyPool, std::set<int64_t>{6});
}

TEST_F(WalletKeysTest, AKeyNowHeldIsNoLongerOnlyWatched)
{
    std::vector<bool> vNotified;
    wallet->NotifyWatchonlyChanged.connect([&](bool fHaveWatchOnly) { vNotified.push_back(fHaveWatchOnly); });
    const CKey key = NewKey();
    LOCK(wallet->cs_wallet);
    ASSERT_TRUE(wallet->AddWatchOnly(P2PKH(key)));
    ASSERT_TRUE(wallet->AddKey(key));
    EXPECT_FALSE(wallet->HaveWatchOnly(P2PKH(key)));
    EXPECT_FALSE(wallet->HaveWatchOnly());
    // One notification for each change: true when the script is added to watch, false when adding
    // its private key removes it again.
    EXPECT_EQ(vNotified, (std::vector<bool>{true, false}));
    EXPECT_EQ(wallet->IsMineOutput(CTxOut(1, P2PKH(key))), OWN_SPENDABLE);
}

TEST_F(WalletKeysTest, KeyBirthTimes)
{
    chaintest::ActiveChainFixture fixture;
    // cs_main is taken before cs_wallet, the order used wherever both are needed.
    LOCK2(cs_main, wallet->cs_wallet);
    {
        // No chain yet: a key without a time is still listed, from the beginning.
        CWallet early;
        const CKey key = NewKey();
        ASSERT_TRUE(early.AddKey(key));
        std::map<CKeyID, int64_t> births;
        early.GetKeyBirthTimes(births);
        EXPECT_EQ(births, (std::map<CKeyID, int64_t>{{key.GetPubKey().GetID(), 0}}));
    }
    const std::vector<CBlockIndex*> chain = fixture.Activate(200);
    CWallet fileless;
    const CKey timed = NewKey(), paid = NewKey(), unpaid = NewKey();
    for (const CKey* key : {&timed, &paid, &unpaid}) ASSERT_TRUE(fileless.AddKey(*key));
    // A time in the metadata is taken as it is, with no block looked up and no margin taken off.
    ASSERT_TRUE(fileless.LoadKeyMetadata(timed.GetPubKey(), CKeyMetadata(12345)));
    // The later block is loaded first, so that the result cannot come from the order of loading:
    // the earliest block paying the key, chain[30], has to win over chain[40].
    Load(fileless, RecordIn(fileless, PayTx(P2PKH(paid), 1000, 1), chain[40]));
    Load(fileless, RecordIn(fileless, PayTx(P2PKH(paid), 1000, 2), chain[30]));

    // The map starts with a foreign entry to show that the call empties it before filling it.
    std::map<CKeyID, int64_t> births{{CKeyID(), 1}};
    fileless.GetKeyBirthTimes(births);
    // Times taken from blocks are set back by 7200 seconds, two hours. The unpaid key has no
    // transaction to date it and gets a block near the tip instead, chain[56], which is 144 below
    // 200.
    EXPECT_EQ(births, (std::map<CKeyID, int64_t>{{timed.GetPubKey().GetID(), 12345},
                                                 {paid.GetPubKey().GetID(), chain[30]->GetBlockTime() - 7200},
                                                 {unpaid.GetPubKey().GetID(), chain[56]->GetBlockTime() - 7200}}));
}

} // namespace
