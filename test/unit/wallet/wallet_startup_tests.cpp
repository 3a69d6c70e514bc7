// The wallet file around the wallet's life: the start-up check with its salvage, loading a new
// file, automatic and requested backups with their pruning, and the flush thread.
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"
#include "wallet_test_util.h"

#include "chain/disk_space.h"
#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "wallet/db_env_renewal.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"
#include "wallet/wallet_flush_thread.h"
#include "wallet/wallet_salvage.h"
#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

    // The sample wallet and n address-book records of 100 bytes each, on several pages.
    void WriteNamedRecords(int n)
    {
        WriteSampleWallet();
        CWalletDB db(WALLET_FILE);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(db.WriteName("address-" + std::to_string(i), std::string(100, 'x')));
    }

    // Sets the type byte of a page of 4096 bytes.
    static void SetPageType(const fs::path& file, int nPage, char type)
    {
        std::fstream stream(file.string(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(stream.is_open());
        stream.seekp(nPage * 4096 + 25);
        stream.write(&type, 1);
    }

    static std::string ReadWholeFile(const fs::path& path)
    {
        std::ifstream file(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Overwrites the first 64 bytes of the database log, as the damage after a kill did.
    void DamageLogHead()
    {
        std::fstream log((Dir() / "database" / "log.0000000001").string(),
                         std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(log.is_open());
        const std::string junk(64, '\x5a');
        log.write(junk.data(), junk.size());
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

// A file whose pages are damaged or that is cut to half is salvaged into a new file put in its
// place. The warning says so, with the number of records and, when the salvage met errors, that
// keys may be missing; it names the damaged file, which stays beside it. A second check takes the
// salvaged file as it is.
TEST_F(WalletStartupTest, ADamagedFileIsSalvagedAndTheDamagedOneKept)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool fMayBeComplete;
        // Records are lost (else each may be read, a damaged one with it).
        bool fLosesRecords = true;
    };
    const std::vector<Case> cases{
        {"two pages of records overwritten",
         [](const fs::path& file) {
             ASSERT_GT(fs::file_size(file), 6u * 4096);
             std::fstream stream(file.string(), std::ios::in | std::ios::out | std::ios::binary);
             const std::string junk(64, '\x5a');
             // Far from the file's own metadata, which a salvage needs.
             for (const int nOffset : {4 * 4096, 5 * 4096}) {
                 stream.seekp(nOffset);
                 stream.write(junk.data(), junk.size());
             }
         },
         true},
        {"cut to half", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, false},
        // The database library's verifier frees memory twice on such a page: it must never see it.
        {"a leaf page's type naming a heap page", [](const fs::path& file) { SetPageType(file, 5, 16); }, false},
        // Its verifier and salvage write past their buffers on such an item: they run apart.
        {"a leaf's last item 4 bytes longer",
         [](const fs::path& file) { DamagedDatabaseFile(file).LengthenLastItem(5, 4); }, false, false},
    };
    for (const Case& c : cases) {
        fs::remove(PathOf(WALLET_FILE));
        WriteNamedRecords(200);
        const size_t nRecords = RecordsOf(WALLET_FILE).size();
        Detach();
        ResetBitdb();
        c.damage(PathOf(WALLET_FILE));

        std::string strWarning;
        std::string strError;
        WalletSalvage salvage;
        EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError, salvage)) << c.name;
        EXPECT_EQ(strError, "") << c.name;
        ASSERT_TRUE(salvage.fReplaced) << c.name;
        EXPECT_FALSE(salvage.fWhole) << c.name;
        EXPECT_GT(salvage.nRecords, 0u) << c.name;
        EXPECT_LE(salvage.nRecords, nRecords) << c.name;
        if (c.fLosesRecords) {
            EXPECT_LT(salvage.nRecords, nRecords) << c.name;
        }
        EXPECT_EQ(salvage.nRecords, RecordsOf(WALLET_FILE).size()) << c.name;
        EXPECT_TRUE(fs::exists(PathOf(salvage.strBackup))) << c.name;
        EXPECT_FALSE(fs::exists(Dir() / (WALLET_FILE + ".salvage"))) << c.name;
        if (salvage.fComplete) {
            EXPECT_TRUE(c.fMayBeComplete) << c.name;
            EXPECT_NE(strWarning.find("Warning: wallet.dat corrupt, data salvaged!"), std::string::npos) << strWarning;
        } else {
            EXPECT_EQ(strWarning, "wallet.dat was damaged and a salvaged file with " +
                                      std::to_string(salvage.nRecords) +
                                      " records replaced it; keys may be missing. The damaged file is kept as " +
                                      salvage.strBackup + " in " + Dir().string() +
                                      "; if your balance or transactions are incorrect you should restore from a "
                                      "backup.");
        }

        Detach();
        ResetBitdb();
        strWarning.clear();
        WalletSalvage again;
        EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError, again)) << c.name;
        EXPECT_EQ(strWarning, "") << c.name;
        EXPECT_EQ(strError, "") << c.name;
        EXPECT_FALSE(again.fReplaced) << c.name;
        Detach();
        ResetBitdb();
    }
}

