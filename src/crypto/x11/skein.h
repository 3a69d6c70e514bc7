// Skein (version 1.3, plain hashing: no key, personalisation or tree) on the 512-bit state:
// Skein-512-224, -256, -384 and -512. X11 uses Skein-512-512.
//
// Contract shared by all members: Init, any number of Updates (a length of 0 is allowed),
// then one Close or AddBitsAndClose, which writes exactly width/8 bytes to dst and leaves
// the context as Init does. AddBitsAndClose appends the n (0..7) most significant bits of
// the low byte of ub to the message first; n = 0 is the same as Close. Nothing can fail.
// The caller keeps to the operations of the member it initialised the context with.
#ifndef ZORVANE_CRYPTO_X11_SKEIN_H
#define ZORVANE_CRYPTO_X11_SKEIN_H

#include <cstddef>
#include <cstdint>

struct SkeinContext {
    unsigned char buf[64];  // pending message bytes (a full block stays until more arrive)
    size_t ptr;             // bytes pending: 0 only before the first byte, else 1 .. 64
    uint64_t h[8];          // chaining value
    uint64_t bcount;        // message blocks already compressed
};

void Skein224Init(SkeinContext* ctx);
void Skein224Update(SkeinContext* ctx, const void* data, size_t len);
void Skein224Close(SkeinContext* ctx, void* dst);
void Skein224AddBitsAndClose(SkeinContext* ctx, unsigned ub, unsigned n, void* dst);

void Skein256Init(SkeinContext* ctx);
void Skein256Update(SkeinContext* ctx, const void* data, size_t len);
void Skein256Close(SkeinContext* ctx, void* dst);
void Skein256AddBitsAndClose(SkeinContext* ctx, unsigned ub, unsigned n, void* dst);

void Skein384Init(SkeinContext* ctx);
void Skein384Update(SkeinContext* ctx, const void* data, size_t len);
void Skein384Close(SkeinContext* ctx, void* dst);
void Skein384AddBitsAndClose(SkeinContext* ctx, unsigned ub, unsigned n, void* dst);

void Skein512Init(SkeinContext* ctx);
void Skein512Update(SkeinContext* ctx, const void* data, size_t len);
void Skein512Close(SkeinContext* ctx, void* dst);
void Skein512AddBitsAndClose(SkeinContext* ctx, unsigned ub, unsigned n, void* dst);

// The absorb step shared by every member's Update.
void SkeinAbsorb(SkeinContext* ctx, const void* data, size_t len);

// The closing step shared by every member: message padding, the final message block and
// the output block; writes out_len (at most 64) bytes to dst. It does not re-initialise.
void SkeinFinal(SkeinContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_len);

// One UBI step: h := Threefish-512 of the 64-byte block under key h and tweak (t0, t1),
// XOR the block. t1 carries the position's high bits and the flags (type, First, Final,
// BitPad) in bits 55..63. Exposed for deriving the members' initial chaining values.
void SkeinUbiBlock(uint64_t h[8], const unsigned char block[64], uint64_t t0, uint64_t t1);

#endif // ZORVANE_CRYPTO_X11_SKEIN_H
