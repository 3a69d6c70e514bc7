// BMW (Blue Midnight Wish), the version tweaked for the second round of the SHA-3
// competition: BMW-224 and BMW-256 on 32-bit words with 64-byte blocks, BMW-384 and BMW-512
// on 64-bit words with 128-byte blocks, each with a double-pipe chaining value of 16 words
// and a final compression under the constant chaining value. BMW-512 is the second stage
// of the X11 proof-of-work chain.
//
// Every member follows the X11 calling convention: Init, any number of Updates, then one
// Close or AddBitsAndClose, which writes exactly the digest (28, 32, 48 or 64 bytes) and
// leaves the context as Init does, so the next message may follow at once. Nothing can
// fail and nothing is checked: the caller passes readable data, a dst of the digest size
// and, for AddBitsAndClose, n in 0..7 (the n top bits of the low byte of ub are appended;
// the other bits of ub are ignored). Contexts are plain values; no heap, no shared state.
#ifndef ZORVANE_CRYPTO_X11_BMW_H
#define ZORVANE_CRYPTO_X11_BMW_H

#include <cstddef>
#include <cstdint>

// State of BMW-224 and BMW-256.
struct BmwSmallContext {
    unsigned char buf[64];  // partial block not yet compressed
    size_t ptr;             // bytes held in buf; below 64 between calls
    uint32_t H[16];         // chaining value
    uint64_t bitCount;      // message bits absorbed, modulo 2^64
};

// State of BMW-384 and BMW-512.
struct BmwBigContext {
    unsigned char buf[128];
    size_t ptr;             // below 128 between calls
    uint64_t H[16];
    uint64_t bitCount;
};

void Bmw224Init(BmwSmallContext* ctx);
void Bmw224Update(BmwSmallContext* ctx, const void* data, size_t len);
void Bmw224Close(BmwSmallContext* ctx, void* dst);
void Bmw224AddBitsAndClose(BmwSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Bmw256Init(BmwSmallContext* ctx);
void Bmw256Update(BmwSmallContext* ctx, const void* data, size_t len);
void Bmw256Close(BmwSmallContext* ctx, void* dst);
void Bmw256AddBitsAndClose(BmwSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Bmw384Init(BmwBigContext* ctx);
void Bmw384Update(BmwBigContext* ctx, const void* data, size_t len);
void Bmw384Close(BmwBigContext* ctx, void* dst);
void Bmw384AddBitsAndClose(BmwBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Bmw512Init(BmwBigContext* ctx);
void Bmw512Update(BmwBigContext* ctx, const void* data, size_t len);
void Bmw512Close(BmwBigContext* ctx, void* dst);
void Bmw512AddBitsAndClose(BmwBigContext* ctx, unsigned ub, unsigned n, void* dst);

#endif // ZORVANE_CRYPTO_X11_BMW_H
