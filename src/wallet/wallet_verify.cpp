// The wallet file's start-up check: the environment opened, the file verified, and a damaged
// file salvaged (wallet_salvage.h).
#include "wallet/wallet.h"

#include "chain/disk_space.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/file_wipe.h"
#include "wallet/wallet_salvage.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>

namespace fs = boost::filesystem;

namespace {

// Whether the environment failed to open for a reason of the volume or the system rather than of
// its log. The log then stays where the next start recovers the files from it.
bool IsConditionOfTheSystem(int nErr)
{
    switch (nErr) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case EBUSY:
        return true;
    default:
        // A full volume also makes recovery fail with the database's own codes.
        return IsDiskSpaceLow();
    }
}

// Opens bitdb on dataDir. A log that the environment cannot use is moved aside (to pathMoved, kept
// until the wallet file proves whole) and the environment opened once more, unless the cause lies
// with the volume or the system. False, strError appended to, when it stays closed.
bool OpenEnvironment(const fs::path& dataDir, std::string& strError, fs::path& pathMoved)
{
    if (bitdb.Open(dataDir)) return true;
    const fs::path pathDatabase = dataDir / "database";
    if (IsConditionOfTheSystem(bitdb.OpenError())) {
        LogPrintf("The database log in %s is kept for the recovery of the next start\n", pathDatabase.string());
    } else {
        const fs::path pathDatabaseBak = dataDir / FormatToString("database.%d.bak", GetTimeSeconds());
        boost::system::error_code ec;
        fs::rename(pathDatabase, pathDatabaseBak, ec);
        if (!ec) {
            LogPrintf("Moved old %s to %s. Retrying.\n", pathDatabase.string(), pathDatabaseBak.string());
            pathMoved = pathDatabaseBak;
        }
        if (bitdb.Open(dataDir)) return true;
    }
    strError += TranslateFormat("Error initializing wallet database environment %s!", dataDir.string());
    if (IsDiskSpaceLow()) strError += " " + TranslateText("Disk space is low!");
    return false;
}

// What a start says of a salvage that replaced nothing: the damage, and when a write of the
// salvage failed (a full volume, an I/O error), that write and its error.
std::string SalvageFailedError(const WalletSalvage& salvage)
{
    std::string strError = TranslateText("wallet.dat corrupt, salvage failed");
    if (!salvage.strWriteFailure.empty()) {
        strError += " " + TranslateFormat("(a write of the salvage failed: %s)", salvage.strWriteFailure);
        if (IsDiskSpaceLow()) strError += " " + TranslateText("Disk space is low!");
    }
    return strError;
}

// What a start says of a check of the wallet file that could not run: no verdict on the file.
std::string CheckNotRunError(const std::string& strWalletFile, const std::string& strNotRun)
{
    return TranslateFormat("The check of %s could not run: %s. %s is unchanged and was not salvaged; start again "
                           "once the check can run.",
                           strWalletFile, strNotRun, strWalletFile);
}

// What a start says of a salvage that replaced nothing.
std::string SalvageNotDoneError(const std::string& strWalletFile, const WalletSalvage& salvage)
{
    return salvage.strCheckNotRun.empty() ? SalvageFailedError(salvage)
                                          : CheckNotRunError(strWalletFile, salvage.strCheckNotRun);
}

// The warning of a salvage that may have lost records.
std::string IncompleteSalvageWarning(const std::string& strWalletFile, const WalletSalvage& salvage,
                                     const fs::path& dataDir)
{
    return TranslateFormat("%s was damaged and a salvaged file with %u records replaced it; keys may be "
                           "missing. The damaged file is kept as %s in %s; if your balance or transactions are "
                           "incorrect you should restore from a backup.",
                           strWalletFile, salvage.nRecords, salvage.strBackup, dataDir.string());
}

