// The wallet file's start-up check and the salvage of a damaged file.
#include "wallet/wallet.h"

#include "util/arguments.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>

#include <db_cxx.h>

namespace fs = boost::filesystem;

namespace {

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

} // namespace

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys)
{
    LOCK(env.cs_db);
    const std::string strFileRes = FormatToString("wallet.%d.bak", GetTimeSeconds());
    if (env.Env()->dbrename(nullptr, strFile.c_str(), nullptr, strFileRes.c_str(), DB_AUTO_COMMIT) != 0) {
        LogPrintf("Failed to rename %s to %s\n", strFile, strFileRes);
        return false;
    }
    LogPrintf("Renamed %s to %s\n", strFile, strFileRes);

    std::vector<KeyValPair> vSalvaged;
    bool fSuccess = env.Salvage(strFileRes, true, vSalvaged);
    if (vSalvaged.empty()) {
        LogPrintf("Salvage(aggressive) found no records in %s.\n", strFileRes);
        return false;
    }
    LogPrintf("Salvage(aggressive) found %u records\n", vSalvaged.size());

    Db dbCopy(env.Env(), DB_CXX_NO_EXCEPTIONS);
    if (env.OpenDatabase(dbCopy, strFile, DB_CREATE | DB_AUTO_COMMIT) > 0) {
        dbCopy.close(0);
        LogPrintf("Cannot create database file %s\n", strFile);
        return false;
    }

    CWallet scratch;
    CWalletLoadState state;
    DbTxn* ptxn = env.TxnBegin();
    for (KeyValPair& record : vSalvaged) {
        if (fOnlyKeys) {
            // Only key material is decoded: other records are dropped unread.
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
        }
        Dbt datKey(record.first.data(), static_cast<uint32_t>(record.first.size()));
        Dbt datValue(record.second.data(), static_cast<uint32_t>(record.second.size()));
        if (dbCopy.put(ptxn, &datKey, &datValue, DB_NOOVERWRITE) > 0) fSuccess = false;
    }
    if (ptxn != nullptr) ptxn->commit(0);
    dbCopy.close(0);
    return fSuccess;
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile) { return Recover(env, strFile, false); }

bool CWallet::VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    const fs::path dataDir = GetDataDirectory();
    if (!bitdb.Open(dataDir)) {
        // A log directory the environment cannot use is kept aside for inspection, then retried.
        const fs::path pathDatabase = dataDir / "database";
        const fs::path pathDatabaseBak = dataDir / FormatToString("database.%d.bak", GetTimeSeconds());
        boost::system::error_code ec;
        fs::rename(pathDatabase, pathDatabaseBak, ec);
        if (!ec) LogPrintf("Moved old %s to %s. Retrying.\n", pathDatabase.string(), pathDatabaseBak.string());
        if (!bitdb.Open(dataDir)) {
            strError += TranslateFormat("Error initializing wallet database environment %s!", dataDir.string());
            return true;
        }
    }

    if (GetArgBool("-salvagewallet", false) && !CWalletDB::Recover(bitdb, strWalletFile, true)) return false;

    boost::system::error_code ec;
    if (fs::exists(dataDir / strWalletFile, ec)) {
        const VerifyOutcome outcome = bitdb.Verify(
            strWalletFile, [](CDBEnv& env, const std::string& strFile) { return CWalletDB::Recover(env, strFile); });
        if (outcome == VerifyOutcome::VERIFY_RECOVERED) {
            strWarning += TranslateFormat(
                "Warning: wallet.dat corrupt, data salvaged! Original wallet.dat saved as wallet.{timestamp}.bak in "
                "%s; if your balance or transactions are incorrect you should restore from a backup.",
                dataDir.string());
        }
        if (outcome == VerifyOutcome::VERIFY_UNRECOVERABLE) strError += TranslateText("wallet.dat corrupt, salvage failed");
    }
    return true;
}
