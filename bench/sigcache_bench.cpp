// Verification of a 2000-signature batch through the signature cache: every check missing (the
// curve runs each time) against every check hitting, and the hit path on several threads at once
// to show how the locking scales. Computing the entries alone, on as many threads, is the
// ceiling the hit path can reach on the machine at hand.
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "script/sigcache.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t BATCH = 2000;

struct SignedItem {
    uint256 digest;
    CPubKey pubkey;
    std::vector<unsigned char> sig;
};

// Keys and signatures are made with the library directly, so the benchmark needs no signing
// context of the node's own.
const std::vector<SignedItem>& Batch()
{
    static const std::vector<SignedItem> batch = [] {
        secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        std::vector<SignedItem> items(BATCH);
        for (size_t i = 0; i < BATCH; i++) {
            unsigned char secret[32] = {};
            secret[0] = 1;
            std::memcpy(secret + 24, &i, sizeof(i));
            for (size_t b = 0; b < 32; b++) items[i].digest.begin()[b] = static_cast<unsigned char>(i * 31 + b);

            secp256k1_pubkey pub;
            if (!secp256k1_ec_pubkey_create(ctx, &pub, secret)) std::abort();
            unsigned char pub33[33];
            size_t publen = sizeof(pub33);
            secp256k1_ec_pubkey_serialize(ctx, pub33, &publen, &pub, SECP256K1_EC_COMPRESSED);
            items[i].pubkey.Set(pub33, pub33 + publen);

            secp256k1_ecdsa_signature sig;
            secp256k1_ecdsa_sign(ctx, &sig, items[i].digest.begin(), secret, nullptr, nullptr);
            unsigned char der[72];
            size_t derlen = sizeof(der);
            secp256k1_ecdsa_signature_serialize_der(ctx, der, &derlen, &sig);
            items[i].sig.assign(der, der + derlen);
        }
        secp256k1_context_destroy(ctx);
        return items;
    }();
    return batch;
}

const CTransaction& SpendingTx()
{
    static const CTransaction tx = [] {
        CMutableTransaction mtx;
        mtx.vin.resize(1);
        return CTransaction(mtx);
    }();
    return tx;
}

size_t VerifyBatch(const CachingTransactionSignatureChecker& checker)
{
    size_t ok = 0;
    for (const SignedItem& item : Batch()) ok += checker.VerifySignature(item.sig, item.pubkey, item.digest);
    return ok;
}

void SigCacheBatchMisses(benchmark::State& state)
{
    ECCVerifyHandle handle;
    Batch();
    // Without store nothing is recorded: every check runs the curve.
    const CachingTransactionSignatureChecker checker(&SpendingTx(), 0, false);
    for (auto _ : state) {
        if (VerifyBatch(checker) != BATCH) state.SkipWithError("a signature failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BATCH));
}
BENCHMARK(SigCacheBatchMisses)->Unit(benchmark::kMillisecond);

void SigCacheBatchHits(benchmark::State& state)
{
    static ECCVerifyHandle handle;
    const CachingTransactionSignatureChecker checker(&SpendingTx(), 0, true);
    if (state.thread_index() == 0) VerifyBatch(checker); // fill the cache once
    for (auto _ : state) {
        if (VerifyBatch(checker) != BATCH) state.SkipWithError("a signature failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BATCH));
}
BENCHMARK(SigCacheBatchHits)->Unit(benchmark::kMicrosecond)->ThreadRange(1, 8)->UseRealTime();

void SigCacheBatchEntriesOnly(benchmark::State& state)
{
    const CSignatureCache& cache = GetSignatureCache();
    Batch();
    for (auto _ : state) {
        for (const SignedItem& item : Batch())
            benchmark::DoNotOptimize(cache.ComputeEntry(item.digest, item.sig, item.pubkey));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BATCH));
}
BENCHMARK(SigCacheBatchEntriesOnly)->Unit(benchmark::kMicrosecond)->ThreadRange(1, 8)->UseRealTime();

} // namespace
