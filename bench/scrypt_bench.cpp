// Scrypt proof-of-work hashes per second, on each Salsa20/8 core, beside OpenSSL's
// EVP_PBE_scrypt with the same parameters (password = salt = 80 bytes, N 1024, r 1, p 1), and
// the two timed in turns for their ratio.
#include "crypto/scrypt.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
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

// The proof-of-work hash and OpenSSL's scrypt in turns, each timed on its own, so that a changing
// load on the machine falls on both alike: the counter "times_openssl" is how many of our hashes
// take the time of one of OpenSSL's (above 1: ours is faster). The core is ScryptCore::Auto's.
void BM_ScryptAgainstOpenSSL(benchmark::State& state)
{
    unsigned char header[80];
    FillHeader(header);
    unsigned char out[32];
    std::chrono::steady_clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ScryptPowHash(header, out);
        const auto middle = std::chrono::steady_clock::now();
        if (EVP_PBE_scrypt(reinterpret_cast<const char*>(header), 80, header, 80, 1024, 1, 1, 0, out, 32) != 1) {
            state.SkipWithError("EVP_PBE_scrypt failed");
            return;
        }
        theirs += std::chrono::steady_clock::now() - middle;
        ours += middle - start;
        header[0] = out[0];
        benchmark::DoNotOptimize(out);
    }
    state.counters["times_openssl"] = ours.count() > 0 ? static_cast<double>(theirs.count()) / ours.count() : 0;
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ScryptAgainstOpenSSL);
BENCHMARK(BM_ScryptPowHash);
BENCHMARK_CAPTURE(ScryptCoreBench, portable, ScryptCore::Portable);
BENCHMARK_CAPTURE(ScryptCoreBench, sse2, ScryptCore::Sse2);
BENCHMARK_CAPTURE(ScryptCoreBench, avx2, ScryptCore::Avx2);
BENCHMARK_CAPTURE(ScryptCoreBench, avx512, ScryptCore::Avx512);
BENCHMARK(BM_ScryptOpenSSL);
