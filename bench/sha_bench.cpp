// Our SHA-1, SHA-256, SHA-512 and RIPEMD-160 beside OpenSSL's EVP digests on the same inputs,
// double SHA-256 of 64-byte inputs (merkle nodes), and each compression of the SHA hashers alone.
// OpenSSL gets its best case: the digest fetched once and one context reused, so the figures
// compare the compressions, not set-up costs.
#include "crypto/hash.h"
#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// With 64 bytes the padding no longer fits in a 64-byte block (64 + 1 + 8 = 73), so SHA-256, SHA-1
// and RIPEMD-160 run two compressions, while SHA-512 fits the message and its padding (81 bytes)
// into one 128-byte block.
const size_t kSizes[] = {64, 1024, 1024 * 1024};

// A fixed seed gives the same bytes on each call, so both sides of a comparison hash identical
// input.
std::vector<unsigned char> Input(size_t n)
{
    std::vector<unsigned char> v(n);
    uint32_t x = 0x12345678;
    // The product wraps modulo 2^32, which unsigned arithmetic defines. The top byte is taken
    // because the low bits of such a generator repeat after short periods.
    for (auto& b : v) b = static_cast<unsigned char>((x = x * 1664525 + 1013904223) >> 24);
    return v;
}

template <typename Hasher>
void Ours(benchmark::State& state, size_t size)
{
    const std::vector<unsigned char> in = Input(size);
    unsigned char out[Hasher::OUTPUT_SIZE];
    for (auto _ : state) {
        // A new hasher per iteration starts from the initial state, so its construction is part of
        // the measured time.
        Hasher().Write(in.data(), in.size()).Finalize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Lets unique_ptr release the reference that EVP_MD_fetch hands out, on the early return as well.
struct EvpMdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct EvpCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

void OpenSsl(benchmark::State& state, const char* name, size_t size)
{
    std::unique_ptr<EVP_MD, EvpMdFree> md(EVP_MD_fetch(nullptr, name, nullptr));
    std::unique_ptr<EVP_MD_CTX, EvpCtxFree> ctx(EVP_MD_CTX_new());
    // A fetch yields null when no loaded provider has the digest; this benchmark is then reported
    // as an error and the rest still run.
    if (!md || !ctx) {
        state.SkipWithError("OpenSSL does not offer this digest");
        return;
    }
    const std::vector<unsigned char> in = Input(size);
    // Large enough for any EVP digest, so one buffer serves whatever name is passed.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        // A finalized context takes no more data until it is initialized again, so this call is
        // needed in each round.
        EVP_DigestInit_ex(ctx.get(), md.get(), nullptr);
        EVP_DigestUpdate(ctx.get(), in.data(), in.size());
        EVP_DigestFinal_ex(ctx.get(), out, &len);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

constexpr size_t kNodes = 64;  // merkle nodes per iteration

void DoubleShaOurs(benchmark::State& state)
{
    const std::vector<unsigned char> in = Input(64 * kNodes);
    for (auto _ : state) {
        for (size_t i = 0; i < kNodes; ++i) {
            // Takes a begin and an end pointer: node 63 covers bytes 4032 up to, but not
            // including, 4096.
            uint256 h = Hash(in.data() + 64 * i, in.data() + 64 * (i + 1));
            benchmark::DoNotOptimize(h);
        }
    }
    // Items are nodes, not bytes, so the three double-hash variants report directly comparable
    // rates.
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void DoubleShaOursBatch(benchmark::State& state)
{
    const std::vector<unsigned char> in = Input(64 * kNodes);
    std::vector<unsigned char> out(32 * kNodes);
    for (auto _ : state) {
        // The last argument counts 64-byte inputs, not bytes: 4096 bytes are read and 2048 written
        // in one call.
        SHA256D64(out.data(), in.data(), kNodes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void DoubleShaOpenSsl(benchmark::State& state)
{
    std::unique_ptr<EVP_MD, EvpMdFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    std::unique_ptr<EVP_MD_CTX, EvpCtxFree> ctx(EVP_MD_CTX_new());
    const std::vector<unsigned char> in = Input(64 * kNodes);
    unsigned char first[32], out[32];
    unsigned int len = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kNodes; ++i) {
            EVP_DigestInit_ex(ctx.get(), md.get(), nullptr);
            EVP_DigestUpdate(ctx.get(), in.data() + 64 * i, 64);
            EVP_DigestFinal_ex(ctx.get(), first, &len);
            // The second pass hashes the 32-byte digest of the first. Padded, the passes take two
            // blocks and one, so a node costs three compressions and an iteration 192.
            EVP_DigestInit_ex(ctx.get(), md.get(), nullptr);
            EVP_DigestUpdate(ctx.get(), first, 32);
            EVP_DigestFinal_ex(ctx.get(), out, &len);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

// Each compression of a hasher this processor runs, so their speeds can be compared.
template <typename Hasher, typename Id>
void HashWith(benchmark::State& state, Id (*current)(), bool (*select)(Id), Id impl, size_t size)
{
    // The selection outlives the hasher objects, so it is put back afterwards; otherwise later
    // benchmarks would run on whichever compression came last.
    const Id saved = current();
    select(impl);
    Ours<Hasher>(state, size);
    select(saved);
}

template <typename Hasher, typename Id>
void RegisterImplementations(const std::string& name, std::initializer_list<Id> all, const char* (*name_of)(Id),
                             bool (*available)(Id), Id (*current)(), bool (*select)(Id))
{
    for (Id impl : all) {
        // HashWith ignores the result of select, so it depends on this filter to be given only
        // implementations that can run.
        if (!available(impl)) continue;
        for (size_t size : {size_t{1024}, size_t{1024 * 1024}}) {
            benchmark::RegisterBenchmark((name + "_impl/" + name_of(impl) + "/" + std::to_string(size)).c_str(),
                                         HashWith<Hasher, Id>, current, select, impl, size);
        }
    }
}

// Registers both sides of one size next to each other, such as "sha256/ours/64" and then
// "sha256/openssl/64", which keeps them adjacent in the report.
template <typename Hasher>
void RegisterPair(const std::string& name, const char* evp_name)
{
    for (size_t size : kSizes) {
        const std::string suffix = "/" + std::to_string(size);
        benchmark::RegisterBenchmark((name + "/ours" + suffix).c_str(), Ours<Hasher>, size);
        // The pointer evp_name is kept and read only when the benchmark runs, after this function
        // has returned, so it must point to storage that lasts, as string literals do.
        benchmark::RegisterBenchmark((name + "/openssl" + suffix).c_str(), OpenSsl, evp_name, size);
    }
}

// The initializer exists for its side effect: it registers the benchmarks during static
// initialization. The availability and name functions are therefore called that early too, and
// must not depend on another source file's dynamically initialized globals.
const bool kRegistered = [] {
    RegisterPair<CSHA256>("sha256", "SHA256");
    RegisterPair<CSHA512>("sha512", "SHA512");
    RegisterPair<CSHA1>("sha1", "SHA1");
    RegisterPair<CRIPEMD160>("ripemd160", "RIPEMD160");
    benchmark::RegisterBenchmark("sha256d64/ours_hash", DoubleShaOurs);
    benchmark::RegisterBenchmark("sha256d64/ours_batch", DoubleShaOursBatch);
    benchmark::RegisterBenchmark("sha256d64/openssl_two_evp_calls", DoubleShaOpenSsl);
    RegisterImplementations<CSHA256>("sha256",
                                     {SHA256Implementation::kPortable, SHA256Implementation::kSse41,
                                      SHA256Implementation::kAvx2, SHA256Implementation::kShaNi},
                                     SHA256ImplementationName, SHA256ImplementationAvailable,
                                     SHA256CurrentImplementation, SHA256SelectImplementation);
    RegisterImplementations<CSHA512>("sha512", {SHA512Implementation::kPortable, SHA512Implementation::kAvx2,
                                                SHA512Implementation::kAvx512},
                                     SHA512ImplementationName, SHA512ImplementationAvailable,
                                     SHA512CurrentImplementation, SHA512SelectImplementation);
    RegisterImplementations<CSHA1>("sha1",
                                   {SHA1Implementation::kPortable, SHA1Implementation::kSsse3,
                                    SHA1Implementation::kAvx2, SHA1Implementation::kShaNi},
                                   SHA1ImplementationName, SHA1ImplementationAvailable, SHA1CurrentImplementation,
                                   SHA1SelectImplementation);
    return true;
}();

} // namespace
