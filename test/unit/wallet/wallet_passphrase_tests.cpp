// Encrypting the wallet, unlocking it, changing its passphrase (also through KeePass), renewing the
// key pool, and the calibration of the derivation rounds.
#include "fake_keepass_server.h"
#include "net/network_data_dir.h"
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/process_settings.h"
#include "util/shutdown.h"
#include "wallet/keepass.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;

const std::string WALLET_FILE = "wallet.dat";
const char* const WORDS = "legal winner thank year wave sausage worth useful legal winner thank yellow";

SecureString Secure(const std::string& s)
{
    return SecureString(s.begin(), s.end());
}

// The type of a record, from its key's hex.
std::string TypeOf(const std::string& keyHex)
{
    CDataStream ss(ParseHex(keyHex), SER_DISK, CLIENT_VERSION);
    std::string strType;
    ss >> strType;
    return strType;
}

class WalletPassphraseTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        ForceSetArg("-keypool", "3");
        // Trials that take no time: 25000 rounds, quickly.
        SetCalibrationClockForTests([] { return int64_t{0}; });
        CWalletDB create(WALLET_FILE, "cr+");
        wallet = std::make_unique<CWallet>(WALLET_FILE);
    }
    void TearDown() override
    {
        wallet.reset();
        SetCalibrationClockForTests(nullptr);
        for (const char* name : {"-hdseed", "-mnemonic", "-mnemonicpassphrase", "-keypool", "-keepass",
                                 "-keepassport", "-keepasskey", "-keepassid", "-keepassname"}) {
            WipeArg(name);
        }
        nWalletBackups = 10;
        mixingClientSettings.fEnableAutoMixing = false;
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    CKey AddPlainKey()
    {
        const CKey key = NewKey();
        LOCK(wallet->cs_wallet);
        EXPECT_TRUE(wallet->AddKeyPubKey(key, key.GetPubKey()));
        return key;
    }

    // A second wallet object on the same file, given the encrypted records as the loader would.
    std::unique_ptr<CWallet> Reload()
    {
        auto reloaded = std::make_unique<CWallet>(WALLET_FILE);
        LOCK(reloaded->cs_wallet);
        for (const auto& [keyHex, valueHex] : RecordsOf(WALLET_FILE)) {
            CDataStream ssKey(ParseHex(keyHex), SER_DISK, CLIENT_VERSION);
            CDataStream ssValue(ParseHex(valueHex), SER_DISK, CLIENT_VERSION);
            std::string strType;
            ssKey >> strType;
            if (strType == "mkey") {
                uint32_t nId = 0;
                ssKey >> nId;
                ssValue >> reloaded->mapMasterKeyRecords[nId];
                reloaded->nLastMasterKeyId = std::max(reloaded->nLastMasterKeyId, nId);
            } else if (strType == "ckey") {
                CPubKey pubkey;
                std::vector<unsigned char> secret;
                ssKey >> pubkey;
                ssValue >> secret;
                EXPECT_TRUE(reloaded->LoadCryptedKey(pubkey, secret));
            } else if (strType == "chdchain") {
                CHDChain chain;
                ssValue >> chain;
                EXPECT_TRUE(reloaded->SetCryptedHDChain(chain, true));
            }
        }
        return reloaded;
    }

    std::unique_ptr<CWallet> wallet;
};

