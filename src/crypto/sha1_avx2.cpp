// SHA-1 with AVX2: the message schedules of two blocks at once (one per 128-bit lane) beside scalar
// rounds that rotate with the BMI2 instruction. Built with -mavx2 -mbmi2 (crypto/flags.cmake);
// called only when the processor has them.
#include "crypto/sha1_backends.h"

#ifdef ZORVANE_SHA1_X86
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "sha1_avx2.cpp must be built with -mavx2 -mbmi2 (crypto/flags.cmake)"
#endif

#include "crypto/sha1_simd.h"

namespace sha1_backend {

void TransformAvx2(uint32_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks >= 2; blocks -= 2, data += 128) TransformLanes<crypto_lanes::Lanes256>(state, data);
    if (blocks != 0) TransformLanes<crypto_lanes::Lanes128>(state, data);
}

} // namespace sha1_backend

#endif // ZORVANE_SHA1_X86
