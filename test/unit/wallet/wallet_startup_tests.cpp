// The wallet file around the wallet's life: the start-up check with its salvage, loading a new
// file, automatic and requested backups with their pruning, and the flush thread.
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"
#include "wallet/wallet_flush_thread.h"
#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using namespace wallettest;

const std::string WALLET_FILE = "wallet.dat";
// A minute of mock time, at the start of a UTC minute.
constexpr int64_t MINUTE = 60;
constexpr int64_t BASE_TIME = 1700000040;

class WalletStartupTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        nWalletBackups = 10;
    }
    void TearDown() override
    {
        SetMockTime(0);
        nWalletBackups = 10;
        WipeArg("-salvagewallet");
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    // The wallet file's records with one key, an HD public key, a label and a transaction.
    void WriteSampleWallet()
    {
        CWalletDB db(WALLET_FILE, "cr+");
        const CKey key = FixedKey(0x51);
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(100)));
        const CHDChain chain = FixedChain(false);
        ASSERT_TRUE(db.WriteHDPubKey(FixedHDPubKey(chain), CKeyMetadata(100)));
        ASSERT_TRUE(db.WriteName("label-address", "label"));
        CWallet owner;
        const CWalletTx wtx(&owner, FixedTransaction());
        ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
    }

    std::set<std::string> RecordTypes(const std::string& strFile)
    {
        std::set<std::string> types;
        for (const auto& [keyHex, valueHex] : RecordsOf(strFile)) {
            CDataStream ssKey(ParseHex(keyHex), SER_DISK, CLIENT_VERSION);
            std::string strType;
            ssKey >> strType;
            types.insert(strType);
        }
        return types;
    }

    std::vector<std::string> Backups()
    {
        std::vector<std::string> names;
        for (fs::directory_iterator it(GetBackupsDir()), end; it != end; ++it) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool HasBakFile()
    {
        for (fs::directory_iterator it(Dir()), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            if (name.rfind("wallet.", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".bak") return true;
        }
        return false;
    }
};

TEST_F(WalletStartupTest, AMissingFilePassesAndANewWalletIsAFirstRun)
{
    std::string strWarning;
    std::string strError;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError));
    EXPECT_EQ(strWarning, "");
    EXPECT_EQ(strError, "");
    EXPECT_FALSE(fs::exists(PathOf(WALLET_FILE)));

    CWallet wallet(WALLET_FILE);
    bool fNotified = false;
    auto connection = uiInterface.NotifyWalletLoaded.connect([&](CWallet* p) { fNotified = p == &wallet; });
    bool fFirstRun = false;
    EXPECT_EQ(wallet.LoadWallet(fFirstRun), LOAD_OK);
    connection.disconnect();
    EXPECT_TRUE(fFirstRun);
    EXPECT_TRUE(fNotified);
    EXPECT_TRUE(fs::exists(PathOf(WALLET_FILE)));
}

TEST_F(WalletStartupTest, SalvagingKeysKeepsOnlyKeyMaterialAndHDPublicKeys)
{
    WriteSampleWallet();
    Detach();
    ForceSetArg("-salvagewallet", "1");
    std::string strWarning;
    std::string strError;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError));
    EXPECT_EQ(strError, "");
    EXPECT_TRUE(HasBakFile());
    EXPECT_EQ(RecordTypes(WALLET_FILE), (std::set<std::string>{"hdpubkey", "key"}));
}

TEST_F(WalletStartupTest, ADamagedFileIsSalvagedWithItsWarningOrReportedUnrecoverable)
{
    WriteSampleWallet();
    {
        CWalletDB db(WALLET_FILE);
        for (int i = 0; i < 200; ++i) db.WriteName("address-" + std::to_string(i), std::string(100, 'x'));
    }
    Reopen();
    Detach();
    ResetBitdb();
    {
        // Overwrite the headers of the second and third pages.
        std::fstream file(PathOf(WALLET_FILE).string(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string junk(64, '\x5a');
        for (const int nOffset : {4096, 8192}) {
            file.seekp(nOffset);
            file.write(junk.data(), junk.size());
        }
    }
    std::string strWarning;
    std::string strError;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError));
    if (strError.empty()) {
        EXPECT_NE(strWarning.find("Warning: wallet.dat corrupt, data salvaged!"), std::string::npos);
        EXPECT_TRUE(RecordTypes(WALLET_FILE).count("key"));
    } else {
        EXPECT_EQ(strError, "wallet.dat corrupt, salvage failed");
    }
    EXPECT_TRUE(HasBakFile());
}

