// SHA-512 as with AVX2, the schedule's rotations in single AVX-512VL instructions on the same
// 256-bit registers, and the sixteen further registers keeping the schedule out of memory. Built
// with -mavx512f -mavx512vl (crypto/flags.cmake); called only when the processor and the operating
// system support them.
#include "crypto/sha512_backends.h"

#ifdef ZORVANE_SHA512_X86
#if !defined(__AVX512VL__) || !defined(__BMI2__)
#error "sha512_avx512.cpp must be built with -mavx512f -mavx512vl -mbmi -mbmi2 (crypto/flags.cmake)"
#endif

#include "crypto/sha512_simd.h"

namespace sha512_backend {

void TransformAvx512(uint64_t* state, const unsigned char* data, size_t blocks)
{
    TransformBlocks(state, data, blocks);
}

} // namespace sha512_backend

#endif // ZORVANE_SHA512_X86