// A file in which nothing can be read stays in place, under its name and as it was: the start
// stops with the error, also when -salvagewallet asked for the salvage, and no new wallet is made
// in its place. Such are a file of junk and one whose pages that lead to its records (the second
// and third) are overwritten.
TEST_F(WalletStartupTest, AFileWithNothingToSalvageStaysInPlace)
{
    const std::string junk(64, '\x5a');
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"junk",
         [&] {
             std::ofstream file(PathOf(WALLET_FILE).string(), std::ios::binary);
             file << std::string(3 * 4096, '\x5a');
         }},
        {"the pages leading to the records overwritten",
         [&] {
             WriteNamedRecords(200);
             Detach();
             ResetBitdb();
             std::fstream file(PathOf(WALLET_FILE).string(), std::ios::in | std::ios::out | std::ios::binary);
             for (const int nOffset : {4096, 8192}) {
                 file.seekp(nOffset);
                 file.write(junk.data(), junk.size());
             }
         }},
        {"the metadata page's type naming a queue's",
         [&] {
             WriteNamedRecords(200);
             Detach();
             ResetBitdb();
             SetPageType(PathOf(WALLET_FILE), 0, 10);
         }},
    };
    for (const auto& [name, damage] : cases) {
        for (const bool fSalvageOption : {false, true}) {
            fs::remove(PathOf(WALLET_FILE));
            damage();
            const std::string strBytes = ReadWholeFile(PathOf(WALLET_FILE));
            ForceSetArg("-salvagewallet", fSalvageOption ? "1" : "0");
            std::string strWarning;
            std::string strError;
            // -salvagewallet makes the check fail; without it the start stops on the error.
            EXPECT_EQ(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError), !fSalvageOption) << name;
            EXPECT_EQ(strError, "wallet.dat corrupt, salvage failed") << name;
            EXPECT_EQ(ReadWholeFile(PathOf(WALLET_FILE)), strBytes) << name;
            EXPECT_FALSE(HasBakFile()) << name;
            ResetBitdb();
        }
    }
}

