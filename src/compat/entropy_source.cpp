#include "compat/entropy_source.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

// Reads at most capacity bytes of path into out; returns the count, or -1 when the file does
// not fit (it has more bytes than capacity) or cannot be read.
long ReadBounded(const char* path, unsigned char* out, size_t capacity, int& errorCode)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        return -1;
    }
    size_t total = 0;
    for (;;) {
        if (total == capacity) {
            // Full: one more byte means the file did not fit.
            unsigned char probe;
            const ssize_t extra = ::read(fd, &probe, 1);
            ::close(fd);
            if (extra == 0) return static_cast<long>(total);
            errorCode = extra > 0 ? ENTROPY_ERROR_MORE_DATA : errno;
            return -1;
        }
        const ssize_t n = ::read(fd, out + total, capacity - total);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = errno;
            ::close(fd);
            return -1;
        }
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    return static_cast<long>(total);
}

// The machine's own source: the monotonic clock in nanoseconds, and the kernel's processor,
// memory and disk counters with this process's resource usage and clock readings.
class CLinuxEntropySource final : public CSystemEntropySource
{
public:
    uint64_t ReadPerformanceCounter() override
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    }

    int QuerySystemStatistics(unsigned char* buffer, uint32_t& size) override
    {
        const size_t capacity = size;
        size_t used = 0;
        bool any = false;
        int lastError = 0;

        auto append = [&](const void* data, size_t len) {
            if (capacity - used < len) return false;
            std::memcpy(buffer + used, data, len);
            used += len;
            return true;
        };

        for (const char* path : {"/proc/stat", "/proc/meminfo", "/proc/diskstats"}) {
            int code = 0;
            const long n = ReadBounded(path, buffer + used, capacity - used, code);
            if (n < 0) {
                if (code == ENTROPY_ERROR_MORE_DATA) return ENTROPY_ERROR_MORE_DATA;
                lastError = code;  // a missing file is skipped; the others still count
                continue;
            }
            used += static_cast<size_t>(n);
            any = true;
        }

        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) == 0) {
            if (!append(&usage, sizeof(usage))) return ENTROPY_ERROR_MORE_DATA;
            any = true;
        }
        for (clockid_t clock : {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_BOOTTIME}) {
            timespec ts{};
            if (::clock_gettime(clock, &ts) != 0) continue;
            if (!append(&ts, sizeof(ts))) return ENTROPY_ERROR_MORE_DATA;
        }

        if (!any) return lastError != 0 ? lastError : EIO;
        size = static_cast<uint32_t>(used);
        return 0;
    }
};

CSystemEntropySource& MachineSource()
{
    // Built on first use (also during static initialisation) and never destroyed, so threads
    // that still seed during exit find it intact.
    static CLinuxEntropySource* source = new CLinuxEntropySource();
    return *source;
}

std::atomic<CSystemEntropySource*> installedSource{nullptr};

} // namespace

CSystemEntropySource& GetSystemEntropySource()
{
    CSystemEntropySource* source = installedSource.load(std::memory_order_acquire);
    return source ? *source : MachineSource();
}

void SetSystemEntropySource(CSystemEntropySource* source)
{
    installedSource.store(source, std::memory_order_release);
}
