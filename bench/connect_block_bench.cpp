// Block connection as a syncing node does it, without the network: ConnectTip's core (a scratch
// coins view over the tip cache, ConnectBlock with its script checks on the script-check queue,
// the undo data written to a temporary data directory, the scratch view flushed into the tip)
// over a run of regtest blocks of signed pay-to-public-key-hash inputs. The first argument is the
// thread count (nScriptCheckThreads = N: N - 1 workers and the connecting thread), the second the
// inputs per transaction: 10 (many small transactions) or 200 (a few large ones). Each block has
// about 400 inputs, as the blocks of a busy chain do.
//
// The counter limit_fraction is the input rate over the verification-bound limit N times the
// bare libsecp256k1 one-core rate of the same signatures (measured at set-up); RawVerifyOnThreads
// in check_inputs_bench.cpp gives what the machine itself does on N threads at the moment.
// ms_per_block is the time of one block, ideal_ms its verification-bound time. The transaction
// index is on, as by default: each block's entries go to a block-tree database in the directory.
#include "bench_data_dir.h"
#include "bench_signer.h"
#include "chain/block_files.h"
#include "chain/block_map.h"
#include "chain/block_tree_db.h"
#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/connect_block.h"
#include "chain/pow.h"
#include "chain/script_check_threads.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "key/pubkey.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/merkle.h"
#include "util/sync.h"
#include "util/datadir.h"
#include "util/threads.h"
#include "util/time.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlocks = 8;
constexpr int kInputsPerBlock = 400;
constexpr int kBaseHeight = 200;

// A regtest data directory of its own with a block-tree database in it (the node's global one is
// set aside meanwhile), removed at the end.
class BenchBlockTreeDir
{
public:
    BenchBlockTreeDir()
    {
        boost::filesystem::create_directories(GetDataDirectory() / "blocks");
        savedBlockTree = std::move(pblocktree);
        pblocktree = std::make_unique<CBlockTreeDB>(8 << 20);
    }
    ~BenchBlockTreeDir() { pblocktree = std::move(savedBlockTree); }
    BenchBlockTreeDir(const BenchBlockTreeDir&) = delete;
    BenchBlockTreeDir& operator=(const BenchBlockTreeDir&) = delete;

private:
    BenchDataDir dir; // first in, last out
    std::unique_ptr<CBlockTreeDB> savedBlockTree;
};

// The blocks of one shape and the coins they spend; made once (signing takes a while) and kept
// for the rest of the process. Needs regtest selected.
struct BlockRun {
    explicit BlockRun(int nInputsPerTx)
    {
        const Consensus::Params& params = Params().GetConsensus();
        const int64_t nStart = GetTimeSeconds() - 3600;
        // The index entries below the run: only their heights, times and bits are read.
        CBlockIndex* pprev = nullptr;
        for (int h = 0; h <= kBaseHeight; h++) {
            uint256 hash;
            std::memcpy(hash.begin(), &h, sizeof(h));
            hash.begin()[31] = 0x5b;
            CBlockIndex* pindex = EmplaceBlockIndex(mapBlockIndex, hash);
            InitEntry(pindex, pprev, h, nStart - 60 * (kBaseHeight + 1 - h));
            pprev = pindex;
        }
        hashBase = pprev->GetBlockHash();

        uint32_t nKey = 0;
        for (int b = 0; b < kBlocks; b++) {
            CBlock block;
            block.nVersion = 4;
            block.hashPrevBlock = pprev->GetBlockHash();
            block.nTime = static_cast<uint32_t>(nStart + 60 * b);
            block.nBits = pprev->nBits;
            const int nHeight = pprev->nHeight + 1;

            CMutableTransaction coinbase;
            coinbase.vin.emplace_back(COutPoint());
            coinbase.vin[0].scriptSig = CScript() << nHeight << OP_0;
            const CScript ozrScript = GetOzrBankScript(params);
            const CAmount nSubsidy = GetBlockSubsidy(pprev->nBits, pprev->nHeight, params, false);
            coinbase.vout.emplace_back(ozrScript.empty() ? 0 : GetOzrBankPayment(nSubsidy),
                                       ozrScript.empty() ? CScript() << OP_TRUE : ozrScript);
            block.vtx.emplace_back(coinbase);

            for (int t = 0; t < kInputsPerBlock / nInputsPerTx; t++) {
                CMutableTransaction tx;
                std::vector<uint32_t> keys;
                for (int i = 0; i < nInputsPerTx; i++, nKey++) {
                    uint256 prevHash;
                    std::memcpy(prevHash.begin(), &nKey, sizeof(nKey));
                    prevHash.begin()[31] = 0x77;
                    const COutPoint prevout(prevHash, 0);
                    spent.emplace_back(prevout, CTxOut(1000, signer.ScriptOf(nKey)));
                    tx.vin.emplace_back(prevout);
                    keys.push_back(nKey);
                }
                tx.vout.emplace_back(1000 * nInputsPerTx - 100, signer.ScriptOf(keys[0]));
                signer.SignAll(tx, keys);
                block.vtx.emplace_back(tx);
            }
            block.hashMerkleRoot = BlockMerkleRoot(block);
            std::string strReason;
            while (!CheckAuxPowProofOfWork(block, params, strReason)) block.nNonce++;

            CBlockIndex* pindex = EmplaceBlockIndex(mapBlockIndex, block.GetHash());
            InitEntry(pindex, pprev, nHeight, block.nTime);
            blocks.push_back(block);
            entries.push_back(pindex);
            pprev = pindex;
        }
        rawRate = signer.MeasureRawRate();
    }

