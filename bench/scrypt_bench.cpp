// Scrypt proof-of-work hashes per second, on each Salsa20/8 core, beside OpenSSL's
// EVP_PBE_scrypt with the same parameters (password = salt = 80 bytes, N 1024, r 1, p 1).
#include "crypto/scrypt.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <vector>

namespace {

void FillHeader(unsigned char header[80])
{
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(i * 31 + 7);
}

void ScryptCoreBench(benchmark::State& state, ScryptCore core)
{
    if (!ScryptCoreSupported(core)) {
        state.SkipWithError("core not supported on this processor");
        return;
    }
    unsigned char header[80];
    FillHeader(header);
    std::vector<unsigned char> scratchpad(SCRYPT_SCRATCHPAD_SIZE);
    unsigned char out[32];
    for (auto _ : state) {
        ScryptHashWithScratchpad(header, out, scratchpad.data(), core);
        header[0] = out[0];  // chain the inputs so no call can be skipped
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ScryptPowHash(benchmark::State& state)
{
    unsigned char header[80];
    FillHeader(header);
    for (auto _ : state) {
        const uint256 h = ScryptPowHash(header);
        header[0] = h.begin()[0];
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ScryptOpenSSL(benchmark::State& state)
{
    unsigned char header[80];
    FillHeader(header);
    unsigned char out[32];
    for (auto _ : state) {
        if (EVP_PBE_scrypt(reinterpret_cast<const char*>(header), 80, header, 80, 1024, 1, 1, 0, out, 32) != 1) {
            state.SkipWithError("EVP_PBE_scrypt failed");
            return;
        }
        header[0] = out[0];
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ScryptPowHash);
BENCHMARK_CAPTURE(ScryptCoreBench, portable, ScryptCore::Portable);
BENCHMARK_CAPTURE(ScryptCoreBench, sse2, ScryptCore::Sse2);
BENCHMARK_CAPTURE(ScryptCoreBench, avx2, ScryptCore::Avx2);
BENCHMARK(BM_ScryptOpenSSL);
