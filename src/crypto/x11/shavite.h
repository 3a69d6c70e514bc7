// SHAvite-3 (the version tweaked for the second round of the SHA-3 competition) with 224-,
// 256-, 384- and 512-bit digests and an all-zero salt. SHAvite-3-512 is the ninth stage of the
// X11 chain.
//
// Contract of every member: Init once, Update any number of times (len may be 0, data needs no
// alignment), then Close or AddBitsAndClose once. A close writes exactly the digest (28, 32, 48
// or 64 bytes) to dst and leaves the context as Init does, so the next message may follow at
// once. AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message; n above 7 is outside the contract. Nothing can fail; nothing is allocated.
// Contexts are plain values and may be copied to fork a computation.
#ifndef ZORVANE_CRYPTO_X11_SHAVITE_H
#define ZORVANE_CRYPTO_X11_SHAVITE_H

#include <cstddef>
#include <cstdint>

// SHAvite-3-224 and -256: compression C256 over 64-byte blocks.
struct ShaviteSmallContext {
    unsigned char buf[64];  // partial block; fewer than 64 bytes between calls
    size_t ptr;             // bytes held in buf
    uint32_t h[8];          // chaining value
    uint32_t count[2];      // message bits compressed so far, least significant word first
};

// SHAvite-3-384 and -512: compression C512 over 128-byte blocks.
struct ShaviteBigContext {
    unsigned char buf[128];
    size_t ptr;
    uint32_t h[16];
    uint32_t count[4];
};

void Shavite224Init(ShaviteSmallContext* ctx);
void Shavite224Update(ShaviteSmallContext* ctx, const void* data, size_t len);
void Shavite224Close(ShaviteSmallContext* ctx, void* dst);
void Shavite224AddBitsAndClose(ShaviteSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Shavite256Init(ShaviteSmallContext* ctx);
void Shavite256Update(ShaviteSmallContext* ctx, const void* data, size_t len);
void Shavite256Close(ShaviteSmallContext* ctx, void* dst);
void Shavite256AddBitsAndClose(ShaviteSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Shavite384Init(ShaviteBigContext* ctx);
void Shavite384Update(ShaviteBigContext* ctx, const void* data, size_t len);
void Shavite384Close(ShaviteBigContext* ctx, void* dst);
void Shavite384AddBitsAndClose(ShaviteBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Shavite512Init(ShaviteBigContext* ctx);
void Shavite512Update(ShaviteBigContext* ctx, const void* data, size_t len);
void Shavite512Close(ShaviteBigContext* ctx, void* dst);
void Shavite512AddBitsAndClose(ShaviteBigContext* ctx, unsigned ub, unsigned n, void* dst);

// The compression functions on their own, in their portable table form and in the accelerated
// form the processor offers (AES-NI); the hash uses the accelerated form where there is one. For
// the tests that hold the two to the same output: h := C256/C512(h, block) under the counter.
// The Accelerated calls return false, doing nothing, when there is no accelerated form.
namespace shavite_detail {
void CompressSmallPortable(uint32_t h[8], const uint32_t count[2], const unsigned char* block);  // 64-byte block
void CompressBigPortable(uint32_t h[16], const uint32_t count[4], const unsigned char* block);   // 128-byte block
bool CompressSmallAccelerated(uint32_t h[8], const uint32_t count[2], const unsigned char* block);
bool CompressBigAccelerated(uint32_t h[16], const uint32_t count[4], const unsigned char* block);
} // namespace shavite_detail

#endif // ZORVANE_CRYPTO_X11_SHAVITE_H
