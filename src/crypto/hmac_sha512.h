// HMAC-SHA-512 (RFC 2104): keyed at construction, the message in any number of Writes.
#ifndef ZORVANE_CRYPTO_HMAC_SHA512_H
#define ZORVANE_CRYPTO_HMAC_SHA512_H

#include "crypto/sha512.h"

#include <cstddef>

// One object computes one MAC: there is no Reset, and after Finalize it is spent. Keys of any
// length are accepted (longer than 128 bytes they are hashed first). The key itself is not kept.
// Extended-key derivation feeds it seeds, secrets and chain codes, and its hashers keep the last
// block's bytes, so the object wipes itself when destroyed.
class CHMAC_SHA512
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;

    CHMAC_SHA512(const unsigned char* key, size_t keylen);
    ~CHMAC_SHA512();
    CHMAC_SHA512(const CHMAC_SHA512&) = default;
    CHMAC_SHA512& operator=(const CHMAC_SHA512&) = default;
    // Appends len message bytes at data; len 0 reads nothing.
    CHMAC_SHA512& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }
    // Writes the MAC to out[0..63].
    void Finalize(unsigned char out[OUTPUT_SIZE]);

private:
    CSHA512 outer;
    CSHA512 inner;
};

#endif // ZORVANE_CRYPTO_HMAC_SHA512_H