TEST_F(WalletStartupTest, AutomaticBackupsArePrunedToTheLimit)
{
    {
        CWalletDB create(WALLET_FILE, "cr+");
    }
    Detach();
    fs::create_directories(GetBackupsDir());
    std::ofstream(GetBackupsDir() / "other.dat.2020-01-01-00-00") << "x";
    std::ofstream(GetBackupsDir() / WALLET_FILE) << "x";

    nWalletBackups = 3;
    std::string strWarning;
    std::string strError;
    for (int i = 0; i < 5; ++i) {
        SetMockTime(BASE_TIME + i * MINUTE);
        EXPECT_TRUE(AutoBackupWallet(nullptr, WALLET_FILE, strWarning, strError)) << strWarning << strError;
    }
    EXPECT_EQ(Backups(), (std::vector<std::string>{"other.dat.2020-01-01-00-00", "wallet.dat",
                                                   "wallet.dat.2023-11-14-22-16", "wallet.dat.2023-11-14-22-17",
                                                   "wallet.dat.2023-11-14-22-18"}));
    EXPECT_EQ(fs::status(GetBackupsDir() / "wallet.dat.2023-11-14-22-18").permissions() & 0777, 0600);

    // Start-up refuses to replace this minute's copy, and backups stay on.
    EXPECT_FALSE(AutoBackupWallet(nullptr, WALLET_FILE, strWarning, strError));
    EXPECT_NE(strWarning.find("Failed to create backup, file already exists!"), std::string::npos);
    EXPECT_EQ(nWalletBackups, 3);

    // An open wallet's copy of the same minute replaces it.
    CWallet wallet(WALLET_FILE);
    EXPECT_TRUE(AutoBackupWallet(&wallet, "", strWarning, strError)) << strWarning;
    EXPECT_EQ(Backups().size(), 5u);

    nWalletBackups = 0;
    LogCapture log;
    EXPECT_FALSE(AutoBackupWallet(nullptr, WALLET_FILE, strWarning, strError));
    EXPECT_NE(log.Take().find("Automatic wallet backups are disabled!"), std::string::npos);
}

TEST_F(WalletStartupTest, ABackupIsCopiedWholeAndNeverOverTheWalletOrTheLog)
{
    WriteSampleWallet();
    CWallet wallet(WALLET_FILE);
    const fs::path target = Dir() / "copies";
    fs::create_directories(target);
    ASSERT_TRUE(BackupWallet(wallet, target.string()));
    EXPECT_TRUE(ToolVerifies(target / WALLET_FILE));
    EXPECT_EQ(fs::status(target / WALLET_FILE).permissions() & 0777, 0600);

    const uintmax_t nSize = fs::file_size(PathOf(WALLET_FILE));
    EXPECT_FALSE(BackupWallet(wallet, PathOf(WALLET_FILE).string()));
    EXPECT_FALSE(BackupWallet(wallet, (Dir() / "." / WALLET_FILE).string()));
    EXPECT_FALSE(BackupWallet(wallet, (Dir() / "database" / "copy").string()));
    EXPECT_FALSE(fs::exists(Dir() / "database" / "copy"));
    EXPECT_EQ(fs::file_size(PathOf(WALLET_FILE)), nSize);
    EXPECT_TRUE(ToolVerifies(PathOf(WALLET_FILE)));

    // A copy that cannot be made leaves the earlier backup as it was.
    EXPECT_FALSE(BackupWallet(wallet, (Dir() / "missing" / "dir" / WALLET_FILE).string()));
    EXPECT_TRUE(ToolVerifies(target / WALLET_FILE));

    CWallet memoryOnly;
    EXPECT_FALSE(BackupWallet(memoryOnly, target.string()));
}

TEST_F(WalletStartupTest, TheFlushThreadDetachesTheFileOnceWritingStops)
{
    WriteSampleWallet();
    {
        CWalletDB db(WALLET_FILE);
        db.WriteName("another", "x");
    }
    ASSERT_EQ(bitdb.mapFileUseCount.count(WALLET_FILE), 1u);
    boost::thread flusher([] {
        try {
            FlushWalletWhenIdle(WALLET_FILE);
        } catch (const boost::thread_interrupted&) {
        }
    });
    // The thread counts from the writes it saw when it started: write again now and then until
    // it has seen one (a write every 5 s leaves it the idle time it needs).
    bool fDetached = false;
    for (int i = 0; i < 1200 && !fDetached; ++i) {
        if (i % 50 == 0) CWalletDB(WALLET_FILE).WriteName("yet-another", std::to_string(i));
        SleepMilliseconds(100);
        LOCK(bitdb.cs_db);
        fDetached = bitdb.mapFileUseCount.count(WALLET_FILE) == 0;
    }
    flusher.interrupt();
    flusher.join();
    ASSERT_TRUE(fDetached);

    // Detached, the file is whole without the log directory.
    const fs::path copy = Dir() / "copy.dat";
    fs::copy_file(PathOf(WALLET_FILE), copy);
    EXPECT_TRUE(ToolVerifies(copy));
    EXPECT_EQ(ToolDump(copy).size(), RecordsOf(WALLET_FILE).size());
}

} // namespace
