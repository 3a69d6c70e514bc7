// The input scripts of a block of 2000 pay-to-public-key-hash inputs verified through CheckInputs
// and the script-check queue on N threads (N - 1 workers and the connecting thread, as
// nScriptCheckThreads = N runs them), the checks queued in groups as block connection queues them.
// Nothing is cached, so every signature is verified each time. Counters: raw_fraction is the rate
// over N times the bare libsecp256k1 verification rate of one thread measured at set-up;
// anchor_ratio is the rate over the bare library verification of the same signatures on N threads
// at once, measured in the same run right before (the machine's ceiling at the moment, as
// RawVerifyOnThreads/N gives it). N above the machine's core count is skipped.
#include "bench_signer.h"
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/check_inputs.h"
#include "chain/check_queue.h"
#include "chain/script_check_threads.h"
#include "chain/validation_state.h"
#include "crypto/hash.h"
#include "key/pubkey.h"
#include "primitives/coins.h"
#include "script/script_flags.h"
#include "util/threads.h"

#include <benchmark/benchmark.h>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kTransactions = 200;
constexpr int kInputsPerTx = 10;

struct SignedBlock {
    SignedBlock() : view(&base)
    {
        const uint256 best = Hash(std::begin(kBestTag), std::end(kBestTag));
        EmplaceBlockIndex(mapBlockIndex, best)->nHeight = 100;
        view.SetBestBlock(best);

        for (int t = 0; t < kTransactions; t++) {
            CMutableTransaction tx;
            std::vector<uint32_t> keys;
            for (int i = 0; i < kInputsPerTx; i++) {
                const uint32_t n = static_cast<uint32_t>(t * kInputsPerTx + i);
                uint256 prevHash;
                std::memcpy(prevHash.begin(), &n, sizeof(n));
                prevHash.begin()[31] = 0x77;
                const COutPoint prevout(prevHash, 0);
                view.AddCoin(prevout, Coin(CTxOut(1000, signer.ScriptOf(n)), 1, false), false);
                tx.vin.emplace_back(prevout);
                keys.push_back(n);
            }
            tx.vout.emplace_back(1000 * kInputsPerTx - 100, signer.ScriptOf(keys[0]));
            signer.SignAll(tx, keys);
            txs.emplace_back(tx);
        }
        rawRate = signer.MeasureRawRate();
    }

    static constexpr unsigned char kBestTag[] = "check-inputs-bench";
    ECCVerifyHandle handle;
    BenchSigner signer;
    CCoinsView base;
    CCoinsViewCache view;
    std::vector<CTransaction> txs;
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

    const double anchorRate = block.signer.RawRateOnThreads(nThreads);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CCheckQueueControl<CScriptCheck> control(&queue, kTransactions * kInputsPerTx);
        std::vector<CScriptCheck> checks;
        for (const CTransaction& tx : block.txs) {
            CValidationState txState;
            if (!CheckInputs(tx, txState, block.view, true, MANDATORY_SCRIPT_VERIFY_FLAGS, false, &checks)) {
                state.SkipWithError("the value rules failed");
            }
            if (checks.size() >= SCRIPT_CHECK_GROUP_SIZE) {
                control.Add(checks);
                checks.clear();
            }
        }
        control.Add(checks);
        if (!control.Wait()) state.SkipWithError("a script check failed");
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    workers.interrupt_all();
    workers.join_all();

    const double nVerified = static_cast<double>(state.iterations()) * kTransactions * kInputsPerTx;
    state.SetItemsProcessed(state.iterations() * kTransactions * kInputsPerTx);
    if (elapsed.count() > 0) {
        state.counters["raw_fraction"] = nVerified / elapsed.count() / (nThreads * block.rawRate);
        if (anchorRate > 0) state.counters["anchor_ratio"] = nVerified / elapsed.count() / anchorRate;
    }
}
BENCHMARK(CheckInputsOnThreads)->Arg(1)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void RawVerifyOnThreads(benchmark::State& state)
{
    if (state.threads() > GetProcessorCoreCount()) {
        state.SkipWithError("more threads than the machine has cores");
        return;
    }
    const SignedBlock& block = Block();
    size_t i = static_cast<size_t>(state.thread_index()) * 131;
    for (auto _ : state) {
        if (!block.signer.VerifyRaw(i++)) {
            state.SkipWithError("a signature does not verify");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawVerifyOnThreads)->Threads(1)->Threads(4)->Threads(8)->Threads(15)->UseRealTime();

} // namespace
