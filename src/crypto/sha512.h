// SHA-512 (FIPS 180-4), incremental. The hash inside HMAC-SHA-512. The compression runs on the
// fastest implementation this processor offers (AVX-512, AVX2 or portable code), picked once on first use;
// every implementation gives the same digests.
#ifndef ZORVANE_CRYPTO_SHA512_H
#define ZORVANE_CRYPTO_SHA512_H

#include <cstddef>
#include <cstdint>

// A plain value: no heap storage, one thread at a time. Nothing fails or checks its arguments.
class CSHA512
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;

    CSHA512();
    // Appends len bytes at data; len 0 reads nothing (data may then be null).
    CSHA512& Write(const unsigned char* data, size_t len);
    // Writes the digest to out[0..63]. Does not reset: later Writes continue the padded message.
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    CSHA512& Reset();

private:
    uint64_t s[8];
    unsigned char buf[128];
    uint64_t bytes;
};

// The compressions this build knows. kPortable runs everywhere and is the reference.
enum class SHA512Implementation { kPortable, kAvx2, kAvx512 };

// Short name for logs and benchmarks ("portable", "avx2", "avx512").
const char* SHA512ImplementationName(SHA512Implementation impl);
// Whether this processor (and this build) can run impl.
bool SHA512ImplementationAvailable(SHA512Implementation impl);
// The implementation in use now.
SHA512Implementation SHA512CurrentImplementation();
// Makes every later compression use impl; returns false and changes nothing when impl is not
// available. For tests and benchmarks: must not race with hashing on other threads.
bool SHA512SelectImplementation(SHA512Implementation impl);

#endif // ZORVANE_CRYPTO_SHA512_H
