// SHA-512 (FIPS 180-4), incremental. The hash inside HMAC-SHA-512.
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

#endif // ZORVANE_CRYPTO_SHA512_H
