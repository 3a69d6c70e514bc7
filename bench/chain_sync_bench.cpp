// A node syncing a chain of filled blocks from a peer, in process: the chain's headers go to
// ProcessNewBlockHeaders, then each block to ProcessNewBlock as a requested block, in order, as
// the peer logic hands over a peer's blocks; the node's script-check threads run (as many as "-par"
// gives by default on this machine), the chain state sits in databases on disk in a fresh data
// directory, the coins cache has the default "-dbcache" share.
//
// The chain (argument: the number of filled blocks, each of kInputsPerFilledBlock signed
// pay-to-public-key-hash inputs in transactions of ten; 160 of them make 231 blocks and 141,817
// inputs, the fan-out ones included) grows from the regtest genesis block:
// blocks whose coinbases fund the rest, blocks for coinbase maturity, blocks whose transactions
// fan the coinbases out to one coin per input to come, then the filled blocks. It is made once by
// a first node (mined and validated there) and kept in the build directory, so later runs read it
// back; a file that does not read back whole is made again.
//
// Counters: limit_fraction is the sync's input rate over the limit, the bare libsecp256k1
// verification rate of the same kind of signatures on as many threads at once as take part in
// script checks (measured in the same run, right before each sync); seconds is one sync, inputs
// the inputs of the chain, threads the script-check thread count.
//
// CI runs only the small chain (bench/run_shard.py leaves out the full one).
#include "bench_data_dir.h"
#include "bench_signer.h"
#include "chainfixture/nonce_search.h"
#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/consensus_limits.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/script_check_threads.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "key/pubkey.h"
#include "mempool/mempool_hooks.h"
#include "node/cache_sizes.h"
#include "node/option_defaults.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"
#include "util/sync.h"
#include "util/threads.h"
#include "validation/block_acceptance.h"
#include "validation/genesis_setup.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kInputsPerFilledBlock = 886;
constexpr int kInputsPerTx = 10;
constexpr int kOutputsPerFanOutTx = 2500;
constexpr int kFanOutTxsPerBlock = 7;
constexpr CAmount kCoinValue = 1000;
// The version of the SHA256D blocks the node's miner makes. A block follows its parent by well
// over the target spacing, which keeps the bits at the limit, and by over a fifth of the quiet
// time that lets one algorithm make every block.
constexpr int32_t kBlockVersion = 0x20000201;
constexpr uint32_t kBlockSpacing = 800;
// Raised whenever the way the chain is made changes, so that an old file is not read.
constexpr int kFixtureVersion = 1;

// A node's chain state in a fresh regtest data directory: both databases on disk, the genesis
// block written, the coins cache limited as "-dbcache" does by default. Removed when it goes.
class ScratchNode
{
public:
    ScratchNode()
    {
        UnloadBlockIndex();
        InstallMempoolHooks();
        const CacheSizes sizes = CalculateCacheSizes(DEFAULT_DB_CACHE, fTxIndex);
        nSavedCoinCacheUsage = nCoinCacheUsage;
        nCoinCacheUsage = static_cast<size_t>(sizes.nCoinCacheUsage);
        pblocktree = std::make_unique<CBlockTreeDB>(static_cast<size_t>(sizes.nBlockTreeDBCache));
        pcoinsdbview = std::make_unique<CCoinsViewDB>(static_cast<size_t>(sizes.nCoinDBCache));
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        if (!InitBlockIndex(Params())) throw std::runtime_error("the genesis block was not written");
    }
    ~ScratchNode()
    {
        UnloadBlockIndex();
        {
            LOCK(cs_main);
            pcoinsTip.reset();
            pcoinsdbview.reset();
            pblocktree.reset();
        }
        nCoinCacheUsage = nSavedCoinCacheUsage;
        SelectParams(CBaseChainParams::MAIN);
    }
    ScratchNode(const ScratchNode&) = delete;
    ScratchNode& operator=(const ScratchNode&) = delete;

