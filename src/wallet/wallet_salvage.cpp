#include "wallet/wallet_salvage.h"

#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/time.h"
#include "wallet/db_env.h"
#include "wallet/db_handle.h"
#include "wallet/wallet.h"
#include "wallet/wallet_load.h"

#include <boost/filesystem/operations.hpp>

#include <db_cxx.h>

#include <algorithm>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr const char* BACKUP_PREFIX = "wallet.";
constexpr const char* BACKUP_SUFFIX = ".bak";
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

// Reads the records of the copy strFile in scratch, in an environment of its own without a log,
// which does not hold the copy's pages against the log they name. fWhole: the copy verified there;
// fComplete: the salvage met no error. False when the environment cannot be opened.
bool ReadCopy(const fs::path& scratch, const std::string& strFile, std::vector<KeyValPair>& vRecords, bool& fWhole,
              bool& fComplete)
{
    CDBEnv scratchEnv;
    // The database's messages about the file go where those of the data directory go.
    if (!scratchEnv.OpenWithoutLog(scratch, scratch.parent_path() / "db.log")) return false;
    fWhole = scratchEnv.Verify(strFile, nullptr) == VerifyOutcome::VERIFY_PASSED;
    fComplete = scratchEnv.Salvage(strFile, !fWhole, vRecords);
    return true;
}

// Writes the records into a new database file at path, outside any environment, and puts it on
// the disk. nWritten counts the records written; fAllWritten is false when one was refused. False
// when the file cannot be made whole.
bool WriteReplacement(const fs::path& path, std::vector<KeyValPair>& vRecords, size_t& nWritten, bool& fAllWritten)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    if (OpenOwnerOnlyDatabase(db, path, path.string().c_str(), "main", DB_CREATE) != 0) {
        db.close(0);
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
    if (db.close(0) != 0 || !CommitFileAt(path)) {
        LogPrintf("Cannot write database file %s\n", path.string());
        return false;
    }
    return true;
}

// Keeps the file at dataDir/strFile under a second name beside it, "wallet.<seconds>.bak", on the
// disk; the file keeps its own name as well. The new name, or empty when it cannot be kept.
std::string KeepDamagedFile(const fs::path& dataDir, const std::string& strFile)
{
    const fs::path source = dataDir / strFile;
    boost::system::error_code ec;
    for (int i = 0; i < BACKUP_NAME_ATTEMPTS; ++i) {
        const std::string strName = FormatToString("%s%d%s", BACKUP_PREFIX, GetTimeSeconds() + i, BACKUP_SUFFIX);
        const fs::path target = dataDir / strName;
        if (fs::exists(target, ec)) continue;
        // A second link costs no space; where the file system has none, a synced copy.
        fs::create_hard_link(source, target, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(source, target, ec);
            if (ec || !CommitFileAt(target)) {
                LogPrintf("Cannot keep %s as %s: %s\n", strFile, strName, ec ? ec.message() : "cannot sync the copy");
                fs::remove(target, ec);
                return std::string();
            }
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
    if (!ReadCopy(scratch, strFile, vRecords, result.fWhole, fSalvageClean)) return;
    if (fOnlyKeys) KeepOnlyKeys(vRecords);
    if (vRecords.empty()) {
        LogPrintf("Salvage(aggressive) found no records in %s.\n", strFile);
        return;
    }
    LogPrintf("Salvage(aggressive) found %u records\n", vRecords.size());

    const fs::path replacement = scratch / (strFile + ".salvaged");
    bool fAllWritten = false;
    if (!WriteReplacement(replacement, vRecords, result.nRecords, fAllWritten)) return;
    result.fComplete = fSalvageClean && fAllWritten;

    result.strBackup = KeepDamagedFile(dataDir, strFile);
    if (result.strBackup.empty()) return;
    LogPrintf("Kept %s as %s\n", strFile, result.strBackup);
    if (!RenameFileOver(replacement, dataDir / strFile)) {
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

std::string FindSalvageBackup(const fs::path& dataDir)
{
    std::string strNewest;
    long long nNewest = -1;
    boost::system::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        const size_t nPrefix = std::char_traits<char>::length(BACKUP_PREFIX);
        const size_t nSuffix = std::char_traits<char>::length(BACKUP_SUFFIX);
        if (strName.size() <= nPrefix + nSuffix || strName.compare(0, nPrefix, BACKUP_PREFIX) != 0 ||
            strName.compare(strName.size() - nSuffix, nSuffix, BACKUP_SUFFIX) != 0) {
            continue;
        }
        const std::string strSeconds = strName.substr(nPrefix, strName.size() - nPrefix - nSuffix);
        const bool fDigits = std::all_of(strSeconds.begin(), strSeconds.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (strSeconds.size() > 18 || !fDigits) continue;
        const long long nSeconds = std::stoll(strSeconds);
        if (nSeconds > nNewest) {
            nNewest = nSeconds;
            strNewest = strName;
        }
    }
    return strNewest;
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
    if (!ec) fs::copy_file(dataDir / strFile, scratch / strFile, ec);
    if (ec) {
        LogPrintf("Salvage: cannot copy %s into %s: %s\n", strFile, scratch.string(), ec.message());
    } else {
        SalvageFromCopy(dataDir, scratch, strFile, fOnlyKeys, result);
    }
    // The scratch directory holds copies of the wallet's keys.
    fs::remove_all(scratch, ec);
    return result;
}
