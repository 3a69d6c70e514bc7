// HMAC-SHA-256 (RFC 2104): keyed at construction, the message in any number of Writes.
#ifndef ZORVANE_CRYPTO_HMAC_SHA256_H
#define ZORVANE_CRYPTO_HMAC_SHA256_H

#include "crypto/sha256.h"

#include <cstddef>

// One object computes one MAC: there is no Reset, and after Finalize it is spent. Keys of any
// length are accepted (longer than 64 bytes they are hashed first). The key itself is not kept.
class CHMAC_SHA256
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CHMAC_SHA256(const unsigned char* key, size_t keylen);
    ~CHMAC_SHA256();
    CHMAC_SHA256(const CHMAC_SHA256&) = default;
    CHMAC_SHA256& operator=(const CHMAC_SHA256&) = default;
    // Appends len message bytes at data; len 0 reads nothing.
    CHMAC_SHA256& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }
    // Writes the MAC to out[0..31].
    void Finalize(unsigned char out[OUTPUT_SIZE]);

private:
    CSHA256 outer;
    CSHA256 inner;
};

#endif // ZORVANE_CRYPTO_HMAC_SHA256_H
