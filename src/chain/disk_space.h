// The free-space guard of the data directory's volume. The free space comes from a probe: the
// system's (statvfs) unless a test installs its own.
#ifndef ZORVANE_CHAIN_DISK_SPACE_H
#define ZORVANE_CHAIN_DISK_SPACE_H

#include <boost/filesystem/path.hpp>

#include <cstdint>

// The node stops before the volume has less than this left (50 MiB).
inline constexpr uint64_t MIN_DISK_SPACE = 52428800;

class DiskSpaceProbe
{
public:
    virtual ~DiskSpaceProbe() = default;
    // Bytes an unprivileged user may still write on the volume of dir. Throws std::runtime_error
    // when the system cannot tell.
    virtual uint64_t FreeBytes(const boost::filesystem::path& dir) const = 0;
    // Whether the volume of dir refuses writes as read-only. The system's probe creates (and
    // removes) a file in dir: a volume that turned read-only after an error still says it is
    // writable when only asked.
    virtual bool IsReadOnly(const boost::filesystem::path& dir) const;
};

// The probe CheckDiskSpace asks. SetDiskSpaceProbe(nullptr) restores the system's; an installed
// probe is not owned and must outlive its use.
const DiskSpaceProbe& GetDiskSpaceProbe();
void SetDiskSpaceProbe(const DiskSpaceProbe* probe);

// True when the data directory's volume has MIN_DISK_SPACE + nAdditionalBytes free; otherwise
// AbortNode("Disk space is low!") and false. Throws std::runtime_error when the free space cannot
// be read.
bool CheckDiskSpace(uint64_t nAdditionalBytes = 0);

// True when the data directory's volume has less than MIN_DISK_SPACE free; false also when no
// network is selected or the free space cannot be read. Reports nothing.
bool IsDiskSpaceLow();

// True when nErr (an errno value) says a write found no room: ENOSPC or EDQUOT.
bool IsDiskFullError(int nErr);

// True when nErr (an errno value) says the volume refuses writes: EROFS.
bool IsReadOnlyVolumeError(int nErr);

// True when the data directory's volume refuses writes (DiskSpaceProbe::IsReadOnly); false when
// no network is selected. Reports nothing.
bool IsDataDirReadOnly();

#endif // ZORVANE_CHAIN_DISK_SPACE_H
