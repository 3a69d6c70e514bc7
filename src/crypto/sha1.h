// SHA-1 (FIPS 180-4), incremental. Serves the script interpreter's SHA-1 opcode only: SHA-1 is
// broken for collision resistance and must not name or protect anything new. The compression runs
// on the fastest implementation this processor offers (SHA extensions, AVX2, SSSE3, or portable
// code), picked once on first use; every implementation gives the same digests.
#ifndef ZORVANE_CRYPTO_SHA1_H
#define ZORVANE_CRYPTO_SHA1_H

#include <cstddef>
#include <cstdint>

// A plain value: no heap storage, one thread at a time. Nothing fails or checks its arguments.
class CSHA1
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;

    CSHA1();
    // Appends len bytes at data; len 0 reads nothing (data may then be null).
    CSHA1& Write(const unsigned char* data, size_t len);
    // Writes the digest to out[0..19]. Does not reset: later Writes continue the padded message.
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    CSHA1& Reset();

private:
    uint32_t s[5];
    unsigned char buf[64];
    uint64_t bytes;
};

// The compressions this build knows. kPortable runs everywhere and is the reference.
enum class SHA1Implementation { kPortable, kSsse3, kAvx2, kShaNi };

// Short name for logs and benchmarks ("portable", "ssse3", "avx2", "sha-ni").
const char* SHA1ImplementationName(SHA1Implementation impl);
// Whether this processor (and this build) can run impl.
bool SHA1ImplementationAvailable(SHA1Implementation impl);
// The implementation in use now.
SHA1Implementation SHA1CurrentImplementation();
// Makes every later compression use impl; returns false and changes nothing when impl is not
// available. For tests and benchmarks: must not race with hashing on other threads.
bool SHA1SelectImplementation(SHA1Implementation impl);

#endif // ZORVANE_CRYPTO_SHA1_H
