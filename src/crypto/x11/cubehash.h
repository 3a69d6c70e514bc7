// CubeHash16/32 with 160 initial and 160 final rounds, for digests of 224, 256, 384 and
// 512 bits. One context record serves every width; the width is fixed by the operations
// used on it (the member that initialised a context must also close it).
//
// Contract shared by every member: Init once, Update any number of times (len may be 0),
// then Close or AddBitsAndClose once. Closing writes exactly the digest (28, 32, 48 or 64
// bytes) to dst and leaves the context as Init does, ready for the next message.
// AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message first; the other bits of ub are ignored. Nothing fails, nothing allocates;
// the caller supplies readable data, a dst of the digest size and n <= 7.
#ifndef ZORVANE_CRYPTO_X11_CUBEHASH_H
#define ZORVANE_CRYPTO_X11_CUBEHASH_H

#include <cstddef>
#include <cstdint>

struct CubeHashContext {
    unsigned char buf[32]; // partial block not yet absorbed
    size_t ptr;            // bytes held in buf, 0 to 31 between calls
    uint32_t x[32];        // the state words x0..x31
};

void CubeHash224Init(CubeHashContext* ctx);
void CubeHash224Update(CubeHashContext* ctx, const void* data, size_t len);
void CubeHash224Close(CubeHashContext* ctx, void* dst);
void CubeHash224AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst);

void CubeHash256Init(CubeHashContext* ctx);
void CubeHash256Update(CubeHashContext* ctx, const void* data, size_t len);
void CubeHash256Close(CubeHashContext* ctx, void* dst);
void CubeHash256AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst);

void CubeHash384Init(CubeHashContext* ctx);
void CubeHash384Update(CubeHashContext* ctx, const void* data, size_t len);
void CubeHash384Close(CubeHashContext* ctx, void* dst);
void CubeHash384AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst);

void CubeHash512Init(CubeHashContext* ctx);
void CubeHash512Update(CubeHashContext* ctx, const void* data, size_t len);
void CubeHash512Close(CubeHashContext* ctx, void* dst);
void CubeHash512AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst);

// Every member runs on the fastest form of the rounds the processor offers (AVX2 where it is
// present), picked once on first use; the portable form is the reference and the fallback.
// For the tests that hold the two to the same digests: HasAccelerated() tells whether there
// is a faster form here, and SetPortableOnly(true) routes all members through the portable
// form until SetPortableOnly(false). Switching while another thread hashes is not supported.
namespace cubehash_detail {
bool HasAccelerated();
void SetPortableOnly(bool portable_only);
} // namespace cubehash_detail

#endif // ZORVANE_CRYPTO_X11_CUBEHASH_H
