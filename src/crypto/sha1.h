// SHA-1 (FIPS 180-4), incremental. Serves the script interpreter's SHA-1 opcode only: SHA-1 is
// broken for collision resistance and must not name or protect anything new.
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

#endif // ZORVANE_CRYPTO_SHA1_H
