// The input scripts of a block of 2000 pay-to-public-key-hash inputs verified through CheckInputs
// and the script-check queue on N threads (N - 1 workers and the connecting thread, as
// nScriptCheckThreads = N runs them). Nothing is cached, so every signature is verified each
// time. The counter raw_fraction is the rate over N times the bare libsecp256k1 verification
// rate of the same signatures measured at set-up (RawSecp256k1Verify in script_bench.cpp gives
// it in the same run); N above the machine's core count is skipped.
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/check_inputs.h"
#include "chain/check_queue.h"
#include "chain/script_check_threads.h"
#include "chain/validation_state.h"
#include "crypto/hash.h"
#include "key/pubkey.h"
#include "primitives/coins.h"
#include "script/interpreter.h"
#include "script/script_flags.h"
#include "script/sighash.h"
#include "util/threads.h"

#include <benchmark/benchmark.h>
#include <boost/thread/thread.hpp>
#include <secp256k1.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTransactions = 200;
constexpr int kInputsPerTx = 10;
constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

struct SignedBlock {
    SignedBlock() : view(&base)
    {
        // Keys and signatures come from the library directly, so no signing context is needed.
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        const uint256 best = Hash(std::begin(kBestTag), std::end(kBestTag));
        EmplaceBlockIndex(mapBlockIndex, best)->nHeight = 100;
        view.SetBestBlock(best);

        for (int t = 0; t < kTransactions; t++) {
            CMutableTransaction tx;
            std::vector<unsigned char> secrets;
            std::vector<CScript> scripts;
            for (int i = 0; i < kInputsPerTx; i++) {
                unsigned char secret[32] = {};
                secret[0] = 1;
                const uint32_t n = static_cast<uint32_t>(t * kInputsPerTx + i);
                std::memcpy(secret + 28, &n, sizeof(n));
                secp256k1_pubkey pub;
                if (!secp256k1_ec_pubkey_create(ctx, &pub, secret)) std::abort();
                unsigned char pub33[33];
                size_t publen = sizeof(pub33);
                secp256k1_ec_pubkey_serialize(ctx, pub33, &publen, &pub, SECP256K1_EC_COMPRESSED);
                const std::vector<unsigned char> vchPub(pub33, pub33 + publen);
                const uint160 id = Hash160(vchPub.begin(), vchPub.end());
                const CScript script = CScript() << OP_DUP << OP_HASH160
                                                 << std::vector<unsigned char>(id.begin(), id.end()) << OP_EQUALVERIFY
                                                 << OP_CHECKSIG;
                uint256 prevHash;
                std::memcpy(prevHash.begin(), &n, sizeof(n));
                prevHash.begin()[31] = 0x77;
                const COutPoint prevout(prevHash, 0);
                view.AddCoin(prevout, Coin(CTxOut(1000, script), 1, false), false);
                tx.vin.emplace_back(prevout, CScript() << vchPub);
                secrets.insert(secrets.end(), secret, secret + 32);
                scripts.push_back(script);
            }
            tx.vout.emplace_back(1000 * kInputsPerTx - 100, scripts[0]);
            for (int i = 0; i < kInputsPerTx; i++) {
                const uint256 digest =
                    SignatureHash(scripts[i], CTransaction(tx), i, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID);
                secp256k1_ecdsa_signature sig;
                secp256k1_ecdsa_sign(ctx, &sig, digest.begin(), &secrets[32 * i], nullptr, nullptr);
                unsigned char der[72];
                size_t derlen = sizeof(der);
                secp256k1_ecdsa_signature_serialize_der(ctx, der, &derlen, &sig);
                std::vector<unsigned char> vchSig(der, der + derlen);
                vchSig.push_back(static_cast<unsigned char>(kHashType));
                const std::vector<unsigned char> vchPub(tx.vin[i].scriptSig.begin() + 1, tx.vin[i].scriptSig.end());
                tx.vin[i].scriptSig = CScript() << vchSig << vchPub;
                raw.push_back(RawCheck{sig, digest, vchPub});
            }
            txs.emplace_back(tx);
        }
        rawRate = MeasureRawRate();
    }

    // Verifications per second of the bare library call over the block's signatures.
    double MeasureRawRate() const
    {
        std::vector<secp256k1_pubkey> keys(raw.size());
        for (size_t i = 0; i < raw.size(); i++) {
            if (!secp256k1_ec_pubkey_parse(ctx, &keys[i], raw[i].pubkey.data(), raw[i].pubkey.size())) std::abort();
        }
        const auto start = std::chrono::steady_clock::now();
        int ok = 0;
        for (int round = 0; round < 3; round++) {
            for (size_t i = 0; i < raw.size(); i++) ok += secp256k1_ecdsa_verify(ctx, &raw[i].sig, raw[i].digest.begin(), &keys[i]);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (ok != static_cast<int>(3 * raw.size())) std::abort();
        return 3 * raw.size() / elapsed.count();
    }

    static constexpr unsigned char kBestTag[] = "check-inputs-bench";
    struct RawCheck {
        secp256k1_ecdsa_signature sig;
        uint256 digest;
        std::vector<unsigned char> pubkey;
    };
    ECCVerifyHandle handle;
    secp256k1_context* ctx;
    CCoinsView base;
    CCoinsViewCache view;
    std::vector<CTransaction> txs;
    std::vector<RawCheck> raw;
    double rawRate = 0;
};

const SignedBlock& Block()
{
    static const SignedBlock block;
    return block;
}

void CheckInputsOnThreads(benchmark::State& state)
{
    const int nThreads = static_cast<int>(state.range(0));
    if (nThreads > GetProcessorCoreCount()) {
        state.SkipWithError("more threads than the machine has cores");
        return;
    }
    const SignedBlock& block = Block();
    CCheckQueue<CScriptCheck> queue(SCRIPT_CHECK_BATCH_SIZE);
    boost::thread_group workers;
    for (int i = 0; i < nThreads - 1; i++) workers.create_thread([&queue] { queue.Loop(false); });

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CCheckQueueControl<CScriptCheck> control(&queue);
        for (const CTransaction& tx : block.txs) {
            std::vector<CScriptCheck> checks;
            CValidationState txState;
            if (!CheckInputs(tx, txState, block.view, true, MANDATORY_SCRIPT_VERIFY_FLAGS, false, &checks)) {
                state.SkipWithError("the value rules failed");
            }
            control.Add(checks);
        }
        if (!control.Wait()) state.SkipWithError("a script check failed");
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    workers.interrupt_all();
    workers.join_all();

    const double nVerified = static_cast<double>(state.iterations()) * kTransactions * kInputsPerTx;
    state.SetItemsProcessed(state.iterations() * kTransactions * kInputsPerTx);
    if (elapsed.count() > 0) state.counters["raw_fraction"] = nVerified / elapsed.count() / (nThreads * block.rawRate);
}
BENCHMARK(CheckInputsOnThreads)->Arg(1)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