TEST_F(WalletPassphraseTest, AnEncryptedHDWalletKeepsNoSecretInTheClear)
{
    ForceSetArg("-mnemonic", WORDS);
    CHDChain plainChain;
    {
        LOCK(wallet->cs_wallet);
        wallet->GenerateNewHDChain();
        ASSERT_TRUE(wallet->GetDecryptedHDChain(plainChain));
    }
    const CKey key = AddPlainKey();

    ASSERT_TRUE(wallet->EncryptWallet(Secure("correct horse")));
    EXPECT_FALSE(wallet->EncryptWallet(Secure("other"))); // once only
    EXPECT_TRUE(wallet->IsCrypted());
    EXPECT_TRUE(wallet->IsLocked());
    ASSERT_EQ(wallet->mapMasterKeyRecords.size(), 1u);
    EXPECT_EQ(wallet->mapMasterKeyRecords.at(1).nDeriveIterations, MIN_DERIVE_ITERATIONS);
    EXPECT_GE(wallet->GetVersion(), FEATURE_WALLETCRYPT);
    EXPECT_TRUE(wallet->IsHDEnabled()); // the seed survives, encrypted

    std::multiset<std::string> types;
    CDataStream ssCkey(SER_DISK, CLIENT_VERSION);
    ssCkey << std::string("ckey") << key.GetPubKey();
    bool fKeyEncrypted = false;
    for (const auto& [keyHex, valueHex] : RecordsOf(WALLET_FILE)) {
        types.insert(TypeOf(keyHex));
        if (keyHex == HexEncode(ssCkey.begin(), ssCkey.end())) fKeyEncrypted = true;
    }
    EXPECT_EQ(types.count("mkey"), 1u);
    EXPECT_EQ(types.count("chdchain"), 1u);
    EXPECT_TRUE(fKeyEncrypted);
    EXPECT_EQ(types.count("key"), 0u);
    EXPECT_EQ(types.count("hdchain"), 0u);

    // No run of 8 bytes of a secret lies anywhere in the file: not in a record, nor in the unused
    // space of a page.
    const SecureVector seed = plainChain.GetSeed();
    SecureString words, wordsPassphrase;
    ASSERT_TRUE(plainChain.GetMnemonic(words, wordsPassphrase));
    const std::vector<std::pair<std::string, std::string>> secrets = {
        {"the added key", std::string(key.begin(), key.end())},
        {"the seed", std::string(seed.begin(), seed.end())},
        {"the words", std::string(words.begin(), words.end())}};
    const std::vector<unsigned char> bytes = ReadFileBytes(PathOf(WALLET_FILE));
    const std::string file(bytes.begin(), bytes.end());
    ASSERT_FALSE(file.empty());
    for (const auto& [name, secret] : secrets) {
        for (size_t i = 0; i + 8 <= secret.size(); i++) {
            ASSERT_EQ(file.find(secret.substr(i, 8)), std::string::npos) << name << " at " << i;
        }
    }

    // The reloaded wallet opens fully or for mixing only, and not with a wrong passphrase.
    std::unique_ptr<CWallet> reloaded = Reload();
    EXPECT_FALSE(reloaded->Unlock(Secure("wrong")));
    EXPECT_TRUE(reloaded->IsLocked(true));
    ASSERT_TRUE(reloaded->Unlock(Secure("correct horse"), true));
    EXPECT_TRUE(reloaded->IsLocked());
    EXPECT_FALSE(reloaded->IsLocked(true));
    ASSERT_TRUE(reloaded->Unlock(Secure("correct horse")));
    EXPECT_FALSE(reloaded->IsLocked());
    EXPECT_TRUE(reloaded->Unlock(Secure("wrong"))); // fully unlocked already
    CKey keyOut;
    ASSERT_TRUE(reloaded->GetKey(key.GetPubKey().GetID(), keyOut));
    EXPECT_EQ(keyOut.GetPrivKey(), key.GetPrivKey());
    CHDChain decrypted;
    ASSERT_TRUE(reloaded->GetDecryptedHDChain(decrypted));
    EXPECT_EQ(decrypted.GetSeed(), seed);
}

