// Copies of the wallet file: the backup a user asks for, and the automatic backups kept in the
// backups folder (GetBackupsDir), named the wallet file's name followed by ".%Y-%m-%d-%H-%M" (UTC).
//
// Every copy is written under a temporary name beside its destination, synced, given mode 0600 and
// then renamed into place, so a failed copy never leaves a partial file under a backup's name. A
// destination that is the wallet file itself or lies inside the database log directory is refused.
#ifndef ZORVANE_WALLET_WALLET_BACKUP_H
#define ZORVANE_WALLET_WALLET_BACKUP_H

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

class CWallet;

// What ReplacePlainBackups did.
struct PlainBackupsReplaced {
    // The automatic backups overwritten and removed, and those that could not be.
    std::vector<std::string> vRemoved;
    std::vector<std::string> vFailed;
    // The fresh backup of the encrypted file; empty when it could not be made or automatic
    // backups are off (-createwalletbackups=0: fBackupsOff).
    std::string strFreshBackup;
    bool fBackupsOff = false;
};

// Why target may not receive a copy of the wallet file strWalletFile or a dump of its keys: it is
// that file itself (through any link), or it lies inside the database log directory beside it,
// where the environment would take a file for part of its log. Empty when target may.
std::string RefusedDestinationReason(const boost::filesystem::path& target, const std::string& strWalletFile);

// Copies the wallet's file to strDest (an existing directory gets the file's name appended),
// replacing an existing copy, once no handle of the file is open (it waits without a limit), after
// detaching the file from the log. False, logged, without a file or when the copy fails. Takes
// cs_db.
bool BackupWallet(const CWallet& wallet, const std::string& strDest);

// An automatic backup, then the pruning of the backups folder to the newest nWalletBackups copies
// of this wallet file. With a wallet: its file through BackupWallet (a copy of this minute is
// replaced), and nKeysLeftSinceAutoBackup reset to the receiving pool's size; a wallet locked for
// mixing turns backups off (-2). Without one (start-up, before the file is opened): strWalletFile
// is copied from the network data directory, refusing to replace a copy of this minute; a missing
// file is no error. False when backups are off or something failed: a folder that cannot be made
// fills strBackupError, every other problem strBackupWarning; a failed folder or copy sets
// nWalletBackups to -1. With a wallet, takes cs_main, then cs_wallet, then cs_db.
bool AutoBackupWallet(CWallet* wallet, const std::string& strWalletFile, std::string& strBackupWarning,
                      std::string& strBackupError);

// For a wallet just encrypted for the first time: the automatic backups of its file in the
// backups folder that still hold its keys in the clear (named as AutoBackupWallet names them,
// without a master key record, holding the wallet's default public key when it has one) are
// overwritten with zeros and removed, then a fresh automatic backup of the encrypted file is made
// through BackupWallet (the folder made when missing). Files named otherwise, and copies of other
// wallets, are never touched; with automatic backups off no fresh one is made. Every step is
// logged. Takes cs_wallet, then cs_db.
PlainBackupsReplaced ReplacePlainBackups(const CWallet& wallet);

#endif // ZORVANE_WALLET_WALLET_BACKUP_H
