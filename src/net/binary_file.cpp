/*
 * Reads and replaces small files whole with C and POSIX calls. The writer completes a temporary
 * file before the rename, so the final name does not refer to half-written data.
 */
#include "net/binary_file.h"

#include "util/file_helpers.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::pair<bool, std::string> ReadBinaryFile(const boost::filesystem::path& filename, size_t maxsize)
{
    FILE* file = std::fopen(filename.string().c_str(), "rb");
    if (file == nullptr) return {false, std::string()};
    std::string contents;
    char buffer[128];
    // With maxsize 100, a 300-byte file stops after one block, since 128 is more than 100.
    while (contents.size() <= maxsize) {
        const size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        contents.append(buffer, n);
        if (n < sizeof(buffer)) break;
    }
    const bool fReadError = std::ferror(file) != 0;
    std::fclose(file);
    if (fReadError) return {false, std::string()};
    return {true, contents};
}

namespace {

bool WriteAll(int fd, const std::string& data)
{
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteOwnerOnlyFile(const boost::filesystem::path& filename, const std::string& data)
{
    const boost::filesystem::path temporary = filename.string() + ".new";
    const int fd = ::open(temporary.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The creation mode does not apply to a file that was already there.
    bool fOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a failed
    // step.
    fOk = (::close(fd) == 0) && fOk;
    if (fOk) fOk = RenameFileOverAndCommit(temporary, filename);
    if (!fOk) ::unlink(temporary.string().c_str());
    return fOk;
}