TEST_F(WalletPassphraseTest, ANewPassphraseOpensAfterAReloadAndTheOldDoesNot)
{
    AddPlainKey();
    ASSERT_TRUE(wallet->EncryptWallet(Secure("old")));

    // A wrong old passphrase fails and leaves the wallet locked, even when it was unlocked.
    ASSERT_TRUE(wallet->Unlock(Secure("old")));
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(Secure("wrong"), Secure("new")));
    EXPECT_TRUE(wallet->IsLocked(true));

    // Unlocked for mixing only, a change leaves the wallet fully unlocked.
    ASSERT_TRUE(wallet->Unlock(Secure("old"), true));
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("old"), Secure("new")));
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_GE(wallet->mapMasterKeyRecords.at(1).nDeriveIterations, MIN_DERIVE_ITERATIONS);

    // Locked before, locked after.
    wallet->Lock();
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("new"), Secure("newer")));
    EXPECT_TRUE(wallet->IsLocked(true));

    std::unique_ptr<CWallet> reloaded = Reload();
    EXPECT_FALSE(reloaded->Unlock(Secure("old")));
    EXPECT_FALSE(reloaded->Unlock(Secure("new")));
    EXPECT_TRUE(reloaded->Unlock(Secure("newer")));
}

TEST_F(WalletPassphraseTest, APlainWalletGetsANewKeyPoolAndAutomaticMixingStops)
{
    AddPlainKey();
    ASSERT_TRUE(wallet->TopUpKeyPool());
    const std::set<int64_t> oldPool = wallet->setExternalKeyPool;
    ASSERT_EQ(oldPool.size(), 3u);
    mixingClientSettings.fEnableAutoMixing = true;
    EXPECT_TRUE(wallet->Unlock(Secure("anything"))); // plain: nothing to unlock

    ASSERT_TRUE(wallet->EncryptWallet(Secure("pass")));
    EXPECT_FALSE(mixingClientSettings.fEnableAutoMixing);
    EXPECT_EQ(wallet->setExternalKeyPool.size(), 3u);
    EXPECT_TRUE(wallet->setInternalKeyPool.empty());
    for (const int64_t nIndex : wallet->setExternalKeyPool) EXPECT_EQ(oldPool.count(nIndex), 0u) << nIndex;
    EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup, 0);

    // Backups stopped by an empty pool restart with the unlock that refills it.
    ForceSetArg("-keypool", "5");
    nWalletBackups = -2;
    ASSERT_TRUE(wallet->Unlock(Secure("pass")));
    EXPECT_EQ(wallet->setExternalKeyPool.size(), 5u);
    EXPECT_EQ(nWalletBackups, 10);
}

// The secrets' bytes that some file anywhere under dir holds, each with the file's name.
std::vector<std::string> FilesHolding(const boost::filesystem::path& dir, const std::vector<CKey>& keys)
{
    std::vector<std::string> found;
    for (boost::filesystem::recursive_directory_iterator it(dir), end; it != end; ++it) {
        if (!boost::filesystem::is_regular_file(it->path())) continue;
        const std::vector<unsigned char> bytes = ReadFileBytes(it->path());
        const std::string file(bytes.begin(), bytes.end());
        for (size_t i = 0; i < keys.size(); i++) {
            if (file.find(std::string(keys[i].begin(), keys[i].end())) != std::string::npos) {
                found.push_back(it->path().filename().string() + " holds key " + std::to_string(i));
            }
        }
    }
    return found;
}

std::string ReadText(const boost::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const boost::filesystem::path& path, const std::string& text)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary);
    out << text;
}

