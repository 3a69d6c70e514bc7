/*
 * Overwrites files through an open descriptor and unlinks them only afterwards. WipeDirectory
 * walks a tree depth first and hands whatever is not a directory to WipeFile, which turns error
 * numbers into exceptions, so a file whose overwrite failed keeps its name.
 */
#include "wallet/file_wipe.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace fs = boost::filesystem;

namespace {

[[noreturn]] void ThrowWipeError(const char* pszWhat, const fs::path& path, int nErr)
{
    throw fs::filesystem_error(pszWhat, path, boost::system::error_code(nErr, boost::system::system_category()));
}

// Writes zeros over the first nSize bytes of fd and syncs it; 0, or the error.
int OverwriteWithZeros(int fd, off_t nSize)
{
    const std::vector<char> zeros(64 * 1024, 0);
    for (off_t nDone = 0; nDone < nSize;) {
        // The last chunk is cut to what is left: 150000 bytes go out as 65536, 65536 and 18928, so
        // the file never grows.
        const size_t nChunk = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(zeros.size()), nSize - nDone));
        const ssize_t nWritten = ::pwrite(fd, zeros.data(), nChunk, nDone);
        if (nWritten < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO stands in for it.
        if (nWritten <= 0) return nWritten < 0 ? errno : EIO;
        nDone += nWritten;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

void WipeFile(const fs::path& path)
{
    // Opened without following a link; the file checked is the file written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) ThrowWipeError("cannot open the file to overwrite it", path, errno);
    struct stat st;
    int nErr = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (nErr == 0 && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        ThrowWipeError("the file has another name, or is no regular file: it is left as it is", path, EMLINK);
    }
    if (nErr == 0) nErr = OverwriteWithZeros(fd, st.st_size);
    // A close error counts only when nothing failed earlier; the first error is the one reported.
    if (::close(fd) != 0 && nErr == 0) nErr = errno;
    if (nErr != 0) ThrowWipeError("cannot overwrite the file", path, nErr);
    fs::remove(path);
}

void WipeDirectory(const fs::path& dir)
{
    // The listing is finished before anything is removed, because changing a directory during
    // iteration may upset what the iterator returns.
    std::vector<fs::path> vEntries;
    for (fs::directory_iterator it(dir), end; it != end; ++it) vEntries.push_back(it->path());
    for (const fs::path& entry : vEntries) {
        // The status of the link itself is taken, so a link to a directory is not descended into.
        // It goes to WipeFile, which refuses it.
        if (fs::is_directory(fs::symlink_status(entry))) {
            WipeDirectory(entry);
        } else {
            WipeFile(entry);
        }
    }
    fs::remove(dir);
}
