// The scrypt ROMix on SSE2, part of the x86-64 baseline: built with the default flags.
#include "crypto/scrypt_backends.h"

#ifdef ZORVANE_SCRYPT_X86

#include "crypto/scrypt_simd.h"

namespace scrypt_backend {

void RomixSse2(uint32_t* x, uint32_t* v) { Romix(x, v); }

} // namespace scrypt_backend

#endif // ZORVANE_SCRYPT_X86
