// RIPEMD-160, incremental: the second stage of Hash160 and the script's RIPEMD-160 opcode. Unlike
// the SHA family it reads words, writes the length and writes the digest little-endian.
#ifndef ZORVANE_CRYPTO_RIPEMD160_H
#define ZORVANE_CRYPTO_RIPEMD160_H

#include <cstddef>
#include <cstdint>

// A plain value: no heap storage, one thread at a time. Nothing fails or checks its arguments.
class CRIPEMD160
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;

    CRIPEMD160();
    // Appends len bytes at data; len 0 reads nothing (data may then be null).
    CRIPEMD160& Write(const unsigned char* data, size_t len);
    // Writes the digest to out[0..19]. Does not reset: later Writes continue the padded message.
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    CRIPEMD160& Reset();

private:
    uint32_t s[5];
    unsigned char buf[64];
    uint64_t bytes;
};

#endif // ZORVANE_CRYPTO_RIPEMD160_H
