#include "node/datadir_lock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdio>
#include <memory>

namespace {

// The lock object needs an existing file; opening it for appending creates it without changing
// an existing one.
std::string CreatedLockFile(const boost::filesystem::path& dataDir)
{
    const std::string path = (dataDir / ".lock").string();
    FILE* file = std::fopen(path.c_str(), "a");
    if (file) std::fclose(file);
    return path;
}

} // namespace

CDataDirLock::CDataDirLock(const boost::filesystem::path& dataDir) : lock(CreatedLockFile(dataDir).c_str()) {}

bool CDataDirLock::TryLockFor(boost::posix_time::time_duration timeout)
{
    return lock.timed_lock(boost::posix_time::microsec_clock::universal_time() + timeout);
}

bool LockDataDirectory(const boost::filesystem::path& dataDir, boost::posix_time::time_duration timeout)
{
    static std::unique_ptr<CDataDirLock> processLock;
    static bool fLocked = false;
    // Opening and closing ".lock" again would release the lock already held.
    if (fLocked) return true;
    if (!processLock) processLock = std::make_unique<CDataDirLock>(dataDir);
    fLocked = processLock->TryLockFor(timeout);
    return fLocked;
}
