// X11: hashes per second of an 80-byte header, and each stage alone on a 64-byte input (the
// size every stage but the first sees inside the chain), so the time share of each shows.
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
#include "crypto/x11/x11.h"

#include <benchmark/benchmark.h>

namespace {

void X11Header(benchmark::State& state)
{
    unsigned char header[80];
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(i * 13 + 1);
    for (auto _ : state) {
        const uint256 hash = HashX11(header, header + 80);
        header[76] ^= hash.begin()[0];  // vary the nonce so no call can be folded away
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(X11Header);

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const void*, size_t), void (*Close)(Ctx*, void*)>
void Stage64(benchmark::State& state)
{
    unsigned char buffer[64];
    for (int i = 0; i < 64; ++i) buffer[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        Ctx ctx;
        Init(&ctx);
        Update(&ctx, buffer, 64);
        Close(&ctx, buffer);  // the digest is the next input, as in the chain
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64);
}

BENCHMARK(Stage64<BlakeBigContext, Blake512Init, Blake512Update, Blake512Close>)->Name("X11Stage/01_Blake512");
BENCHMARK(Stage64<BmwBigContext, Bmw512Init, Bmw512Update, Bmw512Close>)->Name("X11Stage/02_Bmw512");
BENCHMARK(Stage64<GroestlBigContext, Groestl512Init, Groestl512Update, Groestl512Close>)->Name("X11Stage/03_Groestl512");
BENCHMARK(Stage64<SkeinContext, Skein512Init, Skein512Update, Skein512Close>)->Name("X11Stage/04_Skein512");
BENCHMARK(Stage64<JhContext, Jh512Init, Jh512Update, Jh512Close>)->Name("X11Stage/05_Jh512");
BENCHMARK(Stage64<KeccakContext, Keccak512Init, Keccak512Update, Keccak512Close>)->Name("X11Stage/06_Keccak512");
BENCHMARK(Stage64<Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Close>)->Name("X11Stage/07_Luffa512");
BENCHMARK(Stage64<CubeHashContext, CubeHash512Init, CubeHash512Update, CubeHash512Close>)
    ->Name("X11Stage/08_CubeHash512");
BENCHMARK(Stage64<ShaviteBigContext, Shavite512Init, Shavite512Update, Shavite512Close>)
    ->Name("X11Stage/09_Shavite512");
BENCHMARK(Stage64<SimdBigContext, Simd512Init, Simd512Update, Simd512Close>)->Name("X11Stage/10_Simd512");
BENCHMARK(Stage64<EchoBigContext, Echo512Init, Echo512Update, Echo512Close>)->Name("X11Stage/11_Echo512");

} // namespace
