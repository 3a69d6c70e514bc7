// SHA-256 with AVX2: the message schedules of two blocks at once (one per 128-bit lane) beside
// scalar rounds using the BMI rotate and and-not, and double SHA-256 of eight 64-byte inputs at
// once. Built with -mavx2 -mbmi -mbmi2 (crypto/flags.cmake); called only when the processor has them.
#include "crypto/sha256_backends.h"

#ifdef ZORVANE_SHA256_X86
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "sha256_avx2.cpp must be built with -mavx2 -mbmi -mbmi2 (crypto/flags.cmake)"
#endif

#include "crypto/sha256_simd.h"

namespace sha256_backend {

void TransformAvx2(uint32_t* state, const unsigned char* data, size_t blocks)
{
    // From two pairs on, each pair's schedule is computed during the rounds of the pair before.
    if (blocks >= 4) {
        TransformPipelined<Lanes256>(state, data, blocks / 2);
        data += 128 * (blocks / 2);
        blocks &= 1;
    }
    for (; blocks >= 2; blocks -= 2, data += 128) TransformLanes<Lanes256>(state, data);
    if (blocks != 0) TransformLanes<Lanes128>(state, data);
}

void D64Avx2x8(unsigned char* out, const unsigned char* in) { MultiWay<Ways256>::DoubleSha64(out, in); }

} // namespace sha256_backend

#endif // ZORVANE_SHA256_X86
