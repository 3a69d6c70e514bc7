/*
 * Chains eleven hashes through the rows of one local array: each Stage call builds a fresh
 * context, hashes its input in one Update and writes a 64-byte row that the next call reads. The
 * order of the calls is part of the result, so swapping two changes every hash.
 */
#include "crypto/x11/x11.h"

#include "crypto/x11/blake.h"
#include "crypto/x11/bmw.h"
#include "crypto/x11/cubehash.h"
#include "crypto/x11/echo.h"
#include "crypto/x11/groestl.h"
#include "crypto/x11/jh.h"
#include "crypto/x11/keccak.h"
#include "crypto/x11/luffa.h"
#include "crypto/x11/shavite.h"
#include "crypto/x11/simd.h"
#include "crypto/x11/skein.h"

#include <cstring>

namespace {
// Stands in for the data pointer of an empty range; never read (its length is always 0).
const unsigned char kEmptyInput[1] = {0};

// One stage: Init, one Update, Close into out.
template <typename Ctx>
inline void Stage(void (*init)(Ctx*), void (*update)(Ctx*, const void*, size_t), void (*close)(Ctx*, void*),
                  const void* in, size_t len, void* out)
{
    // Ctx is deduced from all three function pointers, so mixing members with different context
    // types does not compile.
    Ctx ctx;
    init(&ctx);
    update(&ctx, in, len);
    close(&ctx, out);
}
} // namespace

uint256 HashX11(const unsigned char* pbegin, const unsigned char* pend)
{
    unsigned char digest[11][64];
    std::memset(digest, 0, sizeof(digest));

    const size_t len = static_cast<size_t>(pend - pbegin);
    // Only this stage takes input of variable length; an empty range is hashed as a zero-length
    // message.
    Stage(Blake512Init, Blake512Update, Blake512Close, pbegin == pend ? kEmptyInput : pbegin, len, digest[0]);
    Stage(Bmw512Init, Bmw512Update, Bmw512Close, digest[0], 64, digest[1]);
    Stage(Groestl512Init, Groestl512Update, Groestl512Close, digest[1], 64, digest[2]);
    Stage(Skein512Init, Skein512Update, Skein512Close, digest[2], 64, digest[3]);
    Stage(Jh512Init, Jh512Update, Jh512Close, digest[3], 64, digest[4]);
    Stage(Keccak512Init, Keccak512Update, Keccak512Close, digest[4], 64, digest[5]);
    Stage(Luffa512Init, Luffa512Update, Luffa512Close, digest[5], 64, digest[6]);
    Stage(CubeHash512Init, CubeHash512Update, CubeHash512Close, digest[6], 64, digest[7]);
    Stage(Shavite512Init, Shavite512Update, Shavite512Close, digest[7], 64, digest[8]);
    Stage(Simd512Init, Simd512Update, Simd512Close, digest[8], 64, digest[9]);
    Stage(Echo512Init, Echo512Update, Echo512Close, digest[9], 64, digest[10]);

    uint256 result;
    // Bytes 32 to 63 of the last digest are dropped.
    std::memcpy(result.begin(), digest[10], 32);
    return result;
}
