// JH (the 42-round version of the final SHA-3 round) for digests of 224, 256, 384 and 512
// bits. All members share one context record; the member whose Init started a message
// must also close it, since the record does not store its width.
//
// Contract shared by every member: Init once, Update any number of times (len may be 0),
// then Close or AddBitsAndClose once. Closing writes exactly the digest (28, 32, 48 or 64
// bytes) to dst and leaves the context as Init does, ready for the next message.
// AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message first; the other bits of ub are ignored. Nothing fails, nothing allocates;
// the caller supplies readable data, a dst of the digest size and n <= 7.
#ifndef ZORVANE_CRYPTO_X11_JH_H
#define ZORVANE_CRYPTO_X11_JH_H

#include <cstddef>
#include <cstdint>

// The 1024-bit state as eight 128-bit words x0..x7: H[2i] is the high half of xi (its
// bytes 16i..16i+7) and H[2i+1] the low half, each word holding its bytes little-endian,
// so storing H as little-endian words gives the state's byte string.
struct JhContext {
    unsigned char buf[64];  // partial block not yet compressed
    size_t ptr;             // bytes held in buf, 0 to 63 between calls
    uint64_t H[16];         // chaining value
    uint64_t block_count;   // 64-byte blocks compressed since Init, padding included
};

// Round constants of E8 in the bit-slice placement, per round: even part high and low
// half, odd part high and low half, byte-reversed like the words of H.
extern const uint64_t kJhRoundConstants[42][4];

void Jh224Init(JhContext* ctx);
void Jh224Update(JhContext* ctx, const void* data, size_t len);
void Jh224Close(JhContext* ctx, void* dst);
void Jh224AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst);

void Jh256Init(JhContext* ctx);
void Jh256Update(JhContext* ctx, const void* data, size_t len);
void Jh256Close(JhContext* ctx, void* dst);
void Jh256AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst);

void Jh384Init(JhContext* ctx);
void Jh384Update(JhContext* ctx, const void* data, size_t len);
void Jh384Close(JhContext* ctx, void* dst);
void Jh384AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst);

void Jh512Init(JhContext* ctx);
void Jh512Update(JhContext* ctx, const void* data, size_t len);
void Jh512Close(JhContext* ctx, void* dst);
void Jh512AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst);

// Every member runs on the fastest form of the compression the processor offers (the
// 128-bit vector form in AVX encoding where AVX2 is present, else in SSE2 encoding, which
// every x86-64 processor has); the portable form is the reference and the fallback. For the
// tests that hold them to the same digests: HasAccelerated() tells whether there is a
// faster form here, and SetPortableOnly(true) routes all members through the portable form
// until SetPortableOnly(false). HasNarrow() tells whether the SSE2 encoding stands below the
// fastest form, and SetNarrowOnly(true) runs it instead until SetNarrowOnly(false)
// (SetPortableOnly takes precedence). Switching while another thread hashes is not supported.
namespace jh_detail {
bool HasAccelerated();
void SetPortableOnly(bool portable_only);
bool HasNarrow();
void SetNarrowOnly(bool narrow_only);
} // namespace jh_detail

#endif // ZORVANE_CRYPTO_X11_JH_H
