// Luffa (version 2, with the tweak that rotates the inputs of Q1..Q4) for digests of 224,
// 256, 384 and 512 bits. Luffa-224 and Luffa-256 keep three chaining values and share
// Luffa224Context; Luffa-384 keeps four, Luffa-512 five.
//
// Contract shared by every member: Init once, Update any number of times (len may be 0),
// then Close or AddBitsAndClose once. Closing writes exactly the digest (28, 32, 48 or 64
// bytes) to dst and leaves the context as Init does, ready for the next message.
// AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message first; the other bits of ub are ignored. Nothing fails, nothing allocates;
// the caller supplies readable data, a dst of the digest size and n <= 7.
#ifndef ZORVANE_CRYPTO_X11_LUFFA_H
#define ZORVANE_CRYPTO_X11_LUFFA_H

#include <cstddef>
#include <cstdint>

// V holds the chaining values V0, V1, ... eight words each, one after the other.
struct Luffa224Context {
    unsigned char buf[32]; // partial block not yet absorbed
    size_t ptr;            // bytes held in buf, 0 to 31 between calls
    uint32_t V[24];
};

struct Luffa384Context {
    unsigned char buf[32];
    size_t ptr;
    uint32_t V[32];
};

struct Luffa512Context {
    unsigned char buf[32];
    size_t ptr;
    uint32_t V[40];
};

void Luffa224Init(Luffa224Context* ctx);
void Luffa224Update(Luffa224Context* ctx, const void* data, size_t len);
void Luffa224Close(Luffa224Context* ctx, void* dst);
void Luffa224AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst);

void Luffa256Init(Luffa224Context* ctx);
void Luffa256Update(Luffa224Context* ctx, const void* data, size_t len);
void Luffa256Close(Luffa224Context* ctx, void* dst);
void Luffa256AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst);

void Luffa384Init(Luffa384Context* ctx);
void Luffa384Update(Luffa384Context* ctx, const void* data, size_t len);
void Luffa384Close(Luffa384Context* ctx, void* dst);
void Luffa384AddBitsAndClose(Luffa384Context* ctx, unsigned ub, unsigned n, void* dst);

void Luffa512Init(Luffa512Context* ctx);
void Luffa512Update(Luffa512Context* ctx, const void* data, size_t len);
void Luffa512Close(Luffa512Context* ctx, void* dst);
void Luffa512AddBitsAndClose(Luffa512Context* ctx, unsigned ub, unsigned n, void* dst);

// Every member runs on the fastest form of the rounds the processor offers (AVX2 where it is
// present), picked once on first use; the portable form is the reference and the fallback.
// For the tests that hold the two to the same digests: HasAccelerated() tells whether there
// is a faster form here, and SetPortableOnly(true) routes all members through the portable
// form until SetPortableOnly(false). Switching while another thread hashes is not supported.
namespace luffa_detail {
bool HasAccelerated();
void SetPortableOnly(bool portable_only);
} // namespace luffa_detail

#endif // ZORVANE_CRYPTO_X11_LUFFA_H
