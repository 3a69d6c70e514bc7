// The end of a wallet's encryption, after its commit: the keys it left in the clear are removed
// from the automatic backups, the files salvages kept, the database log, the environment's page
// cache and the freed space of the wallet file. Until that is done the file carries the "cryptpending" record, so that a
// start after a crash, a kill or a full disk does it before anything else.
#include "wallet/wallet.h"

#include "util/log.h"
#include "wallet/db_env_renewal.h"
#include "wallet/salvage_leftovers.h"
#include "wallet/wallet_backup.h"
#include "wallet/walletdb.h"

namespace {
// Removes the "cryptpending" record of strFile and puts that on the disk; false when either fails.
bool ErasePendingRecord(const std::string& strFile)
{
    CWalletDB walletdb(strFile);
    const bool fErased = walletdb.Erase(std::string("cryptpending"));
    return walletdb.Close() && fErased;
}
} // namespace

bool CWallet::IsEncryptionPending() const
{
    if (!fHasFile) return false;
    int64_t nTime = 0;
    return CWalletDB(strFileName, "r").ReadEncryptionPending(nTime);
}

void CWallet::FinishEncryption(EncryptionCleanup& cleanup)
{
    if (!fHasFile) {
        cleanup.fFileCleaned = true; // nothing on the disk
        return;
    }
    // Held throughout: no key pool top-up or automatic backup comes between the steps.
    LOCK(cs_wallet);

    // The backups first: while the file still carries the record, a crash from here on brings
    // the next start back to this step, and a new log holds none of the erased plain keys.
    cleanup.backups = RemovePlainBackups(*this);
    cleanup.salvageLeftovers = RemoveSalvageLeftovers(*this);
    if (!RenewDatabaseEnvironment()) {
        LogPrintf("CWallet::FinishEncryption -- the database log could not be renewed: it still holds keys in "
                  "the clear; the next start removes them\n");
        return;
    }
    // The record stays through the rewrite: until the environment is renewed once more the work
    // is not done, and the next start must find it.
    if (!CDB::Rewrite(strFileName)) {
        LogPrintf("CWallet::FinishEncryption -- %s could not be rewritten: it still holds keys in the clear; the "
                  "next start removes them\n",
                  strFileName);
        return;
    }
    // The rewrite read the old file's pages into the cache, whose buffers would carry their freed
    // space into the next new pages of the file.
    if (!RenewDatabaseEnvironment()) {
        LogPrintf("CWallet::FinishEncryption -- the database environment could not be opened anew after the "
                  "rewrite of %s; the next start renews it\n",
                  strFileName);
        return;
    }
    if (!ErasePendingRecord(strFileName)) {
        LogPrintf("CWallet::FinishEncryption -- the record of the unfinished encryption could not be removed from "
                  "%s; the next start finishes the encryption again\n",
                  strFileName);
        return;
    }
    cleanup.fFileCleaned = true;
    LogPrintf("CWallet::FinishEncryption -- %s and the database log hold no key in the clear\n", strFileName);
    MakeEncryptedBackup(*this, cleanup.backups);
}
