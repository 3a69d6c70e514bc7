// The raw-transaction commands beside the work they cannot avoid: signrawtransaction of a
// 100-input P2PKH spend (given key, coins in "prevtxs") in inputs per second beside one
// libsecp256k1 signature and its verification; decoderawtransaction of a 100 kB transaction beside
// TxToJSON of the decoded transaction alone.
#include "signing_context.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "primitives/coins.h"
#include "primitives/script_ids.h"
#include "rpc/rawtransaction.h"
#include "rpc/tx_json.h"
#include "script/standard.h"
#include "serialize/version.h"
#include "textforms/base58_secret.h"
#include "textforms/tx_hex.h"
#include "util/amount.h"
#include "util/strencodings.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <univalue.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int kSignInputs = 100;
// A lower bound for the inputs alone: LargeTransaction stops at the first size that reaches it and
// then adds the outputs.
constexpr size_t kDecodeBytes = 100000;

CKey FixedKey()
{
    // The secret is the big-endian number 11, nonzero and far below the curve order, hence a valid
    // key. Every call yields the same key, so scripts and signatures built from separate calls
    // agree.
    unsigned char secret[32] = {};
    secret[31] = 11;
    CKey key;
    key.Set(secret, secret + sizeof(secret), true);
    return key;
}

// The id of the n-th made-up transaction whose output 0 the spends take.
uint256 PrevHash(int n)
{
    // Only the low 16 bits of n enter the hash, so ids are distinct for n below 65536; 300 gives
    // the bytes 0x2c, 0x01. The fixed last byte keeps n = 0 from producing the null hash.
    uint256 hash;
    hash.begin()[0] = static_cast<unsigned char>(n);
    hash.begin()[1] = static_cast<unsigned char>(n >> 8);
    hash.begin()[31] = 0x5a;
    return hash;
}

// The coins tip the signer reads once per input: the run's own when another benchmark left one,
// else an empty one for the time of the benchmark.
class CoinsTipForBench
{
public:
    CoinsTipForBench()
    {
        // The cache is built over the member base, so a tip made here must not outlive this
        // object.
        if (!pcoinsTip) {
            pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
            owned = true;
        }
    }
    ~CoinsTipForBench()
    {
        // A tip that was already there belongs to someone else and stays. The reset runs in the
        // destructor body, before the members go, so the cache is destroyed while base still
        // exists.
        if (owned) pcoinsTip.reset();
    }
    // A copy would carry the owned flag too and reset the global tip a second time.
    CoinsTipForBench(const CoinsTipForBench&) = delete;
    CoinsTipForBench& operator=(const CoinsTipForBench&) = delete;

private:
    CCoinsView base;
    bool owned = false;
};

// All arguments are built once before the loop, so the timing covers the command alone: parsing
// its arguments, signing and building the reply.
void BM_SignRawTransaction100Inputs(benchmark::State& state)
{
    SelectParams("regtest");
    StartSigningContextOnce();
    const CoinsTipForBench tip;
    const CKey key = FixedKey();
    // One P2PKH script serves as the script of every spent coin and of the output, so the single
    // key below can sign all inputs.
    const CScript script = GetScriptForDestination(key.GetPubKey().GetID());

    CMutableTransaction tx;
    UniValue prevTxs(UniValue::VARR);
    for (int i = 0; i < kSignInputs; i++) {
        // Each input is described twice, here and in its "prevtxs" entry. Transaction id and
        // output index must agree in both, or the signer finds no script for the input.
        tx.vin.emplace_back(COutPoint(PrevHash(i), 0));
        UniValue prevOut(UniValue::VOBJ);
        prevOut.pushKV("txid", PrevHash(i).GetHex());
        prevOut.pushKV("vout", 0);
        prevOut.pushKV("scriptPubKey", HexEncode(script.begin(), script.end()));
        prevTxs.push_back(prevOut);
    }
    tx.vout.emplace_back(kSignInputs * PILTS_PER_COIN, script);
    UniValue keys(UniValue::VARR);
    keys.push_back(CFerroxSecret(key).ToString());
    UniValue params(UniValue::VARR);
    // The order is fixed by the command: transaction hex, previous outputs, then keys.
    params.push_back(EncodeHexTx(CTransaction(tx)));
    params.push_back(prevTxs);
    params.push_back(keys);

    for (auto _ : state) {
        const UniValue result = signrawtransaction(params, false);
        // An input left unsigned would make the run look faster than it is, so an incomplete
        // result ends the program.
        if (!result["complete"].get_bool()) std::abort();
        benchmark::DoNotOptimize(result);
    }
    // Counted in inputs, 100 per call, so that the rate compares directly with the one signature
    // per iteration of BM_Secp256k1SignAndVerify.
    state.SetItemsProcessed(state.iterations() * kSignInputs);
}

