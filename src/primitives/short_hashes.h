// Short non-cryptographic and keyed hashes: MurmurHash3 (the bloom filters' hash functions) and
// SipHash-2-4 (the salted outpoint hash that keys the coin cache). Pure functions of their
// arguments; nothing fails.
#ifndef ZORVANE_PRIMITIVES_SHORT_HASHES_H
#define ZORVANE_PRIMITIVES_SHORT_HASHES_H

#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

// MurmurHash3 x86 32-bit of the bytes with this seed.
uint32_t MurmurHash3(uint32_t nHashSeed, const std::vector<unsigned char>& vDataToHash);

// SipHash-2-4 over whole 64-bit words, keyed with k0 || k1 (each as 8 little-endian bytes).
class CSipHasher
{
public:
    CSipHasher(uint64_t k0, uint64_t k1);
    // Absorbs one word as the next 8 message bytes, little-endian.
    CSipHasher& Write(uint64_t data);
    // The hash of the words written so far; the state is left as it was, so writing may go on.
    uint64_t Finalize() const;

private:
    uint64_t v[4];
    int count; // words written
};

// SipHash-2-4 of the 32 bytes of val. Written out over the fixed length: the coin cache calls
// these on every lookup.
uint64_t SipHashUint256(uint64_t k0, uint64_t k1, const uint256& val);
// SipHash-2-4 of the 36 bytes of val followed by extra as 4 little-endian bytes.
uint64_t SipHashUint256Extra(uint64_t k0, uint64_t k1, const uint256& val, uint32_t extra);

#endif // ZORVANE_PRIMITIVES_SHORT_HASHES_H
