// SHA-256 with SSE4.1: the message schedule four words at a time beside scalar rounds, and double
// SHA-256 of four 64-byte inputs at once. Built with -msse4.1 (crypto/flags.cmake); called only
// when the processor has SSSE3 and SSE4.1.
#include "crypto/sha256_backends.h"

#ifdef ZORVANE_SHA256_X86
#if !defined(__SSE4_1__)
#error "sha256_sse41.cpp must be built with -msse4.1 (crypto/flags.cmake)"
#endif

#include "crypto/sha256_simd.h"

namespace sha256_backend {

void TransformSse41(uint32_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) TransformLanes<Lanes128>(state, data);
}

void D64Sse41x4(unsigned char* out, const unsigned char* in) { MultiWay<Ways128>::DoubleSha64(out, in); }

} // namespace sha256_backend

#endif // ZORVANE_SHA256_X86
