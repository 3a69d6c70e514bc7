// The data-directory lock: one process at a time (the daemon or the graphical program) may use a
// data directory. The lock is an advisory lock on the file ".lock" there, which the operating
// system releases when the process ends, however it ends. Such locks belong to the process: a
// second lock in the same process always succeeds, and closing any descriptor of ".lock" in the
// process would drop the lock.
#ifndef ZORVANE_NODE_DATADIR_LOCK_H
#define ZORVANE_NODE_DATADIR_LOCK_H

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/interprocess/sync/file_lock.hpp>

class CDataDirLock
{
public:
    // Creates ".lock" in dataDir when it is missing (leaving an existing one as it is) and opens
    // it. Throws boost::interprocess::interprocess_exception when it cannot.
    explicit CDataDirLock(const boost::filesystem::path& dataDir);
    CDataDirLock(const CDataDirLock&) = delete;
    CDataDirLock& operator=(const CDataDirLock&) = delete;

    // Takes the lock, waiting at most timeout for another process to release it; false when it
    // did not get it. Throws boost::interprocess::interprocess_exception on a failure to lock.
    bool TryLockFor(boost::posix_time::time_duration timeout);

private:
    boost::interprocess::file_lock lock;
};

// The process's lock on its data directory, taken with CDataDirLock and kept until exit; later
// calls (which must name the same directory) answer true without touching the file again. False
// when another process holds the lock past the timeout; throws as CDataDirLock does.
bool LockDataDirectory(const boost::filesystem::path& dataDir, boost::posix_time::time_duration timeout);

#endif // ZORVANE_NODE_DATADIR_LOCK_H
