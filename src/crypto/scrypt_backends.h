// The vector ROMix cores of the scrypt proof of work (N = 1024, r = 1) behind ScryptCore. Internal
// to src/crypto. Each lives in a file built with its processor-specific flags (crypto/flags.cmake)
// and may only be called once the processor is known to support them. x: the block as 32 host-order
// words, mixed in place; v: the 131072-byte scratchpad, 16-byte aligned, in a layout only these
// cores read.
#ifndef ZORVANE_CRYPTO_SCRYPT_BACKENDS_H
#define ZORVANE_CRYPTO_SCRYPT_BACKENDS_H

#include <cstdint>

#if defined(__x86_64__)
#define ZORVANE_SCRYPT_X86 1
#endif

#ifdef ZORVANE_SCRYPT_X86
namespace scrypt_backend {

void RomixSse2(uint32_t* x, uint32_t* v);
void RomixAvx2(uint32_t* x, uint32_t* v);
// With AVX-512VL's rotate instruction.
void RomixAvx512(uint32_t* x, uint32_t* v);

} // namespace scrypt_backend
#endif

#endif // ZORVANE_CRYPTO_SCRYPT_BACKENDS_H
