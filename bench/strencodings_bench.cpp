/*
 * Times turning bytes into hex and back, at 1 KiB and 1 MiB. Both directions start from the same
 * fixed pseudo-random bytes. Throughput counts raw bytes rather than hex digits in both, so the
 * two figures compare directly.
 */
#include "util/strencodings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> BenchBytes(size_t size)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = 0x12345678;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

void HexEncodeBench(benchmark::State& state)
{
    const auto bytes = BenchBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string hex = HexEncode(bytes);
        benchmark::DoNotOptimize(hex.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void HexDecodeBench(benchmark::State& state)
{
    // Encoded before the loop, so only parsing is timed; 1024 bytes give 2048 digits to parse.
    const std::string hex = HexEncode(BenchBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        std::vector<unsigned char> bytes = ParseHex(hex);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(HexEncodeBench)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(HexDecodeBench)->Arg(1 << 10)->Arg(1 << 20);
