// The operating-system entropy the node mixes into OpenSSL's pool beside OpenSSL's own
// gathering: a high-resolution counter read on every seeding call, and a block of changing
// system statistics read at most every ten minutes. Tests swap in a fake to count and script
// the reads.
#ifndef ZORVANE_COMPAT_ENTROPY_SOURCE_H
#define ZORVANE_COMPAT_ENTROPY_SOURCE_H

#include <cstdint>

// QuerySystemStatistics result when the statistics do not fit into the buffer given.
inline constexpr int ENTROPY_ERROR_MORE_DATA = 234;

class CSystemEntropySource
{
public:
    virtual ~CSystemEntropySource() = default;

    // A 64-bit reading of a fast high-resolution clock; never fails.
    virtual uint64_t ReadPerformanceCounter() = 0;

    // Writes system statistics into buffer[0, size). On success returns 0 and sets size to the
    // number of bytes written (never more than it was). Returns ENTROPY_ERROR_MORE_DATA when the
    // statistics do not fit, another non-zero code on other failures; size is then unspecified.
    virtual int QuerySystemStatistics(unsigned char* buffer, uint32_t& size) = 0;
};

// The source in use: the machine's own unless a test installed another.
CSystemEntropySource& GetSystemEntropySource();
// Installs source (not owned; it must outlive its use), or the machine's own for nullptr.
// Only while no other thread seeds.
void SetSystemEntropySource(CSystemEntropySource* source);

#endif // ZORVANE_COMPAT_ENTROPY_SOURCE_H
