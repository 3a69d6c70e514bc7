#include "chain/disk_space.h"

#include "chain/abort_node.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/translation.h"

#include <sys/statvfs.h>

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
        return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    }
};

const StatvfsDiskSpaceProbe systemProbe;
std::atomic<const DiskSpaceProbe*> installedProbe{nullptr};

} // namespace

const DiskSpaceProbe& GetDiskSpaceProbe()
{
    const DiskSpaceProbe* probe = installedProbe.load();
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

bool IsDiskFullError(int nErr) { return nErr == ENOSPC || nErr == EDQUOT; }

bool CheckDiskSpace(uint64_t nAdditionalBytes)
{
    const uint64_t nFreeBytesAvailable = GetDiskSpaceProbe().FreeBytes(GetDataDirectory());
    if (nFreeBytesAvailable < MIN_DISK_SPACE + nAdditionalBytes) {
        return AbortNode("Disk space is low!", TranslateText("Error: Disk space is low!"));
    }
    return true;
}
