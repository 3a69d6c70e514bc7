// Signing, verification and recovery through CKey / CPubKey beside the same libsecp256k1 calls made
// directly: the difference is the cost of our wrappers (lenient DER parsing, key parsing,
// normalisation, serialisation).
#include "start_ecc_once.h"

#include "crypto/hash.h"
#include "key/key.h"
#include "key/pubkey.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <vector>

namespace {

// Each wrapper benchmark has a partner that does the same job with direct library calls on the
// same key, hash and signatures. Those inputs are made once, on the first call of Setup(), which
// each benchmark makes before its loop, so key generation is not timed.
struct KeyBenchSetup {
    KeyBenchSetup()
    {
        // Comes first, before any CKey operation.
        StartEccOnce();
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        key.MakeNewKey(true);
        pubkey = key.GetPubKey();
        // sizeof counts the terminating zero, so 10 bytes are hashed.
        const unsigned char msg[] = "key bench";
        hash = Hash(msg, msg + sizeof(msg));
        key.Sign(hash, der);
        key.SignCompact(hash, compact);
    }
    secp256k1_context* ctx;
    CKey key;
    CPubKey pubkey;
    uint256 hash;
    // der is the input of the two verifications, compact that of the two recoveries.
    std::vector<unsigned char> der, compact;
};

KeyBenchSetup& Setup()
{
    static KeyBenchSetup setup;
    return setup;
}

void BM_KeySign(benchmark::State& state)
{
    auto& s = Setup();
    std::vector<unsigned char> sig;
    for (auto _ : state) {
        s.key.Sign(s.hash, sig);
        benchmark::DoNotOptimize(sig.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Secp256k1Sign(benchmark::State& state)
{
    auto& s = Setup();
    secp256k1_ecdsa_signature sig;
    // Room for the longest DER signature: 2 bytes of sequence header and two integers of 2 + 33
    // bytes make 72.
    unsigned char out[72];
    for (auto _ : state) {
        secp256k1_ecdsa_sign(s.ctx, &sig, s.hash.begin(), s.key.begin(), secp256k1_nonce_function_rfc6979, nullptr);
        // Reset in every pass, because the serializer takes the buffer size in len and overwrites
        // it with the length used.
        size_t len = sizeof(out);
        secp256k1_ecdsa_signature_serialize_der(s.ctx, out, &len, &sig);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PubKeyVerify(benchmark::State& state)
{
    auto& s = Setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.pubkey.Verify(s.hash, s.der));
    state.SetItemsProcessed(state.iterations());
}

void BM_Secp256k1Verify(benchmark::State& state)
{
    auto& s = Setup();
    for (auto _ : state) {
        // The key is parsed anew in every pass because CPubKey hands out serialized bytes; parsing
        // it once outside would make the direct side look cheaper.
        secp256k1_pubkey pk;
        secp256k1_ecdsa_signature sig;
        int ok = secp256k1_ec_pubkey_parse(s.ctx, &pk, s.pubkey.data(), s.pubkey.size());
        // The &= lets each result reach DoNotOptimize, and the later calls run whatever the
        // earlier ones returned.
        ok &= secp256k1_ecdsa_signature_parse_der(s.ctx, &sig, s.der.data(), s.der.size());
        ok &= secp256k1_ecdsa_verify(s.ctx, &sig, s.hash.begin(), &pk);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PubKeyRecoverCompact(benchmark::State& state)
{
    auto& s = Setup();
    CPubKey out;
    for (auto _ : state) benchmark::DoNotOptimize(out.RecoverCompact(s.hash, s.compact));
    state.SetItemsProcessed(state.iterations());
}

void BM_Secp256k1Recover(benchmark::State& state)
{
    auto& s = Setup();
    // The header byte of a compact signature is 27 plus the recovery id, plus 4 for a compressed
    // key. The mask drops that 4: 32 gives 5 & 3 = 1.
    const int recid = (s.compact[0] - 27) & 3;
    for (auto _ : state) {
        secp256k1_ecdsa_recoverable_signature sig;
        secp256k1_pubkey pk;
        int ok = secp256k1_ecdsa_recoverable_signature_parse_compact(s.ctx, &sig, &s.compact[1], recid);
        // The 64 signature bytes start after the header byte.
        ok &= secp256k1_ecdsa_recover(s.ctx, &pk, &sig, s.hash.begin());
        benchmark::DoNotOptimize(ok);
        // A compressed key takes 33 bytes: one for the parity of y and 32 for x.
        unsigned char out[33];
        size_t len = sizeof(out);
        secp256k1_ec_pubkey_serialize(s.ctx, out, &len, &pk, SECP256K1_EC_COMPRESSED);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Registered in pairs, wrapper first, so that the two figures to compare stand next to each other.
BENCHMARK(BM_KeySign);
BENCHMARK(BM_Secp256k1Sign);
BENCHMARK(BM_PubKeyVerify);
BENCHMARK(BM_Secp256k1Verify);
BENCHMARK(BM_PubKeyRecoverCompact);
BENCHMARK(BM_Secp256k1Recover);
