#include "wallet/wallet_backup.h"

#include "chain/chainstate_globals.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/db_env.h"
#include "wallet/db_handle_wait.h"
#include "wallet/file_wipe.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace {

bool IsInside(const fs::path& path, const fs::path& dir)
{
    const fs::path canonicalDir = fs::weakly_canonical(dir);
    for (fs::path p = fs::weakly_canonical(path); !p.empty(); p = p.parent_path()) {
        if (p == canonicalDir) return true;
        if (p == p.parent_path()) break;
    }
    return false;
}

// Copies strWalletFile (at source) to target through a synced temporary file beside target.
// Without fReplace an existing target is an error. Throws fs::filesystem_error on every failure
// before the copy takes target's name (the temporary file removed); the error text says what
// failed. False, errno set, when only the sync of target's directory failed after the rename: the
// copy is complete at its name, but a power cut may take the name.
[[nodiscard]] bool CopyWhole(const fs::path& source, const fs::path& target, bool fReplace,
                             const std::string& strWalletFile)
{
    fs::path temp = target;
    temp += ".tmp";
    // Neither the copy nor the file on its way may take the place of the wallet or of its log.
    for (const fs::path& path : {target, temp}) {
        const std::string strRefused = RefusedDestinationReason(path, strWalletFile);
        if (!strRefused.empty()) {
            throw fs::filesystem_error(strRefused, source, path,
                                       boost::system::errc::make_error_code(boost::system::errc::invalid_argument));
        }
    }
    if (!fReplace && fs::exists(target)) {
        throw fs::filesystem_error("the destination exists", target,
                                   boost::system::errc::make_error_code(boost::system::errc::file_exists));
    }

    // The bytes are copied by hand, as the file system library's copy fails between file systems.
    // The temporary file is created new: a link or a file waiting under its name is never written
    // through.
    std::string strError;
    if (!CopyFileToNew(source, temp, strError)) {
        throw fs::filesystem_error(strError, source, temp,
                                   boost::system::errc::make_error_code(boost::system::errc::io_error));
    }
    if (!RenameFileOver(temp, target)) {
        boost::system::error_code ec;
        fs::remove(temp, ec);
        throw fs::filesystem_error("cannot rename the copy", temp, target,
                                   boost::system::errc::make_error_code(boost::system::errc::io_error));
    }
    // Until its directory is on the disk, a power cut may take the copy's name.
    return CommitDirectoryOf(target);
}

// Makes the backups folder (and its missing parents) for good; false, logged, when it cannot be
// made or its name cannot be put on the disk.
bool CreateBackupsDir(const fs::path& backupsDir)
{
    try {
        if (CreateDirectoriesAndCommit(backupsDir)) return true;
        LogPrintf("Could not flush the directory entry of %s to disk\n", backupsDir.string());
    } catch (const fs::filesystem_error& e) {
        LogPrintf("Could not create %s: %s\n", backupsDir.string(), e.what());
    }
    return false;
}

// Deletes the oldest backups of strWalletFile beyond the newest nLimit. False, the warning set,
// at the first failed deletion.
bool PruneBackups(const fs::path& backupsDir, const std::string& strWalletFile, int nLimit, std::string& strWarning)
{
    std::vector<std::pair<std::time_t, fs::path>> backups;
    for (fs::directory_iterator it(backupsDir), end; it != end; ++it) {
        const fs::path& path = it->path();
        if (!fs::is_regular_file(it->status())) continue;
        if (path.stem().string() != strWalletFile) continue;
        backups.emplace_back(fs::last_write_time(path), path);
    }
    // Newest first; copies made within one second of each other are told apart by their names,
    // which carry their time.
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.filename() > b.second.filename();
    });

    int nCount = 0;
    for (const auto& backup : backups) {
        if (++nCount <= nLimit) continue;
        try {
            fs::remove(backup.second);
            LogPrintf("Old backup deleted: %s\n", backup.second.string());
        } catch (const fs::filesystem_error& error) {
            strWarning = TranslateFormat("Failed to delete backup, error: %s", error.what());
            LogPrintf("%s\n", strWarning);
            return false;
        }
    }
    return true;
}

// The name of an automatic backup of strWalletFile made now.
std::string AutoBackupName(const std::string& strWalletFile)
{
    return strWalletFile + FormatDateTime(".%Y-%m-%d-%H-%M", GetTimeSeconds());
}

