// Verification of one pay-to-public-key-hash input through VerifyScript (signature hash, script
// run, lenient DER parse, key parse, curve check) beside the bare libsecp256k1 verification of the
// same signature: the difference is what the script engine costs on top of the curve.
#include "crypto/hash.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cassert>
#include <cstring>
#include <vector>

namespace {

// Passed only to VerifyScript. The signature is made over a digest computed with
// SCRIPT_ENABLE_SIGHASH_FORKID, so a change here must keep the checker computing that same digest.
constexpr unsigned int kMempoolFlags = 0x107df;
// Goes into the digest and is also appended to the signature as its last byte; the two uses must
// agree, or verification computes another digest.
constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

// The one signed spend that all three benchmarks read. The constructor's order matters: the script
// comes before the transactions that use it, the digest before the signature, and the signature
// before the scriptSig.
struct P2pkhSpend {
    P2pkhSpend()
    {
        // Signed with libsecp256k1 directly, so that this file needs no process-wide signing context.
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        // A fixed key and the library's default deterministic nonce give the same signature in
        // each run, so figures stay comparable.
        unsigned char secret[32];
        std::memset(secret, 0x5a, sizeof(secret));
        const int created = secp256k1_ec_pubkey_create(ctx, &rawPubkey, secret);
        assert(created == 1);
        (void)created;
        unsigned char pub[33];
        // Capacity on the way in, bytes written on the way out.
        size_t pubLen = sizeof(pub);
        secp256k1_ec_pubkey_serialize(ctx, pub, &pubLen, &rawPubkey, SECP256K1_EC_COMPRESSED);
        const std::vector<unsigned char> vchPub(pub, pub + pubLen);
        const uint160 id = Hash160(vchPub.begin(), vchPub.end());

        scriptPubKey = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end())
                                 << OP_EQUALVERIFY << OP_CHECKSIG;
        CMutableTransaction credit;
        // The credit exists only so that its hash and output 0 can be spent. Of its 100000 the
        // spend pays out 60000 + 39000, leaving 1000 as the fee.
        credit.vin.resize(1);
        credit.vout.resize(1);
        credit.vout[0] = CTxOut(100000, scriptPubKey);
        CMutableTransaction spend;
        spend.vin.resize(1);
        spend.vin[0].prevout = COutPoint(CTransaction(credit).GetHash(), 0);
        spend.vout.resize(2);
        spend.vout[0] = CTxOut(60000, scriptPubKey);
        spend.vout[1] = CTxOut(39000, scriptPubKey);

        // Taken while the scriptSig is still empty, which is sound because a signature hash does
        // not cover the scripts of the inputs.
        digest = SignatureHash(scriptPubKey, CTransaction(spend), 0, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID);
        secp256k1_ecdsa_sign(ctx, &rawSig, digest.begin(), secret, nullptr, nullptr);
        // Enough for the longest DER form: 2 header bytes plus two integers of 2 + 33 bytes each.
        unsigned char der[72];
        size_t derLen = sizeof(der);
        secp256k1_ecdsa_signature_serialize_der(ctx, der, &derLen, &rawSig);
        std::vector<unsigned char> sig(der, der + derLen);
        sig.push_back(static_cast<unsigned char>(kHashType));
        // The key is pushed last, so it is on top of the stack when OP_DUP and OP_HASH160 run.
        spend.vin[0].scriptSig = CScript() << sig << vchPub;
        tx = CTransaction(spend);
    }
    // A member, so that it lives as long as the static spend that the benchmarks share.
    ECCVerifyHandle handle;
    secp256k1_context* ctx;
    secp256k1_pubkey rawPubkey;
    secp256k1_ecdsa_signature rawSig;
    uint256 digest;
    CScript scriptPubKey;
    CTransaction tx;
};

const P2pkhSpend& Spend()
{
    // Built on the first call, which each benchmark makes ahead of its timed loop, so signing is
    // never measured.
    static const P2pkhSpend spend;
    return spend;
}

void VerifyScriptP2pkh(benchmark::State& state)
{
    const P2pkhSpend& s = Spend();
    const TransactionSignatureChecker checker(&s.tx, 0);
    for (auto _ : state) {
        ScriptError err;
        const bool ok = VerifyScript(s.tx.vin[0].scriptSig, s.scriptPubKey, kMempoolFlags, checker, &err);
        if (!ok) state.SkipWithError(ScriptErrorString(err));
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(VerifyScriptP2pkh);

void RawSecp256k1Verify(benchmark::State& state)
{
    const P2pkhSpend& s = Spend();
    for (auto _ : state) {
        // Key, signature and digest are already in the library's form, so no parsing or hashing is
        // timed here.
        const int ok = secp256k1_ecdsa_verify(s.ctx, &s.rawSig, s.digest.begin(), &s.rawPubkey);
        if (!ok) state.SkipWithError("the signature does not verify");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawSecp256k1Verify);

// Times the digest alone, one of the costs that separate the two benchmarks above.
void SignatureHashP2pkh(benchmark::State& state)
{
    const P2pkhSpend& s = Spend();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SignatureHash(s.scriptPubKey, s.tx, 0, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SignatureHashP2pkh);

} // namespace
