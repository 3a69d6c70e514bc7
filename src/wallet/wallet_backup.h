// Copies of the wallet file: the backup a user asks for, and the automatic backups kept in the
// backups folder (GetBackupsDir), named the wallet file's name followed by ".%Y-%m-%d-%H-%M" (UTC).
//
// Every copy is written under a temporary name beside its destination, synced, given mode 0600 and
// then renamed into place, so a failed copy never leaves a partial file under a backup's name. A
// destination that is the wallet file itself or lies inside the database log directory is refused.
#ifndef ZORVANE_WALLET_WALLET_BACKUP_H
#define ZORVANE_WALLET_WALLET_BACKUP_H

#include "wallet/db_handle_wait.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

class CWallet;

// What the replacement of the plain automatic backups did (RemovePlainBackups, then
// MakeEncryptedBackup).
struct PlainBackupsReplaced {
    // The automatic backups overwritten and removed, and those that could not be.
    std::vector<std::string> vRemoved;
    std::vector<std::string> vFailed;
    // The fresh backup of the encrypted file; empty when it could not be made, was not attempted
    // or automatic backups are off (-createwalletbackups=0: fBackupsOff).
    std::string strFreshBackup;
    bool fBackupsOff = false;
};

// Why target may not receive a copy of the wallet file strWalletFile or a dump of its keys: it is
// that file itself (through any link), or it lies inside the database log directory beside it,
// where the environment would take a file for part of its log. Empty when target may.
std::string RefusedDestinationReason(const boost::filesystem::path& target, const std::string& strWalletFile);

// Copies the wallet's file to strDest (an existing directory gets the file's name appended),
// replacing an existing copy, once no handle of the file is open, after detaching the file from
// the log. It waits nWaitMillis at most for the handles: callers hold cs_main and cs_wallet, which
// the holder of a handle may be waiting for. False, logged, without a file, when a handle stays
// open or when the copy fails; false too, with the copy complete at its name, when only the sync
// of its directory failed (NoteUnsyncedOutput: a power cut may take the name). Takes cs_db.
[[nodiscard]] bool BackupWallet(const CWallet& wallet, const std::string& strDest,
                                int64_t nWaitMillis = DEFAULT_HANDLE_WAIT_MILLIS);

// An automatic backup, then the pruning of the backups folder to the newest nWalletBackups copies
// of this wallet file. With a wallet: its file through BackupWallet (a copy of this minute is
// replaced), and nKeysLeftSinceAutoBackup reset to the receiving pool's size; a wallet locked for
// mixing turns backups off (-2). Without one (start-up, before the file is opened): strWalletFile
// is copied from the network data directory, refusing to replace a copy of this minute; a missing
// file is no error. False when backups are off or something failed: a folder that cannot be made
// fills strBackupError, every other problem strBackupWarning; a failed folder or copy sets
// nWalletBackups to -1. With a wallet, takes cs_main, then cs_wallet, then cs_db.
[[nodiscard]] bool AutoBackupWallet(CWallet* wallet, const std::string& strWalletFile,
                                    std::string& strBackupWarning, std::string& strBackupError);

// The automatic backup of start-up, before the file is opened: AutoBackupWallet without a wallet,
// but without the pruning, which waits for the file's check (PruneAutoBackups), so that the copy
// of a damaged file never pushes a sound backup out.
bool AutoBackupWalletFile(const std::string& strWalletFile, std::string& strBackupWarning,
                          std::string& strBackupError);

// The pruning of AutoBackupWallet: the backups of strWalletFile beyond the newest nWalletBackups
// are deleted. Nothing when backups are off or there is no backups folder. False, strBackupWarning
// set, at the first deletion that fails.
bool PruneAutoBackups(const std::string& strWalletFile, std::string& strBackupWarning);

// From now on until the process ends no automatic backup is deleted: the start found the wallet
// file damaged, and the backups made before are the last copies of the file as it was sound.
void KeepOlderBackups();

// For a wallet whose encryption has been committed: the automatic backups of its file in the
// backups folder that may still hold its keys in the clear are overwritten with zeros and removed.
// Those are the files named as AutoBackupWallet names them that hold the wallet's default public
// key (when it has one) and either lack a master key record (copies of the plain wallet) or carry
// a trace of it: the record of an unfinished encryption, or the record key of a plain key or a
// plain HD chain (copies taken before the encrypted file was rewritten). Files named otherwise,
// copies of other wallets and clean encrypted copies are never touched. Every step is logged.
// Takes cs_wallet.
PlainBackupsReplaced RemovePlainBackups(const CWallet& wallet);

// Once the wallet's file holds no key in the clear: a fresh automatic backup of it through
// BackupWallet (the backups folder made when missing), named in replaced; with automatic backups
// off none is made (replaced.fBackupsOff). Logged. Takes cs_wallet, then cs_db.
void MakeEncryptedBackup(const CWallet& wallet, PlainBackupsReplaced& replaced);

#endif // ZORVANE_WALLET_WALLET_BACKUP_H
