#include "wallet/db_file_sync.h"

#include "util/directory_sync.h"

#include <db.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

class SystemFileSyncer : public DbFileSyncer
{
public:
    int Sync(int fd) const override
    {
        int ret;
        do {
            ret = ::fdatasync(fd);
        } while (ret != 0 && errno == EINTR);
        return ret == 0 ? 0 : errno;
    }
};

const SystemFileSyncer systemSyncer;
std::atomic<const DbFileSyncer*> installedSyncer{nullptr};

std::atomic<uint64_t> nFailedSyncs{0};
std::atomic<int> nLastFailedSyncError{0};

// Berkeley DB's hooks: as the system calls they stand for, non-zero with errno set on failure.
int SyncThroughSyncer(int fd)
{
    int nErr = GetDbFileSyncer().Sync(fd);
    // A name changed beside the file (a new log file, a removed one) lasts only with its directory.
    // It is committed before the sync returns: whatever relies on the bytes just synced (a page that
    // names a record of a new log file) is written only after it.
    if (nErr == 0 && !CommitNamesBesideFile(fd)) nErr = errno != 0 ? errno : EIO;
    if (nErr == 0) return 0;
    nLastFailedSyncError = nErr;
    ++nFailedSyncs;
    errno = nErr;
    return -1;
}

int OpenNotingCreation(const char* pszPath, int nFlags, ...)
{
    mode_t mode = 0;
    if ((nFlags & O_CREAT) != 0) {
        va_list args;
        va_start(args, nFlags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const bool fCreating = (nFlags & O_CREAT) != 0 && ::access(pszPath, F_OK) != 0;
    const int fd = ::open(pszPath, nFlags, mode);
    if (fd >= 0 && fCreating) NoteNameChange(pszPath);
    return fd;
}

int UnlinkNotingRemoval(const char* pszPath)
{
    const int ret = ::unlink(pszPath);
    if (ret == 0) {
        const int nErr = errno;
        NoteNameChange(pszPath);
        errno = nErr;
    }
    return ret;
}

int RenameNotingNames(const char* pszFrom, const char* pszTo)
{
    const int ret = std::rename(pszFrom, pszTo);
    if (ret == 0) {
        NoteNameChange(pszFrom);
        NoteNameChange(pszTo);
    }
    return ret;
}

} // namespace

const DbFileSyncer& GetDbFileSyncer()
{
    const DbFileSyncer* syncer = installedSyncer.load();
    return syncer != nullptr ? *syncer : systemSyncer;
}

void SetDbFileSyncer(const DbFileSyncer* syncer) { installedSyncer.store(syncer); }

uint64_t FailedSyncCount() { return nFailedSyncs.load(); }

int LastFailedSyncError() { return nLastFailedSyncError.load(); }

void RouteDatabaseSyncs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        db_env_set_func_fsync(SyncThroughSyncer);
        db_env_set_func_open(OpenNotingCreation);
        db_env_set_func_unlink(UnlinkNotingRemoval);
        db_env_set_func_rename(RenameNotingNames);
    });
}
