// Keccak (the final-round SHA-3 candidate, pad10*1 padding with first padding byte 0x01;
// not FIPS 202 SHA-3) in its four widths 224, 256, 384 and 512. X11 uses Keccak-512.
//
// Contract shared by all members: Init, any number of Updates (a length of 0 is allowed),
// then one Close or AddBitsAndClose, which writes exactly width/8 bytes to dst and leaves
// the context as Init does. AddBitsAndClose appends the n (0..7) most significant bits of
// the low byte of ub to the message first; n = 0 is the same as Close. Nothing can fail.
// The caller keeps to the operations of the member it initialised the context with.
#ifndef ZORVANE_CRYPTO_X11_KECCAK_H
#define ZORVANE_CRYPTO_X11_KECCAK_H

#include <cstddef>
#include <cstdint>

// One record for every member. Lanes 1, 2, 8, 12, 17 and 20 are stored complemented
// between operations (lane complementing), which saves most NOTs in the permutation.
struct KeccakContext {
    unsigned char buf[144];  // pending message bytes; a member uses its first rate bytes
    size_t ptr;              // bytes pending in buf, 0 .. rate - 1 between operations
    size_t lim;              // the member's rate in bytes (144, 136, 104 or 72)
    uint64_t u[25];          // lane (x, y) at index x + 5y
};

void Keccak224Init(KeccakContext* ctx);
void Keccak224Update(KeccakContext* ctx, const void* data, size_t len);
void Keccak224Close(KeccakContext* ctx, void* dst);
void Keccak224AddBitsAndClose(KeccakContext* ctx, unsigned ub, unsigned n, void* dst);

void Keccak256Init(KeccakContext* ctx);
void Keccak256Update(KeccakContext* ctx, const void* data, size_t len);
void Keccak256Close(KeccakContext* ctx, void* dst);
void Keccak256AddBitsAndClose(KeccakContext* ctx, unsigned ub, unsigned n, void* dst);

void Keccak384Init(KeccakContext* ctx);
void Keccak384Update(KeccakContext* ctx, const void* data, size_t len);
void Keccak384Close(KeccakContext* ctx, void* dst);
void Keccak384AddBitsAndClose(KeccakContext* ctx, unsigned ub, unsigned n, void* dst);

void Keccak512Init(KeccakContext* ctx);
void Keccak512Update(KeccakContext* ctx, const void* data, size_t len);
void Keccak512Close(KeccakContext* ctx, void* dst);
void Keccak512AddBitsAndClose(KeccakContext* ctx, unsigned ub, unsigned n, void* dst);

// The absorb step shared by every member's Update; rate is the member's block size in bytes.
void KeccakAbsorb(KeccakContext* ctx, const void* data, size_t len, size_t rate);

// The closing step: appends the n top bits of ub and the Keccak padding, writes out_len
// bytes of the digest to dst and re-initialises the context for the member of this rate.
void KeccakFinal(KeccakContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_len, size_t rate);

// The closing step with an explicit first padding byte: the message's trailing bits (if
// any) in the low bits, followed directly by the padding's first one bit. Keccak uses
// ((ub | 0x100) >> (8 - n)), 0x01 for a byte-aligned message; the FIPS 202 SHA-3 functions
// use 0x06 (their domain bits 0 1, then the padding bit). The padding's last bit, 0x80 of a
// block's last byte, joins pad in its byte, or ends a further block when pad takes the
// block's last bit. pad 0 appends only that last bit.
void KeccakFinalWithPad(KeccakContext* ctx, unsigned pad, void* dst, size_t out_len, size_t rate);

#endif // ZORVANE_CRYPTO_X11_KECCAK_H
