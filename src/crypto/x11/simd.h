// SIMD (version 1.1) for digests of 224, 256, 384 and 512 bits: SIMD-224 and SIMD-256 share
// SimdSmallContext (64-byte blocks, 4 lanes), SIMD-384 and SIMD-512 SimdBigContext
// (128-byte blocks, 8 lanes). Contexts are plain values and may be copied to fork a hash.
//
// Contract shared by every member: Init once, Update any number of times (len may be 0),
// then Close or AddBitsAndClose once. Closing writes exactly the digest (28, 32, 48 or 64
// bytes) to dst and leaves the context as Init does, ready for the next message.
// AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message first; the other bits of ub are ignored. Nothing fails, nothing allocates;
// the caller supplies readable data, a dst of the digest size and n <= 7.
#ifndef ZORVANE_CRYPTO_X11_SIMD_H
#define ZORVANE_CRYPTO_X11_SIMD_H

#include <cstddef>
#include <cstdint>

struct SimdSmallContext {
    unsigned char buf[64]; // partial block; also the block the compression reads
    size_t ptr;            // bytes held in buf, 0 to 63 between calls
    uint32_t state[16];    // chaining value: A0..3, B0..3, C0..3, D0..3
    uint32_t blockCount[2]; // full blocks compressed by Update, low word first
};

struct SimdBigContext {
    unsigned char buf[128];
    size_t ptr;             // 0 to 127 between calls
    uint32_t state[32];     // A0..7, B0..7, C0..7, D0..7
    uint32_t blockCount[2];
};

void Simd224Init(SimdSmallContext* ctx);
void Simd224Update(SimdSmallContext* ctx, const void* data, size_t len);
void Simd224Close(SimdSmallContext* ctx, void* dst);
void Simd224AddBitsAndClose(SimdSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Simd256Init(SimdSmallContext* ctx);
void Simd256Update(SimdSmallContext* ctx, const void* data, size_t len);
void Simd256Close(SimdSmallContext* ctx, void* dst);
void Simd256AddBitsAndClose(SimdSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Simd384Init(SimdBigContext* ctx);
void Simd384Update(SimdBigContext* ctx, const void* data, size_t len);
void Simd384Close(SimdBigContext* ctx, void* dst);
void Simd384AddBitsAndClose(SimdBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Simd512Init(SimdBigContext* ctx);
void Simd512Update(SimdBigContext* ctx, const void* data, size_t len);
void Simd512Close(SimdBigContext* ctx, void* dst);
void Simd512AddBitsAndClose(SimdBigContext* ctx, unsigned ub, unsigned n, void* dst);

// The number-theoretic transforms of the message expansion, exposed for the tests that
// hold them against the defining sums. Results are congruent modulo 257 to the exact
// values but not reduced.
// SimdNtt64: y[i] = sum over k < 32 of x[4k] * 46^(i*k), i = 0..63 (x must have 125 bytes).
void SimdNtt64(const unsigned char* x, int32_t* y);
// y[i] = sum over j < B of block[j] * w^(i*j) for i < 2B: B = 64, w = 139 (small family)
// and B = 128, w = 41 (big family).
void SimdSmallTransform(const unsigned char* block, int32_t* y);
void SimdBigTransform(const unsigned char* block, int32_t* y);

// SIMD-384 and SIMD-512 run on the fastest form of the compression the processor offers
// (AVX2 where it is present), picked once on first use; the portable form is the reference
// and the fallback, and the only form of SIMD-224 and SIMD-256. For the tests that hold the
// two to the same digests: HasAccelerated() tells whether there is a faster form here, and
// SetPortableOnly(true) routes all members through the portable form until
// SetPortableOnly(false). Switching while another thread hashes is not supported.
namespace simd_detail {
bool HasAccelerated();
void SetPortableOnly(bool portable_only);
} // namespace simd_detail

#endif // ZORVANE_CRYPTO_X11_SIMD_H
