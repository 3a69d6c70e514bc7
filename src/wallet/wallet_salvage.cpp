#include "wallet/wallet_salvage.h"

#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/time.h"
#include "wallet/db_env.h"
#include "wallet/db_handle.h"
#include "wallet/db_page_check.h"
#include "wallet/wallet.h"
#include "wallet/wallet_load.h"

#include <boost/filesystem/operations.hpp>

#include <db_cxx.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr const char* BACKUP_STEM = "wallet";
constexpr const char* BACKUP_SUFFIX = ".bak";
// The longest record type name a salvage keeps.
constexpr size_t MAX_RECORD_TYPE_SIZE = 64;
// How many later seconds are tried when the backup name of this second is taken.
constexpr int BACKUP_NAME_ATTEMPTS = 100;

// The record type at the head of a salvaged key, or empty when it does not parse.
std::string RecordType(const KeyValPair& record)
{
    try {
        CDataStream ssKey(record.first.data(), record.first.data() + record.first.size(), SER_DISK,
                          WALLET_DB_VERSION);
        std::string strType;
        ssKey >> strType;
        return strType;
    } catch (const std::exception&) {
        return std::string();
    }
}

// Whether strType can name a wallet record: a short word of lower-case letters, digits and "_".
// What an aggressive salvage reads out of a broken page as a record has no such head; its bytes
// may hold keys in the clear, which the wallet would never load and so never encrypt.
bool IsRecordTypeName(const std::string& strType)
{
    return !strType.empty() && strType.size() <= MAX_RECORD_TYPE_SIZE &&
           std::all_of(strType.begin(), strType.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Drops what the salvage read that is no wallet record (IsRecordTypeName).
void DropFragments(std::vector<KeyValPair>& vRecords)
{
    const size_t nBefore = vRecords.size();
    vRecords.erase(std::remove_if(vRecords.begin(), vRecords.end(),
                                  [](const KeyValPair& record) { return !IsRecordTypeName(RecordType(record)); }),
                   vRecords.end());
    if (vRecords.size() != nBefore) {
        LogPrintf("Salvage: dropped %u fragments of broken pages that are no wallet records\n",
                  nBefore - vRecords.size());
    }
}

// A damaged item length makes the salvage read bytes past a record's key into it. A record of a
// secret in the clear ("key" and "wkey": the type and the public key; "hdchain": the type alone)
// under such a key loads, but the encryption, which erases it by its own key, would not find it:
// the secret would stay in the clear. Such records are written under their own key.
void RestoreSecretRecordKeys(std::vector<KeyValPair>& vRecords)
{
    size_t nRestored = 0;
    for (KeyValPair& record : vRecords) {
        const std::string strType = RecordType(record);
        if (strType != "key" && strType != "wkey" && strType != "hdchain") continue;
        try {
            CDataStream ssKey(record.first.data(), record.first.data() + record.first.size(), SER_DISK,
                              WALLET_DB_VERSION);
            CDataStream ssOwnKey(SER_DISK, WALLET_DB_VERSION);
            std::string strRead;
            ssKey >> strRead;
            ssOwnKey << strRead;
            if (strType != "hdchain") {
                CPubKey pubkey;
                ssKey >> pubkey;
                ssOwnKey << pubkey;
            }
            if (ssKey.empty()) continue;
            record.first.assign(ssOwnKey.begin(), ssOwnKey.end());
            ++nRestored;
        } catch (const std::exception&) {
            // A key that does not parse is left to the load, which refuses it.
        }
    }
    if (nRestored != 0) {
        LogPrintf("Salvage: %u records of keys in the clear held bytes past their key; they are written under "
                  "their own key\n",
                  nRestored);
    }
}

// Drops every record but the key material that decodes and the HD public keys.
void KeepOnlyKeys(std::vector<KeyValPair>& vRecords)
{
    CWallet scratch;
    CWalletLoadState state;
    std::vector<KeyValPair> vKeys;
    for (KeyValPair& record : vRecords) {
        const std::string strType = RecordType(record);
        if (!IsKeyType(strType) && strType != "hdpubkey") continue;
        CDataStream ssKey(record.first.data(), record.first.data() + record.first.size(), SER_DISK,
                          WALLET_DB_VERSION);
        CDataStream ssValue(record.second.data(), record.second.data() + record.second.size(), SER_DISK,
                            WALLET_DB_VERSION);
        std::string strTypeRead;
        std::string strErr;
        bool fReadOk = false;
        {
            LOCK(scratch.cs_wallet);
            fReadOk = ReadWalletRecord(scratch, ssKey, ssValue, state, strTypeRead, strErr);
        }
        if (!fReadOk) {
            LogPrintf("WARNING: CWalletDB::Recover skipping %s: %s\n", strType, strErr);
            continue;
        }
        vKeys.push_back(std::move(record));
    }
    vRecords.swap(vKeys);
}

// Clears the pages of the copy at path that a B-tree file cannot hold (db_page_check.h), so that
// the library reads what the other pages hold. False when the copy is no B-tree file at all or
// cannot be cleared: nothing of it is read then. fCleared: pages were cleared.
bool ClearForeignPages(const fs::path& path, bool& fCleared)
{
    const DbPageCheck check = CheckDatabasePages(path);
    fCleared = !check.vForeignPages.empty();
    if (check.Sound()) return true;
    LogPrintf("Salvage: the copy of %s holds %s\n", path.filename().string(), check.Describe());
    if (!check.fRead || !check.fBtreeMeta) return false;
    if (!ClearDatabasePages(path, check.nPageSize, check.vForeignPages)) {
        LogPrintf("Salvage: cannot clear those pages of the copy\n");
        return false;
    }
    LogPrintf("Salvage: those pages are cleared in the copy; the records they held are lost\n");
    return true;
}

// Reads the records of the copy strFile in scratch, in an environment of its own without a log,
// which does not hold the copy's pages against the log they name. fWhole: the copy verified there;
// fComplete: the salvage met no error and read every page. False, strNotRun saying why, when the
// environment cannot be opened or the library's check cannot run: nothing is read then.
bool ReadCopy(const fs::path& scratch, const std::string& strFile, std::vector<KeyValPair>& vRecords, bool& fWhole,
              bool& fComplete, std::string& strNotRun)
{
    fWhole = false;
    fComplete = false;
    bool fCleared = false;
    if (!ClearForeignPages(scratch / strFile, fCleared)) return true;
    CDBEnv scratchEnv;
    // The database's messages about the file go where those of the data directory go.
    if (!scratchEnv.OpenWithoutLog(scratch, scratch.parent_path() / "db.log")) {
        strNotRun = FormatToString("the database environment of its copy in %s could not be opened (%s)",
                                   scratch.string(), DbEnv::strerror(scratchEnv.OpenError()));
        return false;
    }
    if (!fCleared) {
        const VerifyOutcome outcome = scratchEnv.Verify(strFile, nullptr, &strNotRun);
        if (outcome == VerifyOutcome::VERIFY_NOT_RUN) return false;
        fWhole = outcome == VerifyOutcome::VERIFY_PASSED;
    }
    fComplete = scratchEnv.Salvage(strFile, !fWhole, vRecords, &strNotRun) && !fCleared;
    return strNotRun.empty();
}

// Writes the records into a new database file at path, outside any environment, and puts it on
// the disk. nWritten counts the records written; fAllWritten is false when one was refused. False,
// strError saying why, when the file cannot be made whole.
bool WriteReplacement(const fs::path& path, std::vector<KeyValPair>& vRecords, size_t& nWritten, bool& fAllWritten,
                      std::string& strError)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    const int nCreated = OpenOwnerOnlyDatabase(db, path, path.string().c_str(), "main", DB_CREATE);
    if (nCreated != 0) {
        db.close(0);
        strError = "cannot create " + path.string() + ": " + DbEnv::strerror(nCreated);
        LogPrintf("Cannot create database file %s\n", path.string());
        return false;
    }
    nWritten = 0;
    fAllWritten = true;
    for (KeyValPair& record : vRecords) {
        Dbt datKey(record.first.data(), static_cast<uint32_t>(record.first.size()));
        Dbt datValue(record.second.data(), static_cast<uint32_t>(record.second.size()));
        if (db.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE) == 0) {
            ++nWritten;
        } else {
            fAllWritten = false;
        }
    }
    const int nClosed = db.close(0);
    errno = 0;
    if (nClosed != 0 || !CommitFileAt(path)) {
        const int nErr = nClosed != 0 ? nClosed : errno;
        strError = "cannot write " + path.string() + (nErr != 0 ? ": " + std::string(DbEnv::strerror(nErr)) : "");
        LogPrintf("Cannot write database file %s\n", path.string());
        return false;
    }
    return true;
}