    static const CBlockIndex* Tip()
    {
        LOCK(cs_main);
        return chainActive.Tip();
    }

private:
    BenchDataDir dir; // first in, last out
    size_t nSavedCoinCacheUsage = 0;
};

// The script-check workers the node starts for nThreads threads taking part (the connecting
// thread is one of them), for the scope of the object.
class ScriptCheckWorkers
{
public:
    explicit ScriptCheckWorkers(int nThreads) : nSavedThreads(nScriptCheckThreads)
    {
        nScriptCheckThreads = nThreads > 1 ? nThreads : 0;
        for (int i = 0; i < nThreads - 1; i++) workers.create_thread(&ThreadScriptCheck);
    }
    ~ScriptCheckWorkers()
    {
        workers.interrupt_all();
        workers.join_all();
        nScriptCheckThreads = nSavedThreads;
    }
    ScriptCheckWorkers(const ScriptCheckWorkers&) = delete;
    ScriptCheckWorkers& operator=(const ScriptCheckWorkers&) = delete;

private:
    int nSavedThreads;
    boost::thread_group workers;
};

int ScriptCheckThreads() { return std::max(1, ScriptCheckThreadCount(DEFAULT_SCRIPTCHECK_THREADS, GetProcessorCoreCount())); }

size_t InputCount(const std::vector<CBlock>& blocks)
{
    size_t n = 0;
    for (const CBlock& block : blocks) {
        for (size_t t = 1; t < block.vtx.size(); t++) n += block.vtx[t].vin.size();
    }
    return n;
}

// Makes the chain on a scratch node: each block mined on the tip and handed to ProcessNewBlock
// before the next is made.
class ChainMaker
{
public:
    explicit ChainMaker(int nFilledBlocks)
        : nCoins(nFilledBlocks * kInputsPerFilledBlock),
          nFanOutTxs((nCoins + kOutputsPerFanOutTx - 1) / kOutputsPerFanOutTx)
    {
        ScriptCheckWorkers workers(ScriptCheckThreads());
        // Funding: one coinbase per fan-out transaction, then maturity.
        for (int i = 0; i < nFanOutTxs; i++) Add({}, FundingKey(i));
        for (int i = 0; i < COINBASE_MATURITY; i++) Add({});
        for (int first = 0; first < nFanOutTxs; first += kFanOutTxsPerBlock) {
            std::vector<CMutableTransaction> txs;
            for (int j = first; j < std::min(nFanOutTxs, first + kFanOutTxsPerBlock); j++) txs.push_back(FanOut(j));
            Add(txs);
        }
        for (int b = 0; b < nFilledBlocks; b++) {
            std::vector<CMutableTransaction> txs;
            for (int first = b * kInputsPerFilledBlock; first < (b + 1) * kInputsPerFilledBlock; first += kInputsPerTx) {
                txs.push_back(Spend(first, std::min((b + 1) * kInputsPerFilledBlock, first + kInputsPerTx)));
            }
            Add(txs);
        }
    }

    std::vector<CBlock> blocks;

private:
    // Keys of the coins: coin n has key n, the funding coinbase i a key above every coin's.
    static uint32_t FundingKey(int i) { return 0x40000000u + static_cast<uint32_t>(i); }

    // Fan-out j spends funding coinbase j (at height j + 1) to coins j * kOutputsPerFanOutTx on.
    CMutableTransaction FanOut(int j)
    {
        const CTransaction& coinbase = blocks[j].vtx[0];
        CMutableTransaction tx;
        tx.vin.emplace_back(COutPoint(coinbase.GetHash(), 1));
        const int nEnd = std::min(nCoins, (j + 1) * kOutputsPerFanOutTx);
        if (coinbase.vout[1].nValue < kCoinValue * (nEnd - j * kOutputsPerFanOutTx)) {
            throw std::runtime_error("a coinbase pays too little to fund its coins");
        }
        for (int n = j * kOutputsPerFanOutTx; n < nEnd; n++) {
            tx.vout.emplace_back(kCoinValue, signer.ScriptOf(static_cast<uint32_t>(n)));
        }
        signer.SignAll(tx, {FundingKey(j)});
        fanOutIds.push_back(tx.GetHash());
        return tx;
    }

