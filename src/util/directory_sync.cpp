#include "util/directory_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace fs = boost::filesystem;

namespace {

class SystemDirectorySyncer : public DirectorySyncer
{
public:
    int Sync(const fs::path& dir) const override
    {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int nErr = 0;
        while (::fsync(fd) != 0) {
            if (errno == EINTR) continue;
            nErr = errno;
            break;
        }
        if (::close(fd) != 0 && nErr == 0 && errno != EINTR) nErr = errno;
        return nErr;
    }
};

const SystemDirectorySyncer systemSyncer;
std::atomic<const DirectorySyncer*> installedSyncer{nullptr};

fs::path DirectoryOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// A directory by its device and inode: the same whatever path leads to it.
using DirectoryId = std::pair<dev_t, ino_t>;

bool IdentifyDirectory(const fs::path& dir, DirectoryId& id)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The directories with a noted name change not yet committed, and a path to each.
std::mutex csPending;
std::map<DirectoryId, fs::path> mapPending;

// Commits dir, known as id, that was pending; it is pending again when that fails.
bool CommitPending(const DirectoryId& id, const fs::path& dir)
{
    if (CommitDirectory(dir)) return true;
    const int nErr = errno;
    {
        std::lock_guard<std::mutex> lock(csPending);
        mapPending.emplace(id, dir);
    }
    errno = nErr;
    return false;
}

} // namespace

void SetDirectorySyncer(const DirectorySyncer* syncer) { installedSyncer.store(syncer); }

bool CommitDirectory(const fs::path& dir)
{
    const DirectorySyncer* syncer = installedSyncer.load();
    const int nErr = (syncer != nullptr ? *syncer : static_cast<const DirectorySyncer&>(systemSyncer)).Sync(dir);
    if (nErr == 0) return true;
    errno = nErr;
    return false;
}

bool CommitDirectoryOf(const fs::path& p) { return CommitDirectory(DirectoryOf(p)); }

void NoteNameChange(const fs::path& p)
{
    const fs::path dir = DirectoryOf(p);
    DirectoryId id;
    if (!IdentifyDirectory(dir, id)) return;
    std::lock_guard<std::mutex> lock(csPending);
    mapPending.emplace(id, dir);
}

bool CommitNamesBesideFile(int fd)
{
    std::map<DirectoryId, fs::path> mapDue;
    {
        std::lock_guard<std::mutex> lock(csPending);
        if (mapPending.empty()) return true;
    }
    char szLink[64];
    std::snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
    char szPath[PATH_MAX];
    const ssize_t nLength = ::readlink(szLink, szPath, sizeof(szPath) - 1);
    DirectoryId id;
    {
        std::lock_guard<std::mutex> lock(csPending);
        if (nLength > 0 && IdentifyDirectory(DirectoryOf(fs::path(std::string(szPath, nLength))), id)) {
            const auto it = mapPending.find(id);
            if (it != mapPending.end()) mapDue.insert(mapPending.extract(it));
        } else {
            // Where the file lies is unknown: every pending directory is committed.
            mapDue.swap(mapPending);
        }
    }
    bool fCommitted = true;
    int nErr = 0;
    for (const auto& [dueId, dir] : mapDue) {
        DirectoryId current;
        // A directory removed since, or another one at its path, has nothing left to commit.
        if (!IdentifyDirectory(dir, current) || current != dueId) continue;
        if (!CommitPending(dueId, dir)) {
            fCommitted = false;
            nErr = errno;
        }
    }
    if (!fCommitted) errno = nErr;
    return fCommitted;
}