// Whether strName is an automatic backup name of strWalletFile: the file's name, a dot and the
// minute it was made, "YYYY-MM-DD-HH-MM".
bool IsAutoBackupName(const std::string& strName, const std::string& strWalletFile)
{
    static const std::string strShape = ".0000-00-00-00-00";
    if (strName.size() != strWalletFile.size() + strShape.size()) return false;
    if (strName.compare(0, strWalletFile.size(), strWalletFile) != 0) return false;
    for (size_t i = 0; i < strShape.size(); i++) {
        const char c = strName[strWalletFile.size() + i];
        const bool fDigit = c >= '0' && c <= '9';
        if (strShape[i] == '0' ? !fDigit : c != strShape[i]) return false;
    }
    return true;
}

bool Contains(const std::string& strHaystack, const std::string& strNeedle)
{
    return strHaystack.find(strNeedle) != std::string::npos;
}

// Whether the copy at path may hold the keys of the wallet whose default public key is
// strDefaultKey (empty: any wallet) in the clear. An encrypted file carries a master key record,
// whose key is the serialized string "mkey"; one copied before the encrypted file was rewritten
// still carries the record of the unfinished encryption or, in freed space, record keys of the
// plain keys or HD chain the encryption erased. A file that cannot be read counts as plain.
bool IsPlainCopyOf(const fs::path& path, const std::string& strDefaultKey)
{
    std::ifstream file(path.string(), std::ios::binary);
    const std::string strBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) return true;
    if (!strDefaultKey.empty() && !Contains(strBytes, strDefaultKey)) return false;
    // "key" and a compact size of 33 or 65 (a public key), and "hdchain".
    static const std::string vPlainTraces[] = {ENCRYPTION_PENDING_KEY, std::string("\x03key\x21", 5),
                                               std::string("\x03key\x41", 5), std::string("\x07hdchain", 8)};
    if (!Contains(strBytes, std::string("\x04mkey", 5))) return true;
    return std::any_of(std::begin(vPlainTraces), std::end(vPlainTraces),
                       [&](const std::string& strTrace) { return Contains(strBytes, strTrace); });
}

} // namespace

std::string RefusedDestinationReason(const fs::path& target, const std::string& strWalletFile)
{
    const fs::path dataDir = bitdb.IsOpen() && !bitdb.IsMock() ? fs::path(bitdb.Directory()) : GetDataDirectory();
    const fs::path walletPath = dataDir / strWalletFile;
    boost::system::error_code ec;
    if (fs::exists(target, ec) && fs::exists(walletPath, ec) && fs::equivalent(target, walletPath, ec)) {
        return "the destination is the wallet file itself";
    }
    try {
        if (IsInside(target, dataDir / "database")) return "the destination lies in the database log directory";
    } catch (const fs::filesystem_error& e) {
        return e.what();
    }
    return std::string();
}

bool BackupWallet(const CWallet& wallet, const std::string& strDest, int64_t nWaitMillis)
{
    if (!wallet.fHasFile) return false;
    std::unique_lock<CCriticalSection> lock(bitdb.cs_db);
    if (!WaitForClosedHandles(lock, wallet.strFileName, nWaitMillis, "BackupWallet", "no copy is made now")) {
        LogPrintf("error copying wallet.dat to %s - %s\n", strDest, "a handle of the wallet file stays open");
        return false;
    }
    // A file that still needs the log is not whole on its own: no copy of it.
    if (!bitdb.DetachFile(wallet.strFileName)) {
        LogPrintf("error copying wallet.dat to %s - %s\n", strDest, "cannot detach the wallet file");
        return false;
    }

    const fs::path pathSrc = bitdb.FilePath(wallet.strFileName);
    fs::path pathDest(strDest);
    try {
        if (fs::is_directory(pathDest)) pathDest /= wallet.strFileName;
        if (!CopyWhole(pathSrc, pathDest, true, wallet.strFileName)) {
            NoteUnsyncedOutput(errno, pathDest.string());
            return false;
        }
        LogPrintf("copied wallet.dat to %s\n", pathDest.string());
        return true;
    } catch (const fs::filesystem_error& e) {
        LogPrintf("error copying wallet.dat to %s - %s\n", pathDest.string(), e.what());
        return false;
    }
}

