// The SHA-1 compressions behind CSHA1 and the constants they share. Internal to src/crypto. The
// accelerated ones live in files built with processor-specific flags (crypto/flags.cmake) and may
// only be called once the processor is known to support them; those files include nothing but
// this header, crypto/block_lanes.h and the intrinsics.
#ifndef ZORVANE_CRYPTO_SHA1_BACKENDS_H
#define ZORVANE_CRYPTO_SHA1_BACKENDS_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define ZORVANE_SHA1_X86 1
#endif

namespace sha1_backend {

inline constexpr uint32_t kInit[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// The constant of rounds 20i..20i+19.
inline constexpr uint32_t kK[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// Compresses `blocks` consecutive 64-byte blocks at data into the five state words.
using TransformFn = void (*)(uint32_t* state, const unsigned char* data, size_t blocks);

void TransformPortable(uint32_t* state, const unsigned char* data, size_t blocks);

#ifdef ZORVANE_SHA1_X86
void TransformSsse3(uint32_t* state, const unsigned char* data, size_t blocks);
void TransformAvx2(uint32_t* state, const unsigned char* data, size_t blocks);
void TransformShaNi(uint32_t* state, const unsigned char* data, size_t blocks);
#endif

} // namespace sha1_backend

#endif // ZORVANE_CRYPTO_SHA1_BACKENDS_H