    // A transaction spending coins first..end-1 to one output, without a fee.
    CMutableTransaction Spend(int first, int end)
    {
        CMutableTransaction tx;
        std::vector<uint32_t> keys;
        for (int n = first; n < end; n++) {
            const int j = n / kOutputsPerFanOutTx;
            tx.vin.emplace_back(COutPoint(fanOutIds[j], static_cast<uint32_t>(n - j * kOutputsPerFanOutTx)));
            keys.push_back(static_cast<uint32_t>(n));
        }
        tx.vout.emplace_back(kCoinValue * (end - first), signer.ScriptOf(keys[0]));
        signer.SignAll(tx, keys);
        return tx;
    }

    // Mines a block on the tip holding txs and connects it; its coinbase pays the bank's share and,
    // when fundingKey is given, the rest of the subsidy to that key as its second output.
    void Add(const std::vector<CMutableTransaction>& txs, std::optional<uint32_t> fundingKey = std::nullopt)
    {
        const CBlockIndex* pprev = ScratchNode::Tip();
        const Consensus::Params& params = Params().GetConsensus();
        CBlock block;
        block.nVersion = kBlockVersion;
        block.hashPrevBlock = pprev->GetBlockHash();
        block.nTime = pprev->nTime + kBlockSpacing;
        CMutableTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint(), CScript() << (pprev->nHeight + 1) << OP_0);
        const CAmount nSubsidy = GetBlockSubsidy(pprev->nBits, pprev->nHeight, params, false);
        const CScript ozrScript = GetOzrBankScript(params);
        const CAmount nBank = ozrScript.empty() ? 0 : GetOzrBankPayment(nSubsidy);
        coinbase.vout.emplace_back(nBank, ozrScript.empty() ? CScript() << OP_TRUE : ozrScript);
        if (fundingKey) coinbase.vout.emplace_back(nSubsidy - nBank, signer.ScriptOf(*fundingKey));
        block.vtx.emplace_back(coinbase);
        for (const CMutableTransaction& tx : txs) block.vtx.emplace_back(tx);
        block.nBits = GetNextWorkRequired(pprev, &block, ALGO_SHA256D, params);
        block.hashMerkleRoot = BlockMerkleRoot(block);
        const std::optional<uint32_t> nonce =
            chainfixture::FindNonce(block, chainfixture::PowHash::SHA256D, block.nBits, 1);
        if (!nonce) throw std::runtime_error("no nonce meets the bits");
        block.nNonce = *nonce;
        std::string strRefusal;
        {
            LOCK(cs_main);
            CValidationState state;
            if (!TestBlockValidity(state, Params(), block, chainActive.Tip())) strRefusal = FormatStateMessage(state);
        }
        if (!strRefusal.empty() || !ProcessNewBlock(Params(), &block, true, nullptr, nullptr) ||
            ScratchNode::Tip()->GetBlockHash() != block.GetHash()) {
            throw std::runtime_error("the block at height " + std::to_string(pprev->nHeight + 1) +
                                     " was not connected: " + strRefusal);
        }
        blocks.push_back(block);
    }

    const int nCoins;
    const int nFanOutTxs;
    ECCVerifyHandle handle;
    BenchSigner signer;
    std::vector<uint256> fanOutIds;
};

std::string FixturePath(int nFilledBlocks)
{
    return std::string(ZORVANE_BENCH_CACHE_DIR) + "/filled-chain-v" + std::to_string(kFixtureVersion) + "-" +
           std::to_string(nFilledBlocks) + ".dat";
}

bool ReadFixture(const std::string& path, std::vector<CBlock>& blocks)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        CDataStream stream(bytes.data(), bytes.data() + bytes.size(), SER_DISK, CLIENT_VERSION);
        stream >> blocks;
        return stream.empty() && !blocks.empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Written beside the final name and renamed, so that a run cut short leaves no half file.
