// SHA-1 with SSSE3: the message schedule four words at a time beside scalar rounds. Built with
// -mssse3 (crypto/flags.cmake); called only when the processor has SSSE3.
#include "crypto/sha1_backends.h"

#ifdef ZORVANE_SHA1_X86
#if !defined(__SSSE3__)
#error "sha1_ssse3.cpp must be built with -mssse3 (crypto/flags.cmake)"
#endif

#include "crypto/sha1_simd.h"

namespace sha1_backend {

void TransformSsse3(uint32_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) TransformLanes<crypto_lanes::Lanes128>(state, data);
}

} // namespace sha1_backend

#endif // ZORVANE_SHA1_X86
