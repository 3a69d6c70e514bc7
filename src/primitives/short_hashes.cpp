/*
 * Computes MurmurHash3 and SipHash-2-4. The SipHash side has two paths: CSipHasher absorbs any
 * number of words into kept state, while the uint256 functions run a fixed four words on local
 * variables. Both start from the same constants and end in SipFinish, so the same key and message
 * give the same result either way.
 */
#include "primitives/short_hashes.h"

#include "compat/endian.h"

namespace {
// r must be 1 to 31: with 0 the right shift would be by the full width, which is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
inline uint64_t Rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// One SipHash round over the four state words.
inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1;
    v1 = Rotl64(v1, 13);
    v1 ^= v0;
    v0 = Rotl64(v0, 32);
    v2 += v3;
    v3 = Rotl64(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl64(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl64(v1, 17);
    v1 ^= v2;
    v2 = Rotl64(v2, 32);
}

// Two compression rounds for one message word.
inline void SipCompress(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3, uint64_t m)
{
    // The word enters v3 before the rounds and v0 after them; both halves are part of the
    // algorithm.
    v3 ^= m;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= m;
}

// The final block, then four finalization rounds.
inline uint64_t SipFinish(uint64_t v0, uint64_t v1, uint64_t v2, uint64_t v3, uint64_t last)
{
    SipCompress(v0, v1, v2, v3, last);
    // Sets finalization apart from another message word, which would go into v3 and v0 instead.
    v2 ^= 0xFF;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

constexpr uint64_t kSipInit0 = 0x736f6d6570736575ULL; // "somepseudorandomlygeneratedbytes"
constexpr uint64_t kSipInit1 = 0x646f72616e646f6dULL;
constexpr uint64_t kSipInit2 = 0x6c7967656e657261ULL;
constexpr uint64_t kSipInit3 = 0x7465646279746573ULL;

// The four words of val, then the final block.
inline uint64_t SipHash32Bytes(uint64_t k0, uint64_t k1, const uint256& val, uint64_t last)
{
    uint64_t v0 = kSipInit0 ^ k0, v1 = kSipInit1 ^ k1, v2 = kSipInit2 ^ k0, v3 = kSipInit3 ^ k1;
    SipCompress(v0, v1, v2, v3, val.GetUint64(0));
    SipCompress(v0, v1, v2, v3, val.GetUint64(1));
    SipCompress(v0, v1, v2, v3, val.GetUint64(2));
    SipCompress(v0, v1, v2, v3, val.GetUint64(3));
    return SipFinish(v0, v1, v2, v3, last);
}
} // namespace

uint32_t MurmurHash3(uint32_t nHashSeed, const std::vector<unsigned char>& vDataToHash)
{
    uint32_t h1 = nHashSeed;
    const uint32_t c1 = 0xcc9e2d51;
    const uint32_t c2 = 0x1b873593;
    // Whole 4-byte blocks; the rest goes to the tail. 7 bytes give one block and a tail of bytes 4
    // to 6.
    const size_t nblocks = vDataToHash.size() / 4;
    const unsigned char* blocks = vDataToHash.data();

    for (size_t i = 0; i < nblocks; ++i) {
        uint32_t k1 = ReadLE32(blocks + 4 * i);
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotl32(h1, 13);
        h1 = h1 * 5 + 0xe6546b64;
    }

    const unsigned char* tail = blocks + nblocks * 4;
    uint32_t k1 = 0;
    // Each case falls into the next, so the tail bytes gather in k1 little-endian before case 1
    // mixes them in once. A multiple of 4 skips the switch.
    switch (vDataToHash.size() & 3) {
    case 3:
        k1 ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k1 ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k1 ^= tail[0];
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
    }

    // Without the length, an empty input and a single zero byte would hash alike, because a zero
    // tail leaves h1 unchanged.
    h1 ^= static_cast<uint32_t>(vDataToHash.size());
    h1 ^= h1 >> 16;
    h1 *= 0x85ebca6b;
    h1 ^= h1 >> 13;
    h1 *= 0xc2b2ae35;
    h1 ^= h1 >> 16;
    return h1;
}

CSipHasher::CSipHasher(uint64_t k0, uint64_t k1)
    : v{kSipInit0 ^ k0, kSipInit1 ^ k1, kSipInit2 ^ k0, kSipInit3 ^ k1}, count(0)
{
}

CSipHasher& CSipHasher::Write(uint64_t data)
{
    SipCompress(v[0], v[1], v[2], v[3], data);
    count++;
    return *this;
}

uint64_t CSipHasher::Finalize() const
{
    // The top byte of the final block is the message length in bytes.
    const uint64_t last = static_cast<uint64_t>(count) << 59;
    // Shifting by 59 multiplies by 8 and moves to the top byte: 4 words give 32 << 56, the block
    // SipHashUint256 uses.
    return SipFinish(v[0], v[1], v[2], v[3], last);
}

uint64_t SipHashUint256(uint64_t k0, uint64_t k1, const uint256& val)
{
    return SipHash32Bytes(k0, k1, val, static_cast<uint64_t>(32) << 56);
}

uint64_t SipHashUint256Extra(uint64_t k0, uint64_t k1, const uint256& val, uint32_t extra)
{
    // extra fills the low four bytes of the final block, below the length of 36 in the top byte.
    return SipHash32Bytes(k0, k1, val, (static_cast<uint64_t>(36) << 56) | extra);
}
