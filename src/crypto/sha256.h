// SHA-256 (FIPS 180-4), incremental. The compression runs on the fastest implementation this
// processor offers (SHA extensions, AVX2, SSE4.1, or portable code), picked once on first use;
// every implementation gives the same digests.
#ifndef ZORVANE_CRYPTO_SHA256_H
#define ZORVANE_CRYPTO_SHA256_H

#include <cstddef>
#include <cstdint>

// A plain value: no heap storage, one thread at a time. Nothing fails or checks its arguments.
class CSHA256
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CSHA256();
    // Appends len bytes at data; len 0 reads nothing (data may then be null).
    CSHA256& Write(const unsigned char* data, size_t len);
    // Writes the digest of everything written since construction or Reset to out[0..31]. Does NOT
    // reset: the padding and length count as written, so more Writes and another Finalize hash the
    // padded message followed by the new bytes. Call Reset before hashing a second message.
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    CSHA256& Reset();

private:
    uint32_t s[8];
    unsigned char buf[64];
    uint64_t bytes;
};

// The compressions this build knows. kPortable runs everywhere and is the reference.
enum class SHA256Implementation { kPortable, kSse41, kAvx2, kShaNi };

// Short name for logs and benchmarks ("portable", "sse4.1", "avx2", "sha-ni").
const char* SHA256ImplementationName(SHA256Implementation impl);
// Whether this processor (and this build) can run impl.
bool SHA256ImplementationAvailable(SHA256Implementation impl);
// The implementation in use now.
SHA256Implementation SHA256CurrentImplementation();
// Makes every later compression use impl; returns false and changes nothing when impl is not
// available. For tests and benchmarks: must not race with hashing on other threads.
bool SHA256SelectImplementation(SHA256Implementation impl);

// Double SHA-256 of `count` independent 64-byte inputs (merkle nodes): in holds 64 * count bytes,
// out receives 32 * count bytes, digest i at out + 32 * i. out may equal in.
void SHA256D64(unsigned char* out, const unsigned char* in, size_t count);

#endif // ZORVANE_CRYPTO_SHA256_H