// The names in the backups folder.
std::set<std::string> Backups()
{
    std::set<std::string> names;
    if (!boost::filesystem::is_directory(GetBackupsDir())) return names;
    for (boost::filesystem::directory_iterator it(GetBackupsDir()), end; it != end; ++it) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// Neither the file, nor its database log, nor its backups hold a plain key afterwards, also once
// keys written after the encryption have taken new pages of the file: the rewrite's reading of
// the old file leaves no page buffer with its freed space behind.
TEST_F(WalletPassphraseTest, NoPlainKeyByteStaysInTheDataDirectory)
{
    std::vector<CKey> keys;
    for (int i = 0; i < 1000; i++) keys.push_back(AddPlainKey());
    ASSERT_TRUE(wallet->TopUpKeyPool(1000));
    EncryptionCleanup cleanup;
    ASSERT_TRUE(wallet->EncryptWallet(Secure("pass"), cleanup));
    EXPECT_TRUE(cleanup.strKeyPoolError.empty()) << cleanup.strKeyPoolError;
    EXPECT_TRUE(cleanup.fFileCleaned);
    EXPECT_FALSE(wallet->IsEncryptionPending());
    EXPECT_EQ(FilesHolding(Dir(), keys), std::vector<std::string>());

    ASSERT_TRUE(wallet->Unlock(Secure("pass")));
    ASSERT_TRUE(wallet->TopUpKeyPool(600));
    wallet->Lock();
    Detach();
    EXPECT_EQ(FilesHolding(Dir(), keys), std::vector<std::string>());
    std::unique_ptr<CWallet> reloaded = Reload();
    ASSERT_TRUE(reloaded->Unlock(Secure("pass")));
    for (const CKey& key : keys) {
        CKey keyOut;
        ASSERT_TRUE(reloaded->GetKey(key.GetPubKey().GetID(), keyOut));
        EXPECT_EQ(keyOut.GetPrivKey(), key.GetPrivKey());
    }
}

// A start after an encryption that was cut short after its commit (the file still carries its
// record) finishes it before the wallet is used: the automatic backups that may hold the keys in
// the clear go, the log starts anew, the record goes with the rewrite, a fresh backup is made.
TEST_F(WalletPassphraseTest, AnUnfinishedEncryptionIsFinishedWhenTheWalletLoads)
{
    AddPlainKey();
    CPubKey defaultKey;
    ASSERT_TRUE(wallet->GetKeyFromPool(defaultKey, false));
    ASSERT_TRUE(wallet->SetDefaultKey(defaultKey));
    ASSERT_TRUE(wallet->EncryptWallet(Secure("pass")));
    wallet.reset();
    boost::filesystem::remove_all(GetBackupsDir());
    {
        CWalletDB walletdb(WALLET_FILE);
        ASSERT_TRUE(walletdb.WriteEncryptionPending(1700000000));
        ASSERT_TRUE(walletdb.WriteName("Xaddress", "a label to find in the log"));
    }
    Detach();
    const std::string strKey(defaultKey.begin(), defaultKey.end());
    const std::string strMkey("\x04mkey", 5);
    const struct {
        std::string name;
        std::string bytes;
        bool fRemoved;
    } files[] = {
        {"wallet.dat.2026-01-02-03-04", "plain " + strKey, true},
        {"wallet.dat.2026-01-02-03-05", ReadText(PathOf(WALLET_FILE)), true}, // taken with the record
        {"wallet.dat.2026-01-02-03-06", strMkey + strKey + std::string("\x03key\x21", 5), true},
        {"wallet.dat.2026-01-02-03-07", strMkey + strKey + std::string("\x07hdchain", 8), true},
        {"wallet.dat.2026-01-02-03-08", strMkey + strKey, false},    // a clean encrypted copy
        {"wallet.dat.2026-01-02-03-09", "another wallet's keys", false},
        {"wallet.dat.mine", "plain " + strKey, false},               // the user's
    };
    for (const auto& file : files) WriteText(GetBackupsDir() / file.name, file.bytes);
    EXPECT_NE(ReadText(PathOf(WALLET_FILE)).find(ENCRYPTION_PENDING_KEY), std::string::npos);

    auto loaded = std::make_unique<CWallet>(WALLET_FILE);
    bool fFirstRun = true;
    EXPECT_EQ(loaded->LoadWallet(fFirstRun), LOAD_OK);
    EXPECT_FALSE(fFirstRun);
    EXPECT_FALSE(loaded->IsEncryptionPending());
    std::set<std::string> kept;
    for (const auto& file : files) {
        EXPECT_EQ(boost::filesystem::exists(GetBackupsDir() / file.name), !file.fRemoved) << file.name;
        if (!file.fRemoved) kept.insert(file.name);
    }
    std::set<std::string> fresh = Backups();
    for (const std::string& name : kept) fresh.erase(name);
    ASSERT_EQ(fresh.size(), 1u);
    const std::string strFresh = ReadText(GetBackupsDir() / *fresh.begin());
    EXPECT_NE(strFresh.find(strMkey), std::string::npos);
    EXPECT_EQ(strFresh.find(ENCRYPTION_PENDING_KEY), std::string::npos);
    // The log of the writes before is gone with the old environment.
    for (boost::filesystem::directory_iterator it(Dir() / "database"), end; it != end; ++it) {
        EXPECT_EQ(ReadText(it->path()).find("a label to find in the log"), std::string::npos) << it->path();
    }
    EXPECT_TRUE(loaded->Unlock(Secure("pass")));
}

// While the log cannot be renewed (a write failed, and the files may need it) the encryption stays
// unfinished and the load says so; the start after the environment's recovery finishes it.
TEST_F(WalletPassphraseTest, AnEncryptionThatCannotBeFinishedStopsTheLoadAndKeepsItsRecord)
{
    AddPlainKey();
    ASSERT_TRUE(wallet->EncryptWallet(Secure("pass")));
    wallet.reset();
    ASSERT_TRUE(CWalletDB(WALLET_FILE).WriteEncryptionPending(1700000000));
    bitdb.NoteWriteFailure(EIO, "a write of the test");

    auto loaded = std::make_unique<CWallet>(WALLET_FILE);
    bool fFirstRun = true;
    EXPECT_EQ(loaded->LoadWallet(fFirstRun), LOAD_ENCRYPTION_UNFINISHED);
    loaded.reset();
    EXPECT_NE(ReadText(PathOf(WALLET_FILE)).find(ENCRYPTION_PENDING_KEY), std::string::npos);

    ResetBitdb();
    ASSERT_TRUE(bitdb.Open(Dir()));
    loaded = std::make_unique<CWallet>(WALLET_FILE);
    EXPECT_EQ(loaded->LoadWallet(fFirstRun), LOAD_OK);
    EXPECT_FALSE(loaded->IsEncryptionPending());
}

// The record means nothing in a plain wallet (no encryption wrote it): its backups, plain as the
// wallet, stay.
TEST_F(WalletPassphraseTest, ThePendingRecordOfAPlainWalletChangesNothing)
{
    AddPlainKey();
    ASSERT_TRUE(CWalletDB(WALLET_FILE).WriteEncryptionPending(1700000000));
    wallet.reset();
    WriteText(GetBackupsDir() / "wallet.dat.2026-01-02-03-04", "a plain copy");

    auto loaded = std::make_unique<CWallet>(WALLET_FILE);
    bool fFirstRun = true;
    EXPECT_EQ(loaded->LoadWallet(fFirstRun), LOAD_OK);
    EXPECT_FALSE(loaded->IsCrypted());
    EXPECT_TRUE(boost::filesystem::exists(GetBackupsDir() / "wallet.dat.2026-01-02-03-04"));
}

// A key pool that cannot be renewed after the commit (here a shutdown request ends the top-up)
// is reported; the wallet is encrypted all the same and its file cleaned.
TEST_F(WalletPassphraseTest, AKeyPoolThatCannotBeRenewedIsReported)
{
    AddPlainKey();
    ASSERT_TRUE(wallet->TopUpKeyPool());
    StartShutdown();
    EncryptionCleanup cleanup;
    const bool fEncrypted = wallet->EncryptWallet(Secure("pass"), cleanup);
    fRequestShutdown = false;
    ASSERT_TRUE(fEncrypted);
    EXPECT_TRUE(wallet->IsCrypted());
    EXPECT_EQ(cleanup.strKeyPoolError, "the key pool could not be filled");
    EXPECT_TRUE(cleanup.fFileCleaned);
    EXPECT_FALSE(wallet->IsEncryptionPending());
    EXPECT_TRUE(wallet->Unlock(Secure("pass")));
}

class WalletKeePassTest : public WalletPassphraseTest
{
protected:
    void Configure(uint16_t port)
    {
        ForceSetArg("-keepass", "1");
        ForceSetArg("-keepassport", std::to_string(port));
        ForceSetArg("-keepasskey", std::string(EncodeBase64Secure(sharedKey).c_str()));
        ForceSetArg("-keepassid", FakeKeePassServer::AssociationId());
        ForceSetArg("-keepassname", "wallet");
        keePassInt.init();
    }
    void TearDown() override
    {
        keePassInt.clear();
        WalletPassphraseTest::TearDown();
    }

    const SecureString sharedKey = Secure(std::string(32, 'q'));
};

TEST_F(WalletKeePassTest, KeePassStoresAndSuppliesThePassphrase)
{
    auto server = std::make_unique<FakeKeePassServer>(sharedKey);
    Configure(server->Port());

    AddPlainKey();
    ASSERT_TRUE(wallet->EncryptWallet(Secure("stored")));
    ASSERT_EQ(server->Entries().size(), 1u);
    EXPECT_EQ(server->Entries()[0].password, "stored");

    EXPECT_TRUE(wallet->Unlock(Secure("keepass")));
    EXPECT_FALSE(wallet->IsLocked());
    wallet->Lock();

    // Changing through KeePass stores the new passphrase there too.
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("keepass"), Secure("second")));
    EXPECT_EQ(server->Entries()[0].password, "second");
    EXPECT_TRUE(wallet->Unlock(Secure("second")));
    wallet->Lock();

    // Without the plug-in: retrieval fails and nothing changes.
    server.reset();
    EXPECT_FALSE(wallet->Unlock(Secure("keepass")));
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(Secure("keepass"), Secure("third")));
    EXPECT_TRUE(wallet->Unlock(Secure("second")));

    // With "-keepass" off, "keepass" is a passphrase like any other.
    ForceSetArg("-keepass", "0");
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("second"), Secure("keepass")));
    wallet->Lock();
    EXPECT_TRUE(wallet->Unlock(Secure("keepass")));
}

