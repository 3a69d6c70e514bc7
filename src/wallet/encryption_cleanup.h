// What became of the steps that follow an encryption's commit: the renewal of the key pool, the
// removal of the keys the encryption left in the clear (in the wallet file's freed space, in the
// database log, in the automatic backups and in the files salvages kept) and the fresh backup of
// the encrypted file.
#ifndef ZORVANE_WALLET_ENCRYPTION_CLEANUP_H
#define ZORVANE_WALLET_ENCRYPTION_CLEANUP_H

#include "wallet/salvage_leftovers.h"
#include "wallet/wallet_backup.h"

#include <string>

struct EncryptionCleanup {
    // Why the key pool could not be renewed; empty when it was.
    std::string strKeyPoolError;
    // The database log was renewed and the file rewritten: neither holds a key in the clear, and
    // the record of the unfinished encryption is gone. While false, the next start finishes it.
    bool fFileCleaned = false;
    // The plain automatic backups removed, and the fresh backup (made only once fFileCleaned).
    PlainBackupsReplaced backups;
    // The files salvages kept in the data directory: those removed, and those that still hold
    // keys in the clear.
    SalvageLeftovers salvageLeftovers;
};

#endif // ZORVANE_WALLET_ENCRYPTION_CLEANUP_H