// Without /proc (a bare chroot) no process of its own can be started for the database library's
// check: that is no verdict on the file. The start stops with the check and the system's reason, not
// "corrupt", tries no salvage and leaves the file as it was, with -salvagewallet too. A file that the
// pages' own check, in this process, finds to be junk is still called corrupt. /proc is hidden in a
// mount namespace of the death test's child alone, which needs root.
TEST_F(WalletStartupTest, ACheckThatCannotRunIsNoVerdictOnTheFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
    const auto VerifyWithoutProc = [] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            std::fprintf(stderr, "cannot hide /proc: %s\n", std::strerror(errno));
            std::_Exit(2);
        }
        std::string strWarning;
        std::string strError;
        const bool fChecked = CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError);
        std::fprintf(stderr, "checked %d: %s|\n", fChecked, strError.c_str());
        std::fflush(stderr);
        std::_Exit(0);
    };
    const std::string strNotRun =
        "checked [01]: The check of wallet\\.dat could not run: the database library's check of wallet\\.dat, in a "
        "process of its own, could not be started from /proc/self/exe \\(No such file or directory\\)\\. wallet\\.dat "
        "is unchanged and was not salvaged; start again once the check can run\\.\\|";
    const struct {
        const char* name;
        std::function<void()> write;
        std::string strExpected;
    } cases[] = {
        {"a sound file", [this] { WriteSampleWallet(); }, strNotRun},
        {"a file whose records the salvage could still read", [this] {
             WriteNamedRecords(200);
             Detach();
             ResetBitdb();
             SetPageType(PathOf(WALLET_FILE), 3, 16);
         }, strNotRun},
        {"junk", [this] { std::ofstream(PathOf(WALLET_FILE).string(), std::ios::binary) << std::string(3 * 4096, 'Z'); },
         "checked [01]: wallet\\.dat corrupt, salvage failed\\|"},
    };
    for (const auto& c : cases) {
        for (const bool fSalvageOption : {false, true}) {
            fs::remove(PathOf(WALLET_FILE));
            c.write();
            Detach();
            ResetBitdb();
            const std::string strBytes = ReadWholeFile(PathOf(WALLET_FILE));
            ForceSetArg("-salvagewallet", fSalvageOption ? "1" : "0");
            EXPECT_EXIT(VerifyWithoutProc(), ::testing::ExitedWithCode(0), c.strExpected) << c.name;
            EXPECT_EQ(ReadWholeFile(PathOf(WALLET_FILE)), strBytes) << c.name;
            EXPECT_FALSE(HasBakFile()) << c.name;
            EXPECT_FALSE(fs::exists(SalvageScratchDirectory(Dir(), WALLET_FILE))) << c.name;
        }
    }
}

// A wallet file whose pages name a database log that a kill left and whose head was then damaged:
// the log is moved aside, and the wallet file, whole, is kept with every record. The moved log,
// which holds the keys in the clear and nothing the file lacks, is removed then.
TEST_F(WalletStartupTest, ADamagedLogCostsNoIntactWallet)
{
    WriteNamedRecords(20);
    const auto records = RecordsOf(WALLET_FILE);
    // Closed as a kill leaves it, not detached: the pages name the log.
    ResetBitdb();
    DamageLogHead();

    std::string strWarning;
    std::string strError;
    WalletSalvage salvage;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError, salvage));
    EXPECT_EQ(strError, "");
    EXPECT_EQ(strWarning, "");
    EXPECT_TRUE(salvage.fReplaced);
    EXPECT_TRUE(salvage.fWhole);
    EXPECT_TRUE(salvage.fComplete);
    EXPECT_EQ(RecordsOf(WALLET_FILE), records);
    // The old file stays beside it, as it was.
    EXPECT_TRUE(ToolVerifies(PathOf(salvage.strBackup)));
    EXPECT_EQ(std::count_if(fs::directory_iterator(Dir()), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) {
                                return entry.path().filename().string().rfind("database.", 0) == 0;
                            }),
              0);
}

// A renewal of the environment waits for the handles in use only so long: their holder may wait
// for a lock its caller holds. Given up, it changes nothing; with the handle closed it goes on.
TEST_F(WalletStartupTest, ARenewalGivesUpOnAHandleThatStaysOpen)
{
    WriteSampleWallet();
    {
        CWalletDB open(WALLET_FILE);
        EXPECT_FALSE(RenewDatabaseEnvironment(200));
        EXPECT_TRUE(bitdb.IsOpen());
        EXPECT_TRUE(open.WriteName("written-after", "a renewal given up"));
    }
    EXPECT_TRUE(RenewDatabaseEnvironment(200));
    EXPECT_EQ(RecordTypes(WALLET_FILE).count("name"), 1u);
}

