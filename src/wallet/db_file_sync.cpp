#include "wallet/db_file_sync.h"

#include <db.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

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

thread_local int nFailedSyncError = 0;

// Berkeley DB's hook: non-zero with errno set on failure.
int SyncThroughSyncer(int fd)
{
    const int nErr = GetDbFileSyncer().Sync(fd);
    if (nErr == 0) return 0;
    nFailedSyncError = nErr;
    errno = nErr;
    return -1;
}

} // namespace

const DbFileSyncer& GetDbFileSyncer()
{
    const DbFileSyncer* syncer = installedSyncer.load();
    return syncer != nullptr ? *syncer : systemSyncer;
}

void SetDbFileSyncer(const DbFileSyncer* syncer) { installedSyncer.store(syncer); }

int TakeFailedSyncError() { return std::exchange(nFailedSyncError, 0); }

void RouteDatabaseSyncs()
{
    static std::once_flag once;
    std::call_once(once, [] { db_env_set_func_fsync(SyncThroughSyncer); });
}
