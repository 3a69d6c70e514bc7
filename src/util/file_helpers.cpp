#include "util/file_helpers.h"

#include "support/cleanse.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fs = boost::filesystem;

bool RenameFileOver(const fs::path& source, const fs::path& target)
{
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool RenameFileOverAndCommit(const fs::path& source, const fs::path& target)
{
    if (!RenameFileOver(source, target)) return false;
    // The target's name first: it is the one the reader looks for.
    if (!CommitDirectoryOf(target)) return false;
    return source.parent_path() == target.parent_path() || CommitDirectoryOf(source);
}

namespace {
// Writes the new file that opened as file (at temporary) and renames it over target; the new file
// is gone again whenever that fails, also when write throws.
ReplaceOutcome FinishReplacement(FILE* file, const fs::path& temporary, const fs::path& target,
                                 const std::function<bool(FILE*)>& write)
{
    bool fOk = false;
    try {
        fOk = write(file);
    } catch (...) {
        std::fclose(file);
        ::unlink(temporary.c_str());
        throw;
    }
    fOk = fOk && std::fflush(file) == 0 && std::ferror(file) == 0 && ::fsync(fileno(file)) == 0;
    fOk = std::fclose(file) == 0 && fOk;
    if (fOk) fOk = RenameFileOver(temporary, target);
    if (!fOk) {
        ::unlink(temporary.c_str());
        return ReplaceOutcome::UNCHANGED;
    }
    if (!CommitDirectoryOf(target)) {
        const int nErr = errno;
        LogPrintf("Could not flush the directory entry of %s to disk\n", target.string());
        errno = nErr;
        return ReplaceOutcome::NAME_UNSYNCED;
    }
    return ReplaceOutcome::REPLACED;
}
} // namespace

fs::path ReplacementPath(const fs::path& target) { return target.string() + ".new"; }

bool ReplaceFileContents(const fs::path& target, const std::function<bool(FILE*)>& write)
{
    const fs::path temporary = ReplacementPath(target);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    return FinishReplacement(file, temporary, target, write) == ReplaceOutcome::REPLACED;
}

bool ReplaceFileContentsOwnerOnly(const fs::path& target, const std::function<bool(FILE*)>& write)
{
    return ReplaceOwnerOnlyFile(target, write) == ReplaceOutcome::REPLACED;
}

ReplaceOutcome ReplaceOwnerOnlyFile(const fs::path& target, const std::function<bool(FILE*)>& write)
{
    const fs::path temporary = ReplacementPath(target);
    const int fd = CreateNewOwnerOnlyFile(temporary);
    if (fd < 0) return ReplaceOutcome::UNCHANGED;
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return ReplaceOutcome::UNCHANGED;
    }
    return FinishReplacement(file, temporary, target, write);
}

int CreateNewOwnerOnlyFile(const fs::path& p)
{
    // Unlinking a link removes only the name: the file it named stays as it was.
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return -1;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return -1;
    // The creation mode passes through the umask; the file is the owner's alone whatever it is.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int nErr = errno;
        ::close(fd);
        ::unlink(p.c_str());
        errno = nErr;
        return -1;
    }
    return fd;
}

namespace {
// Writes all n bytes of data to fd; false (errno set) when a write fails.
bool WriteAll(int fd, const unsigned char* data, size_t n)
{
    while (n > 0) {
        const ssize_t nWritten = ::write(fd, data, n);
        if (nWritten < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
    return true;
}

// Copies what fdIn holds to fdOut and syncs fdOut; the step that failed, or null.
const char* CopyDescriptor(int fdIn, int fdOut)
{
    // The bytes may be keys: the buffer is wiped when done.
    std::vector<unsigned char> buffer(64 * 1024);
    const char* pszFailed = nullptr;
    while (pszFailed == nullptr) {
        const ssize_t nRead = ::read(fdIn, buffer.data(), buffer.size());
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) {
            pszFailed = "read";
        } else if (nRead == 0) {
            break;
        } else if (!WriteAll(fdOut, buffer.data(), static_cast<size_t>(nRead))) {
            pszFailed = "write";
        }
    }
    CleanseMemory(buffer.data(), buffer.size());
    if (pszFailed == nullptr && ::fsync(fdOut) != 0) pszFailed = "sync";
    return pszFailed;
}
} // namespace

bool CopyFileToNew(const fs::path& source, const fs::path& target, std::string& strError)
{
    const int fdIn = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdIn < 0) {
        strError = "cannot open " + source.string() + ": " + std::strerror(errno);
        return false;
    }
    const int fdOut = CreateNewOwnerOnlyFile(target);
    if (fdOut < 0) {
        strError = "cannot create " + target.string() + ": " + std::strerror(errno);
        ::close(fdIn);
        return false;
    }
    const char* pszFailed = CopyDescriptor(fdIn, fdOut);
    int nErr = errno;
    ::close(fdIn);
    if (::close(fdOut) != 0 && pszFailed == nullptr) {
        pszFailed = "close";
        nErr = errno;
    }
    if (pszFailed == nullptr) return true;
    strError = std::string("cannot ") + pszFailed + " the copy " + target.string() + ": " + std::strerror(nErr);
    ::unlink(target.c_str());
    return false;
}

bool TryCreateDirectory(const fs::path& p)
{
    try {
        return fs::create_directory(p);
    } catch (const fs::filesystem_error&) {
        if (!fs::exists(p) || !fs::is_directory(p)) throw;
    }
    return false;
}

bool CreateDirectoriesAndCommit(const fs::path& p)
{
    boost::system::error_code ec;
    if (p.empty() || fs::is_directory(p, ec)) return true;
    const fs::path parent = p.parent_path();
    if (!parent.empty() && !CreateDirectoriesAndCommit(parent)) return false;
    // The parent is committed before the child is made: no sync can leave a child without its parent.
    return !TryCreateDirectory(p) || CommitDirectoryOf(p);
}

bool CommitFile(FILE* file)
{
    return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
}

namespace {
bool SyncPath(const fs::path& p, int flags)
{
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool fSynced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && fSynced;
}
} // namespace

bool CommitFileAt(const fs::path& p) { return SyncPath(p, O_RDONLY); }

bool TruncateFileTo(FILE* file, uint32_t length) { return ::ftruncate(fileno(file), length) == 0; }

void ReserveFileRange(FILE* file, uint32_t offset, uint32_t length)
{
    const off_t end = static_cast<off_t>(static_cast<uint64_t>(offset) + length);
    struct stat st;
    if (::fstat(fileno(file), &st) != 0 || st.st_size >= end) return;
    // posix_fallocate only grows; where the file system lacks it, extend with ftruncate.
    if (::posix_fallocate(fileno(file), st.st_size, end - st.st_size) != 0) {
        (void)::ftruncate(fileno(file), end);
    }
}

int RaiseOpenFileLimit(int wanted)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (wanted > 0 && limit.rlim_cur < static_cast<rlim_t>(wanted)) {
        rlimit raised = limit;
        raised.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(wanted), limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

fs::path GetTempDirectory() { return fs::temp_directory_path(); }
