// The signature hashes of every input of one many-input transaction (SIGHASH_ALL with the fork
// id, as the node signs), plainly and through the per-transaction cache that the input checks
// share. The plain form re-serializes the whole transaction per input; items are hashes.
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/script_flags.h"
#include "script/sighash.h"
#include "script/sighash_cache.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

CTransaction ManyInputTx(int nInputs)
{
    CMutableTransaction mtx;
    for (int i = 0; i < nInputs; i++) {
        uint256 prevHash;
        std::memcpy(prevHash.begin(), &i, sizeof(i));
        mtx.vin.emplace_back(COutPoint(prevHash, 1), CScript() << std::vector<unsigned char>(106, 0x30));
    }
    const CScript payTo = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x42) << OP_EQUALVERIFY
                                    << OP_CHECKSIG;
    mtx.vout.emplace_back(1000, payTo);
    mtx.vout.emplace_back(2000, payTo);
    return CTransaction(mtx);
}

const CScript& ScriptCode()
{
    static const CScript code = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x17)
                                          << OP_EQUALVERIFY << OP_CHECKSIG;
    return code;
}

void SigHashPlain(benchmark::State& state)
{
    const CTransaction tx = ManyInputTx(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            benchmark::DoNotOptimize(SignatureHash(ScriptCode(), tx, i, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SigHashPlain)->Arg(10)->Arg(100)->Arg(1000);

// Includes building the cache, once per transaction, as the input checks do.
void SigHashCached(benchmark::State& state)
{
    const CTransaction tx = ManyInputTx(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const SigHashCache cache(tx);
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            benchmark::DoNotOptimize(cache.Hash(ScriptCode(), i, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SigHashCached)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