namespace {

// The first steps of every automatic backup: false, logged, with the texts set, when backups are
// off or the backups folder cannot be made.
bool PrepareAutoBackup(fs::path& backupsDir, std::string& strBackupWarning, std::string& strBackupError)
{
    strBackupWarning.clear();
    strBackupError.clear();
    if (nWalletBackups < 1) {
        LogPrintf("Automatic wallet backups are disabled!\n");
        return false;
    }

    backupsDir = GetBackupsDir();
    boost::system::error_code ec;
    if (!fs::exists(backupsDir, ec)) {
        LogPrintf("Creating backup folder %s\n", backupsDir.string());
        if (!CreateBackupsDir(backupsDir)) {
            strBackupError = TranslateFormat("Wasn't able to create wallet backup folder %s!", backupsDir.string());
            LogPrintf("%s\n", strBackupError);
            nWalletBackups = -1;
            return false;
        }
    }
    return true;
}

// The copy of an open wallet's file into backupsDir. Requires cs_main and cs_wallet.
bool BackUpOpenWallet(CWallet& wallet, const fs::path& backupsDir, std::string& strBackupWarning)
{
    const fs::path backupFile = backupsDir / AutoBackupName(wallet.strFileName);
    if (!BackupWallet(wallet, backupFile.string())) {
        strBackupWarning = TranslateFormat("Failed to create backup %s!", backupFile.string());
        LogPrintf("%s\n", strBackupWarning);
        nWalletBackups = -1;
        return false;
    }
    wallet.nKeysLeftSinceAutoBackup = static_cast<int64_t>(wallet.KeypoolCountExternalKeys());
    LogPrintf("nKeysLeftSinceAutoBackup: %d\n", wallet.nKeysLeftSinceAutoBackup);
    if (wallet.IsLocked(true)) {
        strBackupWarning = TranslateText("Wallet is locked, can't replenish keypool! Automatic backups and mixing "
                                         "are disabled, please unlock your wallet to replenish keypool.");
        LogPrintf("%s\n", strBackupWarning);
        nWalletBackups = -2;
        return false;
    }
    return true;
}

// The copy of the file strFile of the data directory into backupsDir, refusing to replace one.
bool BackUpWalletFile(const std::string& strFile, const fs::path& backupsDir, std::string& strBackupWarning)
{
    const fs::path sourceFile = (GetDataDirectory() / strFile).make_preferred();
    const fs::path backupFile = (backupsDir / AutoBackupName(strFile)).make_preferred();
    boost::system::error_code ec;
    if (fs::exists(backupFile, ec)) {
        strBackupWarning = TranslateText(
            "Failed to create backup, file already exists! This could happen if you restarted wallet in less "
            "than 60 seconds. You can continue if you are ok with this.");
        LogPrintf("%s\n", strBackupWarning);
        return false;
    }
    if (!fs::exists(sourceFile, ec)) return true;
    try {
        if (!CopyWhole(sourceFile, backupFile, false, strFile)) {
            throw fs::filesystem_error("cannot sync the directory of the copy", backupFile,
                                       boost::system::error_code(errno, boost::system::system_category()));
        }
        LogPrintf("Creating backup of %s -> %s\n", sourceFile.string(), backupFile.string());
    } catch (const fs::filesystem_error& error) {
        strBackupWarning = TranslateFormat("Failed to create backup, error: %s", error.what());
        LogPrintf("%s\n", strBackupWarning);
        nWalletBackups = -1;
        return false;
    }
    return true;
}

// Set by KeepOlderBackups.
std::atomic<bool> fKeepOlderBackups{false};

bool PruneBackupsFolder(const fs::path& backupsDir, const std::string& strFile, std::string& strBackupWarning)
{
    if (fKeepOlderBackups) {
        LogPrintf("No automatic backup of %s is deleted: the wallet file was damaged at the start\n", strFile);
        return true;
    }
    try {
        return PruneBackups(backupsDir, strFile, nWalletBackups, strBackupWarning);
    } catch (const fs::filesystem_error& error) {
        strBackupWarning = TranslateFormat("Failed to delete backup, error: %s", error.what());
        LogPrintf("%s\n", strBackupWarning);
        return false;
    }
}

} // namespace

