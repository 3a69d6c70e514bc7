// The keying step shared by the HMACs (RFC 2104). Internal to src/crypto.
#ifndef ZORVANE_CRYPTO_HMAC_KEY_H
#define ZORVANE_CRYPTO_HMAC_KEY_H

#include "support/cleanse.h"

#include <cstddef>
#include <cstring>

namespace crypto_detail {

// Primes outer with the key block XOR 0x5c and inner with the key block XOR 0x36. The key block is
// the key padded with zeros to BlockSize bytes, or, for a longer key, its digest so padded; it is
// wiped before return, since the key may be a secret.
template <typename Hasher, size_t BlockSize>
void KeyHmac(Hasher& outer, Hasher& inner, const unsigned char* key, size_t keylen)
{
    static_assert(Hasher::OUTPUT_SIZE <= BlockSize, "the digest of a long key must fit the key block");
    unsigned char block[BlockSize] = {};
    if (keylen > BlockSize) {
        Hasher().Write(key, keylen).Finalize(block);
    } else if (keylen > 0) {
        std::memcpy(block, key, keylen);
    }
    for (unsigned char& b : block) b ^= 0x5c;
    outer.Write(block, BlockSize);
    for (unsigned char& b : block) b ^= 0x5c ^ 0x36;
    inner.Write(block, BlockSize);
    CleanseMemory(block, sizeof(block));
}

} // namespace crypto_detail

#endif // ZORVANE_CRYPTO_HMAC_KEY_H