// Keeps the file at dataDir/strFile under a second name beside it, "wallet.<seconds>.bak", on the
// disk; the file keeps its own name as well. The new name, or empty, strError saying why, when it
// cannot be kept.
std::string KeepDamagedFile(const fs::path& dataDir, const std::string& strFile, std::string& strError)
{
    const fs::path source = dataDir / strFile;
    boost::system::error_code ec;
    for (int i = 0; i < BACKUP_NAME_ATTEMPTS; ++i) {
        const std::string strName = FormatToString("%s.%d%s", BACKUP_STEM, GetTimeSeconds() + i, BACKUP_SUFFIX);
        const fs::path target = dataDir / strName;
        if (fs::exists(target, ec)) continue;
        // A second link costs no space; where the file system has none, a synced copy.
        fs::create_hard_link(source, target, ec);
        if (ec && !CopyFileToNew(source, target, strError)) {
            LogPrintf("Cannot keep %s as %s: %s\n", strFile, strName, strError);
            return std::string();
        }
        return strName;
    }
    LogPrintf("Cannot keep %s: every backup name is taken\n", strFile);
    return std::string();
}

// Salvages from the copy in scratch; see SalvageWalletFile.
void SalvageFromCopy(const fs::path& dataDir, const fs::path& scratch, const std::string& strFile, bool fOnlyKeys,
                     WalletSalvage& result)
{
    std::vector<KeyValPair> vRecords;
    bool fSalvageClean = false;
    if (!ReadCopy(scratch, strFile, vRecords, result.fWhole, fSalvageClean, result.strCheckNotRun)) return;
    DropFragments(vRecords);
    RestoreSecretRecordKeys(vRecords);
    if (fOnlyKeys) KeepOnlyKeys(vRecords);
    if (vRecords.empty()) {
        LogPrintf("Salvage(aggressive) found no records in %s.\n", strFile);
        return;
    }
    LogPrintf("Salvage(aggressive) found %u records\n", vRecords.size());

    const fs::path replacement = scratch / (strFile + ".salvaged");
    bool fAllWritten = false;
    if (!WriteReplacement(replacement, vRecords, result.nRecords, fAllWritten, result.strWriteFailure)) return;
    result.fComplete = fSalvageClean && fAllWritten;

    result.strBackup = KeepDamagedFile(dataDir, strFile, result.strWriteFailure);
    if (result.strBackup.empty()) return;
    LogPrintf("Kept %s as %s\n", strFile, result.strBackup);
    errno = 0;
    if (!RenameFileOver(replacement, dataDir / strFile)) {
        result.strWriteFailure = "cannot rename the salvaged file over " + strFile +
                                 (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
        LogPrintf("Cannot put the salvaged file in the place of %s\n", strFile);
        boost::system::error_code ec;
        fs::remove(dataDir / result.strBackup, ec);
        result.strBackup.clear();
        return;
    }
    if (!CommitDirectory(dataDir)) LogPrintf("Could not flush the directory of %s\n", strFile);
    result.fReplaced = true;
    LogPrintf("Salvage: %s replaced by a file with %u records%s\n", strFile, result.nRecords,
              result.fWhole ? " (the file was whole)" : result.fComplete ? "" : "; records may be missing");
}

} // namespace

