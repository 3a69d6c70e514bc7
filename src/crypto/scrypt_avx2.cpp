// The scrypt ROMix with the VEX encoding's three-operand forms. Built with -mavx2
// (crypto/flags.cmake); called only when the processor and the operating system support it.
#include "crypto/scrypt_backends.h"

#ifdef ZORVANE_SCRYPT_X86
#ifndef __AVX2__
#error "scrypt_avx2.cpp must be built with -mavx -mavx2 (crypto/flags.cmake)"
#endif

#include "crypto/scrypt_simd.h"

namespace scrypt_backend {

void RomixAvx2(uint32_t* x, uint32_t* v) { Romix(x, v); }

} // namespace scrypt_backend

#endif // ZORVANE_SCRYPT_X86
