// The scrypt ROMix with AVX-512VL's rotate, one instruction where SSE2 takes three, on the
// critical path of every quarter round. Built with -mavx512f -mavx512vl (crypto/flags.cmake);
// called only when the processor and the operating system support them.
#include "crypto/scrypt_backends.h"

#ifdef ZORVANE_SCRYPT_X86
#ifndef __AVX512VL__
#error "scrypt_avx512.cpp must be built with -mavx512f -mavx512vl (crypto/flags.cmake)"
#endif

#include "crypto/scrypt_simd.h"

namespace scrypt_backend {

void RomixAvx512(uint32_t* x, uint32_t* v) { Romix(x, v); }

} // namespace scrypt_backend

#endif // ZORVANE_SCRYPT_X86