fs::path SalvageScratchDirectory(const fs::path& dataDir, const std::string& strFile)
{
    return dataDir / (strFile + ".salvage");
}

bool IsSalvageBackupName(const std::string& strName, const std::string& strStem)
{
    const std::string strPrefix = strStem + ".";
    const size_t nSuffix = std::char_traits<char>::length(BACKUP_SUFFIX);
    if (strName.size() <= strPrefix.size() + nSuffix || strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
        strName.compare(strName.size() - nSuffix, nSuffix, BACKUP_SUFFIX) != 0) {
        return false;
    }
    const std::string strSeconds = strName.substr(strPrefix.size(), strName.size() - strPrefix.size() - nSuffix);
    return strSeconds.size() <= 18 &&
           std::all_of(strSeconds.begin(), strSeconds.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FindSalvageBackup(const fs::path& dataDir)
{
    std::string strNewest;
    long long nNewest = -1;
    boost::system::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        if (!IsSalvageBackupName(strName, BACKUP_STEM)) continue;
        const size_t nPrefix = std::char_traits<char>::length(BACKUP_STEM) + 1;
        const long long nSeconds =
            std::stoll(strName.substr(nPrefix, strName.size() - nPrefix - std::char_traits<char>::length(BACKUP_SUFFIX)));
        if (nSeconds > nNewest) {
            nNewest = nSeconds;
            strNewest = strName;
        }
    }
    return strNewest;
}

bool ReadFileRecords(const fs::path& dataDir, const std::string& strFile, const fs::path& path,
                     std::vector<KeyValPair>& vRecords, bool& fWhole)
{
    const fs::path scratch = SalvageScratchDirectory(dataDir, strFile);
    const std::string strName = path.filename().string();
    boost::system::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    std::string strError = ec.message();
    bool fRead = false;
    bool fComplete = false;
    if (ec || !CopyFileToNew(path, scratch / strName, strError)) {
        LogPrintf("Cannot copy %s into %s: %s\n", path.string(), scratch.string(), strError);
    } else {
        std::string strNotRun;
        fRead = ReadCopy(scratch, strName, vRecords, fWhole, fComplete, strNotRun);
        if (!fRead) LogPrintf("Cannot read %s: %s\n", path.string(), strNotRun);
    }
    // The scratch directory holds a copy of the keys.
    fs::remove_all(scratch, ec);
    fWhole = fRead && fWhole && fComplete;
    return fRead;
}

WalletSalvage SalvageWalletFile(CDBEnv& env, const std::string& strFile, bool fOnlyKeys)
{
    LOCK(env.cs_db);
    WalletSalvage result;
    const fs::path dataDir(env.Directory());
    const fs::path scratch = SalvageScratchDirectory(dataDir, strFile);
    boost::system::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    std::string strError = ec.message();
    if (ec || !CopyFileToNew(dataDir / strFile, scratch / strFile, strError)) {
        LogPrintf("Salvage: cannot copy %s into %s: %s\n", strFile, scratch.string(), strError);
        result.strWriteFailure = strError;
    } else {
        SalvageFromCopy(dataDir, scratch, strFile, fOnlyKeys, result);
    }
    // The scratch directory holds copies of the wallet's keys.
    fs::remove_all(scratch, ec);
    return result;
}