void WriteFixture(const std::string& path, const std::vector<CBlock>& blocks)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    CDataStream stream(SER_DISK, CLIENT_VERSION);
    stream << blocks;
    const std::string temp = path + ".new";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(stream.data(), static_cast<std::streamsize>(stream.size()));
        if (!file.flush()) throw std::runtime_error("the chain could not be written to " + temp);
    }
    boost::filesystem::rename(temp, path);
}

const std::vector<CBlock>& FilledChain(int nFilledBlocks)
{
    static std::map<int, std::vector<CBlock>> chains;
    std::vector<CBlock>& blocks = chains[nFilledBlocks];
    if (blocks.empty()) {
        const std::string path = FixturePath(nFilledBlocks);
        if (!ReadFixture(path, blocks)) {
            blocks.clear();
            {
                const ScratchNode node;
                blocks = ChainMaker(nFilledBlocks).blocks;
            }
            WriteFixture(path, blocks);
        }
    }
    return blocks;
}

// Signatures of the same kind as the chain's, for the bare verification rate.
const BenchSigner& AnchorSigner()
{
    static const ECCVerifyHandle handle;
    static BenchSigner signer;
    static const bool fSigned = [] {
        for (uint32_t t = 0; t < 200; t++) {
            CMutableTransaction tx;
            std::vector<uint32_t> keys;
            for (uint32_t i = 0; i < kInputsPerTx; i++) {
                uint256 prevHash;
                const uint32_t n = t * kInputsPerTx + i;
                std::memcpy(prevHash.begin(), &n, sizeof(n));
                tx.vin.emplace_back(COutPoint(prevHash, 0));
                keys.push_back(n);
            }
            tx.vout.emplace_back(kCoinValue * kInputsPerTx, signer.ScriptOf(keys[0]));
            signer.SignAll(tx, keys);
        }
        return true;
    }();
    (void)fSigned;
    return signer;
}

// True when every block reached the node's active chain.
bool Sync(const std::vector<CBlock>& blocks)
{
    std::vector<CBlockHeader> headers(blocks.begin(), blocks.end());
    CValidationState state;
    if (!ProcessNewBlockHeaders(headers, state, Params())) return false;
    for (const CBlock& block : blocks) {
        if (!ProcessNewBlock(Params(), &block, true, nullptr, nullptr)) return false;
    }
    return ScratchNode::Tip()->GetBlockHash() == blocks.back().GetHash();
}

void SyncFilledChain(benchmark::State& state)
{
    const int nThreads = ScriptCheckThreads();
    const std::vector<CBlock>* blocks = nullptr;
    try {
        blocks = &FilledChain(static_cast<int>(state.range(0)));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double nInputs = static_cast<double>(InputCount(*blocks));
    std::chrono::duration<double> elapsed{0};
    double fractionSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double limit = nInputs / AnchorSigner().RawRateOnThreads(nThreads);
        auto node = std::make_unique<ScratchNode>();
        auto workers = std::make_unique<ScriptCheckWorkers>(nThreads);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool fSynced = Sync(*blocks);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        workers.reset();
        node.reset();
        state.ResumeTiming();
        if (!fSynced) {
            state.SkipWithError("the node did not sync the chain");
            return;
        }
        elapsed += took;
        fractionSum += limit / took.count();
    }
    const double nRuns = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(nInputs * nRuns));
    state.counters["limit_fraction"] = fractionSum / nRuns;
    state.counters["seconds"] = elapsed.count() / nRuns;
    state.counters["inputs"] = nInputs;
    state.counters["blocks"] = static_cast<double>(blocks->size());
    state.counters["threads"] = nThreads;
}
// 4 filled blocks for CI; 160 (141,760 inputs, about the chain a busy day makes) by hand.
BENCHMARK(SyncFilledChain)->ArgName("filled_blocks")->Arg(4)->Arg(160)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
