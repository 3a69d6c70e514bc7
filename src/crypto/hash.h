// One-call composite hashes of a byte range: double SHA-256 (the node's identifier and checksum)
// and Hash160 (SHA-256 then RIPEMD-160: key and script identifiers).
#ifndef ZORVANE_CRYPTO_HASH_H
#define ZORVANE_CRYPTO_HASH_H

#include "serialize/uint256.h"

#include <cstddef>

namespace hash_detail {
uint256 DoubleSha256(const unsigned char* data, size_t len);
uint160 Sha256Ripemd160(const unsigned char* data, size_t len);

// The first byte of a range of byte-sized elements; an empty range never hands its own pointer on.
template <typename It>
const unsigned char* FirstByte(It pbegin, It pend)
{
    static_assert(sizeof(*pbegin) == 1, "these hashes take a range of bytes");
    static const unsigned char zero = 0;
    return pbegin == pend ? &zero : reinterpret_cast<const unsigned char*>(&*pbegin);
}
} // namespace hash_detail

// Double SHA-256 of [pbegin, pend): contiguous bytes (pointers or contiguous iterators). The digest's
// first byte is the value's first byte. Cannot fail; the caller guarantees the range is readable.
template <typename It>
uint256 Hash(It pbegin, It pend)
{
    return hash_detail::DoubleSha256(hash_detail::FirstByte(pbegin, pend), static_cast<size_t>(pend - pbegin));
}

// RIPEMD-160 of the SHA-256 of [pbegin, pend), the same range rules as Hash.
template <typename It>
uint160 Hash160(It pbegin, It pend)
{
    return hash_detail::Sha256Ripemd160(hash_detail::FirstByte(pbegin, pend), static_cast<size_t>(pend - pbegin));
}

#endif // ZORVANE_CRYPTO_HASH_H