bool AutoBackupWallet(CWallet* wallet, const std::string& strWalletFile, std::string& strBackupWarning,
                      std::string& strBackupError)
{
    if (wallet == nullptr) {
        return AutoBackupWalletFile(strWalletFile, strBackupWarning, strBackupError) &&
               PruneAutoBackups(strWalletFile, strBackupWarning);
    }
    fs::path backupsDir;
    if (!PrepareAutoBackup(backupsDir, strBackupWarning, strBackupError)) return false;
    std::string strFile;
    {
        LOCK2(cs_main, wallet->cs_wallet);
        strFile = wallet->strFileName;
        if (!BackUpOpenWallet(*wallet, backupsDir, strBackupWarning)) return false;
    }
    return PruneBackupsFolder(backupsDir, strFile, strBackupWarning);
}

bool AutoBackupWalletFile(const std::string& strWalletFile, std::string& strBackupWarning,
                          std::string& strBackupError)
{
    fs::path backupsDir;
    return PrepareAutoBackup(backupsDir, strBackupWarning, strBackupError) &&
           BackUpWalletFile(strWalletFile, backupsDir, strBackupWarning);
}

void KeepOlderBackups() { fKeepOlderBackups = true; }

bool PruneAutoBackups(const std::string& strWalletFile, std::string& strBackupWarning)
{
    const fs::path backupsDir = GetBackupsDir();
    boost::system::error_code ec;
    if (nWalletBackups < 1 || !fs::is_directory(backupsDir, ec)) return true;
    return PruneBackupsFolder(backupsDir, strWalletFile, strBackupWarning);
}

PlainBackupsReplaced RemovePlainBackups(const CWallet& wallet)
{
    PlainBackupsReplaced result;
    const fs::path backupsDir = GetBackupsDir();
    std::string strFile;
    std::string strDefaultKey;
    {
        LOCK(wallet.cs_wallet);
        strFile = wallet.strFileName;
        if (wallet.vchDefaultPubKey.IsValid()) {
            strDefaultKey.assign(wallet.vchDefaultPubKey.begin(), wallet.vchDefaultPubKey.end());
        }
    }

    boost::system::error_code ec;
    std::vector<fs::path> vPlain;
    if (fs::is_directory(backupsDir, ec)) {
        for (fs::directory_iterator it(backupsDir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            boost::system::error_code ecStatus;
            if (!fs::is_regular_file(it->status(ecStatus))) continue;
            if (!IsAutoBackupName(path.filename().string(), strFile)) continue;
            if (IsPlainCopyOf(path, strDefaultKey)) vPlain.push_back(path);
        }
    }
    for (const fs::path& path : vPlain) {
        try {
            WipeFile(path);
            result.vRemoved.push_back(path.string());
            LogPrintf("Overwrote and removed %s: an automatic backup made before the wallet was encrypted\n",
                      path.string());
        } catch (const fs::filesystem_error& e) {
            result.vFailed.push_back(path.string());
            LogPrintf("Could not remove %s, an automatic backup made before the wallet was encrypted: %s\n",
                      path.string(), e.what());
        }
    }
    // The keys are overwritten on the disk already: a name a power cut brings back leads to zeros.
    if (!result.vRemoved.empty() && !CommitDirectory(backupsDir)) {
        LogPrintf("Could not flush the directory entries of %s to disk: the names of the overwritten backups may "
                  "come back\n", backupsDir.string());
    }
    return result;
}

void MakeEncryptedBackup(const CWallet& wallet, PlainBackupsReplaced& replaced)
{
    if (nWalletBackups == 0) {
        replaced.fBackupsOff = true;
        LogPrintf("Automatic wallet backups are disabled: none of the encrypted wallet is made\n");
        return;
    }
    const fs::path backupsDir = GetBackupsDir();
    std::string strFile;
    {
        LOCK(wallet.cs_wallet);
        strFile = wallet.strFileName;
    }
    const fs::path freshBackup = backupsDir / AutoBackupName(strFile);
    if (CreateBackupsDir(backupsDir) && BackupWallet(wallet, freshBackup.string())) {
        replaced.strFreshBackup = freshBackup.string();
        LogPrintf("Made %s, an automatic backup of the encrypted wallet\n", replaced.strFreshBackup);
    } else {
        LogPrintf("Could not make an automatic backup of the encrypted wallet in %s\n", backupsDir.string());
    }
}
