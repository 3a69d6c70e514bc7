// The X11 proof-of-work hash: eleven 512-bit hash functions in a fixed order, each hashing the
// 64-byte digest of the one before; the result is the first 32 bytes of the last digest.
#ifndef ZORVANE_CRYPTO_X11_X11_H
#define ZORVANE_CRYPTO_X11_X11_H

#include "serialize/uint256.h"

#include <cstddef>

// X11 of the bytes [pbegin, pend). Byte i of the ECHO-512 digest is byte i of the result.
uint256 HashX11(const unsigned char* pbegin, const unsigned char* pend);

// X11 of any contiguous range of bytes or byte-sized elements (e.g. an 80-byte header).
template <typename T>
uint256 HashX11(const T* pbegin, const T* pend)
{
    static_assert(sizeof(T) == 1, "HashX11 hashes byte ranges");
    return HashX11(reinterpret_cast<const unsigned char*>(pbegin), reinterpret_cast<const unsigned char*>(pend));
}

#endif // ZORVANE_CRYPTO_X11_X11_H
