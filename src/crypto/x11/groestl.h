// Groestl (the version tweaked for the final round of the SHA-3 competition) with 224-, 256-,
// 384- and 512-bit digests. Groestl-512 is the third stage of the X11 chain.
//
// Contract of every member: Init once, Update any number of times (len may be 0, data needs no
// alignment), then Close or AddBitsAndClose once. A close writes exactly the digest (28, 32, 48
// or 64 bytes) to dst and leaves the context as Init does, so the next message may follow at
// once. AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message; n above 7 is outside the contract. Nothing can fail; nothing is allocated.
#ifndef ZORVANE_CRYPTO_X11_GROESTL_H
#define ZORVANE_CRYPTO_X11_GROESTL_H

#include <cstddef>
#include <cstdint>

// Groestl-224 and Groestl-256: the 512-bit permutations, 64-byte blocks.
struct GroestlSmallContext {
    unsigned char buf[64];  // partial block; fewer than 64 bytes between calls
    uint64_t ptr;           // bytes held in buf
    uint64_t state[8];      // chaining value, one word per column, row i in bits 8i..8i+7
    uint64_t blockCount;    // blocks compressed so far, modulo 2^64
};

// Groestl-384 and Groestl-512: the 1024-bit permutations, 128-byte blocks.
struct GroestlBigContext {
    unsigned char buf[128];
    uint64_t ptr;
    uint64_t state[16];
    uint64_t blockCount;
};

void Groestl224Init(GroestlSmallContext* ctx);
void Groestl224Update(GroestlSmallContext* ctx, const void* data, size_t len);
void Groestl224Close(GroestlSmallContext* ctx, void* dst);
void Groestl224AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Groestl256Init(GroestlSmallContext* ctx);
void Groestl256Update(GroestlSmallContext* ctx, const void* data, size_t len);
void Groestl256Close(GroestlSmallContext* ctx, void* dst);
void Groestl256AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Groestl384Init(GroestlBigContext* ctx);
void Groestl384Update(GroestlBigContext* ctx, const void* data, size_t len);
void Groestl384Close(GroestlBigContext* ctx, void* dst);
void Groestl384AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Groestl512Init(GroestlBigContext* ctx);
void Groestl512Update(GroestlBigContext* ctx, const void* data, size_t len);
void Groestl512Close(GroestlBigContext* ctx, void* dst);
void Groestl512AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst);

// The round tables T0..T7 shared by P and Q of both sizes: byte i of T0[x] is c_i·S(x), with S
// the AES S-box and (c_0..c_7) = (02, 07, 05, 03, 05, 04, 03, 02) the first column of the
// MixBytes matrix; Tk[x] is T0[x] rotated left by 8k bits. Exposed for the table self-check.
struct GroestlTables {
    uint64_t t[8][256];
};
extern const GroestlTables kGroestlTables;

// Groestl-384 and Groestl-512 run on the fastest form of the permutations the processor
// offers (AES-NI with AVX2, else AES-NI with SSSE3), picked once on first use; the portable table
// form is the reference and the fallback, and the only form of Groestl-224 and Groestl-256.
// For the tests that hold the two to the same digests: HasAccelerated() tells whether there
// is a faster form here, and SetPortableOnly(true) routes all members through the portable
// form until SetPortableOnly(false). HasNarrow() tells whether the fastest form is the AVX2
// one, below which the 128-bit AES-NI form remains as the fallback; SetNarrowOnly(true) runs
// that fallback instead until SetNarrowOnly(false) (SetPortableOnly takes precedence).
// Switching while another thread hashes is not supported.
namespace groestl_detail {
bool HasAccelerated();
void SetPortableOnly(bool portable_only);
bool HasNarrow();
void SetNarrowOnly(bool narrow_only);
} // namespace groestl_detail

#endif // ZORVANE_CRYPTO_X11_GROESTL_H