// One signature and its check straight through the library: the floor of each signed input.
void BM_Secp256k1SignAndVerify(benchmark::State& state)
{
    StartSigningContextOnce();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    const CKey key = FixedKey();
    const CPubKey pubkey = key.GetPubKey();
    const unsigned char msg[] = "raw transaction bench";
    // The size includes the string's terminating zero, so 22 bytes are hashed.
    uint256 hash = Hash(msg, msg + sizeof(msg));
    for (auto _ : state) {
        secp256k1_ecdsa_signature sig;
        secp256k1_ecdsa_sign(ctx, &sig, hash.begin(), key.begin(), secp256k1_nonce_function_rfc6979, nullptr);
        // 72 bytes is the most a DER signature needs: two integers of up to 33 bytes, each with a
        // 2-byte header, and 2 bytes for the sequence. The length variable carries the capacity in
        // and the written length out, which the parser below relies on.
        unsigned char der[72];
        size_t len = sizeof(der);
        secp256k1_ecdsa_signature_serialize_der(ctx, der, &len, &sig);
        secp256k1_pubkey pk;
        secp256k1_ecdsa_signature parsed;
        // Key and signature are parsed from their bytes on every pass, as they would be when
        // checking a script. Each call returns 1 on success, so ok stays 1 only if all three
        // succeed.
        int ok = secp256k1_ec_pubkey_parse(ctx, &pk, pubkey.data(), pubkey.size());
        ok &= secp256k1_ecdsa_signature_parse_der(ctx, &parsed, der, len);
        ok &= secp256k1_ecdsa_verify(ctx, &parsed, hash.begin(), &pk);
        benchmark::DoNotOptimize(ok);
        // RFC 6979 nonces are deterministic, so an unchanged hash would repeat the same signature.
        // The byte wraps after 256 passes, giving 256 different messages.
        hash.begin()[0]++;
    }
    secp256k1_context_destroy(ctx);
    state.SetItemsProcessed(state.iterations());
}

// A transaction of about kDecodeBytes: inputs with signature-sized scripts, two P2PKH outputs.
CTransaction LargeTransaction()
{
    const CScript script = GetScriptForDestination(FixedKey().GetPubKey().GetID());
    CMutableTransaction tx;
    // Filler of the usual signature and public key lengths; it is never verified, only decoded and
    // printed.
    const CScript scriptSig = CScript() << std::vector<unsigned char>(72, 0x30) << std::vector<unsigned char>(33, 0x02);
    // The size is measured again before each input. At 148 bytes an input the loop ends after 676
    // of them, a little above 100000 bytes.
    for (int i = 0; GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION) < kDecodeBytes; i++) {
        tx.vin.emplace_back(COutPoint(PrevHash(i), static_cast<uint32_t>(i % 3)), scriptSig);
    }
    tx.vout.emplace_back(50 * PILTS_PER_COIN, script);
    tx.vout.emplace_back(12345678, script);
    return CTransaction(tx);
}

void BM_DecodeRawTransaction100kB(benchmark::State& state)
{
    SelectParams("regtest");
    const CTransaction tx = LargeTransaction();
    UniValue params(UniValue::VARR);
    params.push_back(EncodeHexTx(tx));
    for (auto _ : state) {
        const UniValue result = decoderawtransaction(params, false);
        benchmark::DoNotOptimize(result);
    }
    // The rate counts the binary size, not the hex text twice as long, so that it compares with
    // BM_TxToJSON100kB.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION)));
}

void BM_TxToJSON100kB(benchmark::State& state)
{
    SelectParams("regtest");
    const CTransaction tx = LargeTransaction();
    for (auto _ : state) {
        // A fresh object for each pass, since TxToJSON writes its fields into the one it is given.
        UniValue result(UniValue::VOBJ);
        TxToJSON(tx, uint256(), result);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION)));
}

} // namespace

BENCHMARK(BM_SignRawTransaction100Inputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Secp256k1SignAndVerify);
BENCHMARK(BM_DecodeRawTransaction100kB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxToJSON100kB)->Unit(benchmark::kMillisecond);