// The log moved aside holds the wallet's records, keys among them, in the clear. Once the wallet
// file proved whole without it, and a salvaged replacement is on the disk, the log holds nothing
// the file lacks that could still be read: it goes, overwritten.
void RemoveMovedLog(const fs::path& pathMoved)
{
    try {
        WipeDirectory(pathMoved);
        LogPrintf("Overwrote and removed %s: the wallet file is whole without it\n", pathMoved.string());
    } catch (const fs::filesystem_error& e) {
        LogPrintf("Could not remove %s: %s\n", pathMoved.string(), e.what());
    }
}

} // namespace

bool CWallet::VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    WalletSalvage salvage;
    return VerifyWalletFile(strWalletFile, strWarning, strError, salvage);
}

bool CWallet::VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError,
                               WalletSalvage& salvage)
{
    const fs::path dataDir = GetDataDirectory();
    fs::path pathMovedLog;
    if (!OpenEnvironment(dataDir, strError, pathMovedLog)) return true;
    boost::system::error_code ec;
    // What an interrupted salvage left: copies of the wallet's keys.
    fs::remove_all(SalvageScratchDirectory(dataDir, strWalletFile), ec);

    if (GetArgBool("-salvagewallet", false)) {
        salvage = SalvageWalletFile(bitdb, strWalletFile, true);
        if (!salvage.fReplaced) {
            // The start ends here: the user learns why, and the log what the salvage met.
            strError += SalvageNotDoneError(strWalletFile, salvage);
            return false;
        }
        if (!salvage.fComplete) strWarning += IncompleteSalvageWarning(strWalletFile, salvage, dataDir);
    }

    if (!fs::exists(dataDir / strWalletFile, ec)) {
        // The file may be gone only because a salvage moved it aside: a new wallet would hide it.
        const std::string strBackup = FindSalvageBackup(dataDir);
        if (!strBackup.empty()) {
            strError += TranslateFormat("%s is missing, but %s, a wallet file kept by a salvage, lies in %s. No new "
                                        "wallet is created while it does: restore it as %s, or move it away.",
                                        strWalletFile, strBackup, dataDir.string(), strWalletFile);
        }
        return true;
    }

    const bool fSalvagedByOption = salvage.fReplaced;
    WalletSalvage verifySalvage;
    std::string strNotRun;
    const VerifyOutcome outcome = bitdb.Verify(
        strWalletFile,
        [&verifySalvage](CDBEnv& env, const std::string& strFile) {
            verifySalvage = SalvageWalletFile(env, strFile, false);
            return verifySalvage.fReplaced;
        },
        &strNotRun);
    if (outcome == VerifyOutcome::VERIFY_NOT_RUN) {
        // Neither sound nor damaged: the start stops before the file is salvaged or loaded, and no
        // older backup of it gives way.
        strError += CheckNotRunError(strWalletFile, strNotRun);
        return true;
    }
    if (outcome == VerifyOutcome::VERIFY_RECOVERED) {
        salvage = verifySalvage;
        if (!salvage.fWhole && salvage.fComplete) {
            strWarning += TranslateFormat(
                "Warning: wallet.dat corrupt, data salvaged! Original wallet.dat saved as wallet.{timestamp}.bak in "
                "%s; if your balance or transactions are incorrect you should restore from a backup.",
                dataDir.string());
        } else if (!salvage.fWhole) {
            strWarning += IncompleteSalvageWarning(strWalletFile, salvage, dataDir);
        }
    }
    if (outcome == VerifyOutcome::VERIFY_UNRECOVERABLE) strError += SalvageNotDoneError(strWalletFile, verifySalvage);
    // The file is whole when it verified, or when the salvage read every record of a file whole
    // on its own; one that -salvagewallet rebuilt verifies whatever the original lacked.
    const bool fWhole = outcome == VerifyOutcome::VERIFY_PASSED
                            ? !fSalvagedByOption
                            : outcome == VerifyOutcome::VERIFY_RECOVERED && verifySalvage.fWhole && verifySalvage.fComplete;
    if (!pathMovedLog.empty() && fWhole) RemoveMovedLog(pathMovedLog);
    return true;
}
