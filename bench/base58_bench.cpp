/*
 * Times Base58 encoding and decoding at several sizes, and the parsing of a whole address text.
 * Encoding and decoding start from the same repeatable bytes, with the decoder's text made before
 * its loop. Both report throughput in binary bytes, not characters, so their figures compare
 * directly at equal size.
 */
#include "chainparams/chainparams.h"
#include "textforms/base58.h"
#include "textforms/base58_address.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A linear congruential generator with a fixed seed, so equal sizes give equal bytes in every run.
// The top byte is taken because the low bits of such a generator repeat after short periods.
std::vector<unsigned char> Base58BenchBytes(size_t size)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = 0x9e3779b9;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

// Sizes: an address (25 bytes with version and checksum), a secret key (38) and a long payload.
void Base58EncodeBench(benchmark::State& state)
{
    const auto bytes = Base58BenchBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = EncodeBase58(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Base58DecodeBench(benchmark::State& state)
{
    const std::string text = EncodeBase58(Base58BenchBytes(static_cast<size_t>(state.range(0))));
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBase58(text, bytes));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Parsing and checking a key-hash address text, as every RPC argument does.
void Base58AddressParseBench(benchmark::State& state)
{
    // The network must be selected before the address text is made and parsed, as both depend on
    // its parameters.
    SelectParams("main");
    uint160 id;
    for (unsigned i = 0; i < id.size(); ++i) id.begin()[i] = static_cast<unsigned char>(i * 7);
    const std::string text = CFerroxAddress(CKeyID(id)).ToString();
    for (auto _ : state) {
        CFerroxAddress addr(text);
        benchmark::DoNotOptimize(addr.IsValid());
    }
}

} // namespace

BENCHMARK(Base58EncodeBench)->Arg(25)->Arg(38)->Arg(256);
BENCHMARK(Base58DecodeBench)->Arg(25)->Arg(38)->Arg(256);
BENCHMARK(Base58AddressParseBench);
