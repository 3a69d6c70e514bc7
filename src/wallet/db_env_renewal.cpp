#include "wallet/db_env_renewal.h"

#include "util/directory_sync.h"
#include "util/log.h"
#include "wallet/db_env.h"
#include "wallet/db_handle_wait.h"

#include <boost/filesystem/operations.hpp>
#include <db_cxx.h>

#include <mutex>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

bool RenewDatabaseEnvironment(int64_t nWaitMillis)
{
    std::unique_lock<CCriticalSection> lock(bitdb.cs_db);
    if (!bitdb.IsOpen()) return false;
    if (!WaitForClosedHandles(lock, std::string(), nWaitMillis, "RenewDatabaseEnvironment",
                              "the database environment is not renewed now")) {
        return false;
    }

    std::vector<std::string> vFiles;
    for (const auto& item : bitdb.mapFileUseCount) vFiles.push_back(item.first);
    for (const std::string& strFile : vFiles) {
        // A file that still needs the log must keep it.
        if (!bitdb.DetachFile(strFile)) {
            LogPrintf("RenewDatabaseEnvironment: cannot detach %s; the database log is kept\n", strFile);
            return false;
        }
    }
    if (bitdb.IsMock()) return true;

    // Every file stands on its own now: the log is needed by none, as after a clean shutdown. The
    // older log files go first, so that a crash while the directory is deleted leaves at most the
    // newest, which ends with the checkpoint the detaching wrote: recovery then replays nothing
    // older onto the detached files.
    const fs::path dir(bitdb.Directory());
    bitdb.Env()->log_archive(nullptr, DB_ARCH_REMOVE);
    bitdb.EnvShutdown();
    bitdb.Reset();
    boost::system::error_code ec;
    fs::remove_all(dir / "database", ec);
    if (ec) LogPrintf("RenewDatabaseEnvironment: cannot delete %s: %s\n", (dir / "database").string(), ec.message());
    // The removal lasts only once the data directory is on the disk: until then a power cut brings
    // the old log back, with all it holds.
    const bool fRemovalCommitted = !ec && CommitDirectory(dir);
    if (!ec && !fRemovalCommitted) {
        LogPrintf("RenewDatabaseEnvironment: cannot sync %s: the old database log may come back\n", dir.string());
    }
    if (!bitdb.Open(dir)) {
        LogPrintf("RenewDatabaseEnvironment: cannot open the database environment again\n");
        return false;
    }
    if (!fRemovalCommitted) return false;
    LogPrintf("RenewDatabaseEnvironment: the database environment of %s starts anew, with an empty log\n",
              dir.string());
    return true;
}