// An environment that cannot open while the volume is short of space keeps its log where the next
// start recovers from it, and the error says why.
TEST_F(WalletStartupTest, ALogIsKeptWhenTheVolumeIsShortOfSpace)
{
    WriteNamedRecords(20);
    ResetBitdb();
    DamageLogHead();
    const fs::path log = Dir() / "database" / "log.0000000001";
    const uintmax_t nLogSize = fs::file_size(log);
    struct : DiskSpaceProbe {
        uint64_t FreeBytes(const fs::path&) const override { return 64 * 1024; }
    } almostFull;
    SetDiskSpaceProbe(&almostFull);
    std::string strWarning;
    std::string strError;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError));
    SetDiskSpaceProbe(nullptr);
    EXPECT_EQ(strError, "Error initializing wallet database environment " + Dir().string() + "! Disk space is low!");
    EXPECT_EQ(fs::file_size(log), nLogSize);
    EXPECT_FALSE(HasBakFile());
    EXPECT_TRUE(fs::exists(PathOf(WALLET_FILE)));
}

// A missing wallet file with a file a salvage kept beside it is no first run: the check names the
// kept file and no new wallet is made.
TEST_F(WalletStartupTest, NoNewWalletBesideAFileASalvageKept)
{
    { std::ofstream kept(PathOf("wallet.1700000000.bak").string(), std::ios::binary); }
    { std::ofstream older(PathOf("wallet.1600000000.bak").string(), std::ios::binary); }
    std::string strWarning;
    std::string strError;
    EXPECT_TRUE(CWallet::VerifyWalletFile(WALLET_FILE, strWarning, strError));
    EXPECT_EQ(strError, "wallet.dat is missing, but wallet.1700000000.bak, a wallet file kept by a salvage, lies in " +
                            Dir().string() + ". No new wallet is created while it does: restore it as wallet.dat, or "
                                             "move it away.");
    EXPECT_FALSE(fs::exists(PathOf(WALLET_FILE)));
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

// A backup is asked for under cs_wallet, for which the holder of a handle may be waiting: it waits
// only so long and makes no file; once the handle is closed the copy holds the holder's write.
TEST_F(WalletStartupTest, ABackupGivesUpOnAHandleThatWaitsForTheWalletLock)
{
    WriteSampleWallet();
    CWallet wallet(WALLET_FILE);
    const fs::path target = Dir() / "copy.dat";
    std::unique_lock<CCriticalSection> walletLock(wallet.cs_wallet);
    HandleWaitingForLock holder(WALLET_FILE, wallet.cs_wallet);
    {
        LogCapture log;
        EXPECT_FALSE(BackupWallet(wallet, target.string(), 200));
        EXPECT_NE(log.Take().find("BackupWallet: a handle of wallet.dat is still open after 200 ms"),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(Dir() / "copy.dat.tmp"));

    walletLock.unlock();
    EXPECT_TRUE(holder.Join());
    ASSERT_TRUE(BackupWallet(wallet, target.string(), 200));
    EXPECT_TRUE(ToolVerifies(target));
    const auto records = ToolDump(target);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const auto& record) { return record.first == StrHex("written after the lock"); }));
}

TEST_F(WalletStartupTest, TheFlushThreadDetachesTheFileOnceWritingStops)
{
    WriteSampleWallet();
    {
        CWalletDB db(WALLET_FILE);
        EXPECT_TRUE(db.WriteName("another", "x"));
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
        if (i % 50 == 0) { EXPECT_TRUE(CWalletDB(WALLET_FILE).WriteName("yet-another", std::to_string(i))); }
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
