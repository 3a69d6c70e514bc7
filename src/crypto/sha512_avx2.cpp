// SHA-512 with AVX2: the message schedules of two blocks at once beside scalar rounds using the BMI
// rotate and and-not. Built with -mavx2 -mbmi -mbmi2 (crypto/flags.cmake); called only when the
// processor has them.
#include "crypto/sha512_backends.h"

#ifdef ZORVANE_SHA512_X86
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "sha512_avx2.cpp must be built with -mavx2 -mbmi -mbmi2 (crypto/flags.cmake)"
#endif

#include "crypto/sha512_simd.h"

namespace sha512_backend {

void TransformAvx2(uint64_t* state, const unsigned char* data, size_t blocks) { TransformBlocks(state, data, blocks); }

} // namespace sha512_backend

#endif // ZORVANE_SHA512_X86
