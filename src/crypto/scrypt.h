// The scrypt proof-of-work hash of a block header: scrypt (RFC 7914) with password and
// salt both the 80 header bytes, N = 1024, r = 1, p = 1, 32 output bytes. Also the
// HMAC-SHA-256 and PBKDF2 it is built on, directly over OpenSSL's SHA-256.
//
// Nothing here can fail or allocates; every call is re-entrant. A thread that hashes needs
// about 131 KB of stack for the scratchpad plus a few KB (the timing of the cores on first use
// has a scratchpad of its own, outside the stack).
#ifndef ZORVANE_CRYPTO_SCRYPT_H
#define ZORVANE_CRYPTO_SCRYPT_H

#include "serialize/uint256.h"

#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>

// Bytes a caller-provided scratchpad needs: 1024 entries of 128 bytes, plus room to
// start at a 64-byte boundary.
constexpr size_t SCRYPT_SCRATCHPAD_SIZE = 131072 + 63;

// A keyed HMAC-SHA-256 state. A plain value: copying it copies the keyed state. Message
// bytes are absorbed with SHA256_Update on `inner`.
struct ScryptHMACSHA256Context {
    SHA256_CTX inner;
    SHA256_CTX outer;
};

// Keys ctx with key[0..keylen) as RFC 2104 prescribes (keys over 64 bytes are hashed first).
void ScryptHMACSHA256Init(ScryptHMACSHA256Context* ctx, const void* key, size_t keylen);

// Writes the 32-byte MAC of the bytes absorbed so far; ctx is not reset.
void ScryptHMACSHA256Final(unsigned char out[32], ScryptHMACSHA256Context* ctx);

// PBKDF2 with HMAC-SHA-256 (RFC 8018): writes exactly dklen bytes to out (none for 0). An
// iteration count of 0 counts as 1.
void PBKDF2SHA256(const unsigned char* passwd, size_t passwdlen, const unsigned char* salt, size_t saltlen,
                  uint64_t c, unsigned char* out, size_t dklen);

// The Salsa20/8 core used by the scrypt mixing loops. All give identical results;
// ScryptCore::Auto is the fastest one this processor supports, found by timing a few hashes
// on each (a few milliseconds, on first use, once per process): which core is fastest differs
// between processors in ways their features do not tell.
enum class ScryptCore { Auto, Portable, Sse2, Avx2, Avx512 };

// Whether core can run here (Auto and Portable always can).
bool ScryptCoreSupported(ScryptCore core);

// The core that ScryptCore::Auto stands for; thread-safe (the first call measures, callers
// meanwhile wait for it).
ScryptCore ScryptAutoCore();

// Makes ScryptCore::Auto stand for core from now on (Auto: the measured core again), for tests and
// benchmarks; false, changing nothing, when core cannot run here. Any thread; a hash already
// running keeps its core.
bool ScryptSetAutoCore(ScryptCore core);

// The scrypt core over a caller's scratchpad of at least SCRYPT_SCRATCHPAD_SIZE bytes, of
// which the 131072 bytes from the first 64-byte boundary are used. input: 80 bytes;
// output: 32 bytes. A core this processor lacks is replaced by the portable one.
void ScryptHashWithScratchpad(const void* input, void* output, void* scratchpad,
                              ScryptCore core = ScryptCore::Auto);

// The scrypt hash of the 80 bytes at input into the 32 bytes at output (output byte i is
// byte i of a uint256); the scratchpad lives on this call's stack.
void ScryptPowHash(const void* input, void* output);

// The same, returned as a uint256.
inline uint256 ScryptPowHash(const void* input)
{
    uint256 result;
    ScryptPowHash(input, result.begin());
    return result;
}

#endif // ZORVANE_CRYPTO_SCRYPT_H