    static void InitEntry(CBlockIndex* pindex, CBlockIndex* pprev, int nHeight, int64_t nTime)
    {
        pindex->pprev = pprev;
        pindex->nHeight = nHeight;
        pindex->nTime = static_cast<uint32_t>(nTime);
        pindex->nBits = UintToArith256(Params().GetConsensus().powLimit).GetCompact();
        pindex->nVersion = 4;
        pindex->BuildSkip();
    }

    // Back to "stored, not yet connected", so that each round writes the undo data again.
    void Reset() const
    {
        for (CBlockIndex* pindex : entries) {
            pindex->nStatus = BLOCK_VALID_TREE | BLOCK_HAVE_DATA;
            pindex->nUndoPos = 0;
        }
    }

    ECCVerifyHandle handle;
    BenchSigner signer;
    uint256 hashBase; // the parent of the first block
    std::vector<std::pair<COutPoint, CTxOut>> spent;
    std::vector<CBlock> blocks;
    std::vector<CBlockIndex*> entries;
    double rawRate = 0;
};

void ConnectBlocksOnThreads(benchmark::State& state)
{
    const int nThreads = static_cast<int>(state.range(0));
    if (nThreads > GetProcessorCoreCount()) {
        state.SkipWithError("more threads than the machine has cores");
        return;
    }
    const BenchBlockTreeDir dir;
    static const BlockRun smallTxs(10), largeTxs(200);
    const BlockRun* run = state.range(1) == 10 ? &smallTxs : &largeTxs;
    // Every coin the run spends, as a warm coins cache holds them.
    CCoinsView none;
    CCoinsViewCache coins(&none);
    for (const auto& coin : run->spent) coins.AddCoin(coin.first, Coin(CTxOut(coin.second), 1, false), false);
    coins.SetBestBlock(run->hashBase);

    const int nSavedThreads = nScriptCheckThreads;
    nScriptCheckThreads = nThreads > 1 ? nThreads : 0;
    boost::thread_group workers;
    for (int i = 0; i < nThreads - 1; i++) workers.create_thread([] { scriptcheckqueue.Loop(false); });

    std::chrono::duration<double> elapsed{0};
    for (auto _ : state) {
        state.PauseTiming();
        run->Reset();
        CCoinsViewCache tip(&coins);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            LOCK(cs_main);
            for (size_t b = 0; b < run->blocks.size(); b++) {
                CCoinsViewCache view(&tip);
                CValidationState valid;
                if (!ConnectBlock(run->blocks[b], valid, run->entries[b], view, Params(), false)) {
                    state.SkipWithError(("a block failed: " + valid.GetRejectReason()).c_str());
                    break;
                }
                if (!view.Flush()) {
                    state.SkipWithError("the connected block did not reach the cache below");
                    break;
                }
            }
        }
        elapsed += std::chrono::steady_clock::now() - start;
    }
    workers.interrupt_all();
    workers.join_all();
    nScriptCheckThreads = nSavedThreads;

    const double nInputs = static_cast<double>(state.iterations()) * kBlocks * kInputsPerBlock;
    state.SetItemsProcessed(static_cast<int64_t>(nInputs));
    if (elapsed.count() > 0) {
        const double nBlocks = static_cast<double>(state.iterations()) * kBlocks;
        state.counters["limit_fraction"] = nInputs / elapsed.count() / (nThreads * run->rawRate);
        state.counters["ms_per_block"] = 1000 * elapsed.count() / nBlocks;
        state.counters["ideal_ms"] = 1000.0 * kInputsPerBlock / (nThreads * run->rawRate);
    }
}
BENCHMARK(ConnectBlocksOnThreads)
    ->Args({1, 10})
    ->Args({4, 10})
    ->Args({8, 10})
    ->Args({15, 10})
    ->Args({1, 200})
    ->Args({4, 200})
    ->Args({8, 200})
    ->Args({15, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
