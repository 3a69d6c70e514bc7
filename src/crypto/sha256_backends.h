// The SHA-256 compressions behind CSHA256 and SHA256D64, and the constants they share. Internal to
// src/crypto. The accelerated ones live in files built with processor-specific flags
// (crypto/flags.cmake) and may only be called once the processor is known to support them; those
// files include nothing but this header and the intrinsics, so no inline code compiled for a newer
// processor can leak into the rest of the program.
#ifndef ZORVANE_CRYPTO_SHA256_BACKENDS_H
#define ZORVANE_CRYPTO_SHA256_BACKENDS_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define ZORVANE_SHA256_X86 1
#endif

namespace sha256_backend {

inline constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Message schedule plus round constant of a block whose first 16 words are m: what the rounds add.
struct ScheduleWK {
    uint32_t v[64];
};
constexpr ScheduleWK ExpandWithK(const uint32_t (&m)[16])
{
    ScheduleWK r{};
    uint32_t w[64] = {};
    for (int t = 0; t < 64; ++t) {
        if (t < 16) {
            w[t] = m[t];
        } else {
            const uint32_t x = w[t - 15], y = w[t - 2];
            const uint32_t s0 = ((x >> 7) | (x << 25)) ^ ((x >> 18) | (x << 14)) ^ (x >> 3);
            const uint32_t s1 = ((y >> 17) | (y << 15)) ^ ((y >> 19) | (y << 13)) ^ (y >> 10);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }
        r.v[t] = w[t] + kK[t];
    }
    return r;
}
// The second block of a 64-byte message is all padding: 0x80, zeros, and the length 512 bits. Its
// schedule is fixed, so double SHA-256 of 64 bytes never expands it.
inline constexpr uint32_t kPad64Words[16] = {0x80000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 512};
inline constexpr ScheduleWK kPad64WK = ExpandWithK(kPad64Words);
// Words 8..15 of the block that hashes a 32-byte digest: 0x80, zeros, the length 256 bits.
inline constexpr uint32_t kDigestPadWords[8] = {0x80000000, 0, 0, 0, 0, 0, 0, 256};

// Compresses `blocks` consecutive 64-byte blocks at data into the eight state words.
using TransformFn = void (*)(uint32_t* state, const unsigned char* data, size_t blocks);
// Double SHA-256 of a fixed number of 64-byte inputs at in, 32-byte digests to out. All input is
// read before any output is written, so out may equal in.
using D64Fn = void (*)(unsigned char* out, const unsigned char* in);

void TransformPortable(uint32_t* state, const unsigned char* data, size_t blocks);

#ifdef ZORVANE_SHA256_X86
void TransformSse41(uint32_t* state, const unsigned char* data, size_t blocks);
void D64Sse41x4(unsigned char* out, const unsigned char* in);  // 4 inputs
void TransformAvx2(uint32_t* state, const unsigned char* data, size_t blocks);
void D64Avx2x8(unsigned char* out, const unsigned char* in);   // 8 inputs
void TransformShaNi(uint32_t* state, const unsigned char* data, size_t blocks);
#endif

} // namespace sha256_backend

#endif // ZORVANE_CRYPTO_SHA256_BACKENDS_H
