/*
 * Two-stage digests, each feeding the full 32-byte SHA-256 of the input to a second hash, which
 * fills the returned value.
 */
#include "crypto/hash.h"

#include "crypto/ripemd160.h"
#include "crypto/sha256.h"

namespace hash_detail {

uint256 DoubleSha256(const unsigned char* data, size_t len)
{
    unsigned char first[CSHA256::OUTPUT_SIZE];
    uint256 result;
    CSHA256 sha;
    sha.Write(data, len).Finalize(first);
    // Reset starts the second pass afresh, so one hasher serves both.
    sha.Reset().Write(first, sizeof(first)).Finalize(result.begin());
    return result;
}

uint160 Sha256Ripemd160(const unsigned char* data, size_t len)
{
    unsigned char first[CSHA256::OUTPUT_SIZE];
    uint160 result;
    CSHA256().Write(data, len).Finalize(first);
    CRIPEMD160().Write(first, sizeof(first)).Finalize(result.begin());
    return result;
}

} // namespace hash_detail