TEST_F(WalletKeePassTest, EncryptionSucceedsWithoutThePlugIn)
{
    uint16_t port = 0;
    {
        FakeKeePassServer gone(sharedKey);
        port = gone.Port();
    }
    Configure(port);
    AddPlainKey();
    EXPECT_TRUE(wallet->EncryptWallet(Secure("pass")));
    EXPECT_TRUE(wallet->IsCrypted());
    EXPECT_TRUE(wallet->Unlock(Secure("pass")));
}

TEST(PassphraseCalibrationTest, RoundsFollowTheTrials)
{
    struct Case {
        int64_t t1, t2; // milliseconds of the two trials
        unsigned int nStart;
        unsigned int nExpected;
    };
    const Case cases[] = {
        {0, 0, 25000, 25000},      // no estimate
        {50, 0, 25000, 25000},     // the second trial measured nothing
        {50, 50, 25000, 75000},    // 50000, then (50000 + 100000) / 2
        {100, 100, 25000, 25000},  // already 100 ms
        {1000, 10, 25000, 25000},  // (2500 + 25000) / 2 is below the floor
        {20, 200, 40000, 150000},  // a stored count: 200000, then (200000 + 100000) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t1);
        const std::vector<int64_t> readings = {1000, 1000 + c.t1, 5000, 5000 + c.t2};
        size_t next = 0;
        SetCalibrationClockForTests([&] { return readings[std::min(next++, readings.size() - 1)]; });
        const std::vector<unsigned char> salt(8, 1);
        EXPECT_EQ(CalibrateDeriveIterations(Secure("p"), salt, 0, c.nStart), c.nExpected);
    }
    SetCalibrationClockForTests(nullptr);
}

} // namespace
