// The one system call by which the wallet's database environment puts its log and data files on
// the disk. Berkeley DB makes every such sync through it, so that a test can make it fail as a
// volume does whose writes pass but whose syncs do not. The names the library creates, renames
// and removes (its log files come and go as it writes) are put on the disk through it too: each
// sync commits the directory of the file it synced when a name there changed (NoteNameChange).
#ifndef ZORVANE_WALLET_DB_FILE_SYNC_H
#define ZORVANE_WALLET_DB_FILE_SYNC_H

#include <cstdint>

class DbFileSyncer
{
public:
    virtual ~DbFileSyncer() = default;
    // Puts what was written to the open file fd on the disk. Returns 0, or the errno value of the
    // failure.
    virtual int Sync(int fd) const = 0;
};

// The syncer in use: the system's (fdatasync) unless a test installed another.
const DbFileSyncer& GetDbFileSyncer();
// Installs syncer (not owned; it must outlive its use), or the system's for nullptr.
void SetDbFileSyncer(const DbFileSyncer* syncer);

// How many syncs through the hooks failed since the process started, and the errno value of the
// last that failed (0 when none did). Berkeley DB reports a failed sync by a code of its own,
// which does not say what the disk answered, and not every failed sync reaches its caller: one
// made to write out a page that it then gives up for another goes unreported.
uint64_t FailedSyncCount();
int LastFailedSyncError();

// Routes Berkeley DB's syncs through GetDbFileSyncer, followed by CommitNamesBesideFile, and
// notes each file it creates, renames or removes (NoteNameChange). Once per process, before the
// first environment is opened; later calls do nothing.
void RouteDatabaseSyncs();

#endif // ZORVANE_WALLET_DB_FILE_SYNC_H
