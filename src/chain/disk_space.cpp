/*
 * Tells whether the data directory's volume has room and accepts writes, asking one replaceable
 * probe. CheckDiskSpace is the strict path: it aborts the node on a shortage and lets probe errors
 * reach its caller. IsDiskSpaceLow and IsDataDirReadOnly only answer, turning a failed probe or an
 * unselected network into false.
 */
#include "chain/disk_space.h"

#include "chain/abort_node.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/translation.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

class StatvfsDiskSpaceProbe : public DiskSpaceProbe
{
public:
    uint64_t FreeBytes(const boost::filesystem::path& dir) const override
    {
        struct statvfs st;
        if (::statvfs(dir.string().c_str(), &st) != 0) {
            throw std::runtime_error("Cannot read the free disk space of " + dir.string());
        }
        // f_bavail counts blocks of f_frsize bytes. Both are widened first so the product cannot
        // wrap at 32 bits: 2000000 blocks of 4096 bytes are 8192000000 bytes.
        return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    }

    bool IsReadOnly(const boost::filesystem::path& dir) const override
    {
        const std::string path = (dir / FormatToString(".write-probe-%d", static_cast<int>(::getpid()))).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Only a read-only error counts; a failure for another reason, such as missing permission,
        // gives false.
        if (fd < 0) return IsReadOnlyVolumeError(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
};

const StatvfsDiskSpaceProbe systemProbe;
std::atomic<const DiskSpaceProbe*> installedProbe{nullptr};

} // namespace

const DiskSpaceProbe& GetDiskSpaceProbe()
{
    const DiskSpaceProbe* probe = installedProbe.load();
    // Null means no probe is installed, so the system's answers.
    return probe != nullptr ? *probe : systemProbe;
}

void SetDiskSpaceProbe(const DiskSpaceProbe* probe) { installedProbe.store(probe); }

bool IsDiskSpaceLow()
{
    // Without a selected network there is no data directory to ask (a program or test that never
    // chose one).
    if (!AreBaseParamsConfigured()) return false;
    try {
        return GetDiskSpaceProbe().FreeBytes(GetDataDirectory()) < MIN_DISK_SPACE;
    } catch (const std::exception&) {
        return false;
    }
}

bool DiskSpaceProbe::IsReadOnly(const boost::filesystem::path&) const { return false; }

bool IsDiskFullError(int nErr) { return nErr == ENOSPC || nErr == EDQUOT; }

bool IsReadOnlyVolumeError(int nErr) { return nErr == EROFS; }

bool IsDataDirReadOnly()
{
    if (!AreBaseParamsConfigured()) return false;
    try {
        return GetDiskSpaceProbe().IsReadOnly(GetDataDirectory());
    } catch (const std::exception&) {
        return false;
    }
}

bool CheckDiskSpace(uint64_t nAdditionalBytes)
{
    const uint64_t nFreeBytesAvailable = GetDiskSpaceProbe().FreeBytes(GetDataDirectory());
    // Exactly the required amount passes: with nAdditionalBytes = 1000, 52429800 free bytes are
    // enough and 52429799 are not.
    if (nFreeBytesAvailable < MIN_DISK_SPACE + nAdditionalBytes) {
        return AbortNode("Disk space is low!", TranslateText("Error: Disk space is low!"));
    }
    return true;
}
