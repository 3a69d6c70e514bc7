// Block templates at a full pool (4000 signed one-input payments, more than the default 750000
// bytes of a template) on a chain of the genesis block alone: a rebuild (CreateNewBlock, which
// ends in the block's validity test) beside that validity test alone, and "getblocktemplate"
// answering from its cache beside one that rebuilds on every call. Then the miners' 256-nonce
// batches beside the bare loop over CBaseBlockHeader::GetPoWHash, per algorithm.
#include "chain/block_map.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chain/sigops.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "mempool/mempool_limits.h"
#include "mempool/txmempool.h"
#include "mining/block_template.h"
#include "mining/nonce_scan.h"
#include "net/connman.h"
#include "net/node.h"
#include "rpc/mining.h"
#include "rpc/server.h"
#include "script/sighash.h"
#include "script/script_flags.h"
#include "util/base_chain_params.h"
#include "util/time.h"
#include "validation/block_acceptance.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPoolTransactions = 4000;
constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

// The node's globals set up once for the whole run: the regtest genesis block as the tip, its
// coins, the pool, a connection manager with one peer and the mining commands.
struct FullPool {
    FullPool()
    {
        SelectParams("regtest");
        SelectBaseParams("regtest");
        const CBlock& genesis = Params().GenesisBlock();
        CBlockIndex* pindexGenesis = EmplaceBlockIndex(mapBlockIndex, genesis);
        pindexGenesis->nHeight = 0;
        pindexGenesis->nStatus = BLOCK_VALID_SCRIPTS;
        {
            LOCK(cs_main);
            chainActive.SetTip(pindexGenesis);
        }
        // A tip a few minutes old: out of the download.
        SetMockTime(genesis.nTime + 600);
        pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
        pcoinsTip->SetBestBlock(genesis.GetHash());
        FillPool();

        g_connman = std::make_unique<CConnman>();
        in_addr ip;
        inet_pton(AF_INET, "1.2.3.4", &ip);
        peer = std::make_unique<CNode>(7, NODE_NETWORK, 0, INVALID_SOCKET,
                                       CPeerAddress(CNetEndpoint(CNetAddress(ip), 18444), NODE_NETWORK), "", true, false);
        {
            LOCK(g_connman->cs_vNodes);
            g_connman->vNodes.push_back(peer.get());
        }
        miningAlgo = ALGO_SHA256D;
        RegisterMiningRPCCommands();
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
        StartRPC();
    }

    // Before the globals it touches go at exit: the connection manager would delete the peer.
    ~FullPool()
    {
        InterruptRPC();
        {
            LOCK(g_connman->cs_vNodes);
            g_connman->vNodes.clear();
        }
        g_connman.reset();
        pcoinsTip.reset();
    }

    // One key pays and spends everything; the signatures come from the library itself.
    void FillPool()
    {
        secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        unsigned char secret[32] = {};
        secret[31] = 7;
        secp256k1_pubkey pub;
        if (!secp256k1_ec_pubkey_create(ctx, &pub, secret)) std::abort();
        unsigned char pub33[33];
        size_t publen = sizeof(pub33);
        secp256k1_ec_pubkey_serialize(ctx, pub33, &publen, &pub, SECP256K1_EC_COMPRESSED);
        const std::vector<unsigned char> vchPub(pub33, pub33 + publen);
        const uint160 id = Hash160(vchPub.begin(), vchPub.end());
        script = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end())
                           << OP_EQUALVERIFY << OP_CHECKSIG;

        LOCK2(cs_main, mempool.cs);
        for (int i = 0; i < kPoolTransactions; i++) {
            uint256 prevHash;
            std::memcpy(prevHash.begin(), &i, sizeof(i));
            prevHash.begin()[31] = 0x4d;
            const COutPoint prevout(prevHash, 0);
            const CAmount nValue = 100000000;
            pcoinsTip->AddCoin(prevout, Coin(CTxOut(nValue, script), 0, false), false);

            // Fees over two orders of magnitude, so that the walk has an order to follow.
            const CAmount nFee = 1000 + (i * 7919) % 100000;
            CMutableTransaction tx;
            tx.vin.emplace_back(prevout);
            tx.vout.emplace_back(nValue / 2, script);
            tx.vout.emplace_back(nValue / 2 - nFee, script);
            const uint256 digest = SignatureHash(script, CTransaction(tx), 0, kHashType, SCRIPT_ENABLE_SIGHASH_FORKID);
            secp256k1_ecdsa_signature sig;
            secp256k1_ecdsa_sign(ctx, &sig, digest.begin(), secret, nullptr, nullptr);
            unsigned char der[72];
            size_t derlen = sizeof(der);
            secp256k1_ecdsa_signature_serialize_der(ctx, der, &derlen, &sig);
            std::vector<unsigned char> vchSig(der, der + derlen);
            vchSig.push_back(static_cast<unsigned char>(kHashType));
            tx.vin[0].scriptSig = CScript() << vchSig << vchPub;

            const CTransaction txFinal(tx);
            const CTxMemPoolEntry entry(txFinal, nFee, GetTime(), 0, 0, true, nValue, false,
                                        GetLegacySigOpCount(txFinal), LockPoints());
            CTxMemPool::setEntries ancestors;
            mempool.AddUnchecked(txFinal.GetHash(), entry, ancestors);
        }
        secp256k1_context_destroy(ctx);
    }

    CCoinsView base;
    CScript script;
    std::unique_ptr<CNode> peer;
};

FullPool& Pool()
{
    static FullPool pool;
    return pool;
}

void BM_TemplateRebuildAtFullPool(benchmark::State& state)
{
    FullPool& pool = Pool();
    size_t nTx = 0;
    for (auto _ : state) {
        std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(Params(), pool.script, ALGO_SHA256D);
        nTx = tmpl->block.vtx.size();
        benchmark::DoNotOptimize(tmpl.get());
    }
    state.counters["transactions"] = static_cast<double>(nTx);
}
BENCHMARK(BM_TemplateRebuildAtFullPool)->Unit(benchmark::kMillisecond);

void BM_TemplateValidityTestAtFullPool(benchmark::State& state)
{
    FullPool& pool = Pool();
    std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(Params(), pool.script, ALGO_SHA256D);
    for (auto _ : state) {
        LOCK(cs_main);
        CValidationState validity;
        if (!TestBlockValidity(validity, Params(), tmpl->block, chainActive.Tip(), false, false)) std::abort();
    }
    state.counters["transactions"] = static_cast<double>(tmpl->block.vtx.size());
}
BENCHMARK(BM_TemplateValidityTestAtFullPool)->Unit(benchmark::kMillisecond);

void BM_GetBlockTemplateCached(benchmark::State& state)
{
    Pool();
    const UniValue params(UniValue::VARR);
    getblocktemplate(params, false);
    for (auto _ : state) benchmark::DoNotOptimize(getblocktemplate(params, false));
}
BENCHMARK(BM_GetBlockTemplateCached)->Unit(benchmark::kMillisecond);

void BM_GetBlockTemplateRebuilt(benchmark::State& state)
{
    Pool();
    const UniValue params(UniValue::VARR);
    for (auto _ : state) {
        // A changed pool and a template older than five seconds: every call rebuilds.
        state.PauseTiming();
        mempool.BumpTransactionsUpdated(1);
        SetMockTime(GetTime() + 6);
        state.ResumeTiming();
        benchmark::DoNotOptimize(getblocktemplate(params, false));
    }
}
BENCHMARK(BM_GetBlockTemplateRebuilt)->Unit(benchmark::kMillisecond);

CBlockHeader BenchHeader(int32_t nAlgoBits)
{
    CBlockHeader header;
    header.nVersion = 0x20000001 | nAlgoBits;
    header.hashPrevBlock = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    header.hashMerkleRoot = uint256S("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    header.nTime = 1500000000;
    header.nBits = 0x1e100000;
    return header;
}

// 256 nonces through the miners' batch; the target is never met.
void BM_NonceBatch(benchmark::State& state)
{
    CBlockHeader header = BenchHeader(static_cast<int32_t>(state.range(0)));
    const arith_uint256 never(0);
    uint256 hash;
    for (auto _ : state) {
        ScanNonceBatch(header, never, hash);
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

// The same 256 nonces through the header's own hash, one serialisation per nonce.
void BM_BareHeaderHashLoop(benchmark::State& state)
{
    CBlockHeader header = BenchHeader(static_cast<int32_t>(state.range(0)));
    const arith_uint256 never(0);
    for (auto _ : state) {
        for (int i = 0; i < 256; i++) {
            const uint256 hash = header.GetPoWHash();
            if (UintToArith256(hash) <= never) std::abort();
            ++header.nNonce;
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

// Argument: the algorithm bits of the version (SHA256D 0x200, scrypt 0, X11 0x400).
BENCHMARK(BM_NonceBatch)->Arg(BLOCK_VERSION_SHA256D)->Arg(0)->Arg(BLOCK_VERSION_X11);
BENCHMARK(BM_BareHeaderHashLoop)->Arg(BLOCK_VERSION_SHA256D)->Arg(0)->Arg(BLOCK_VERSION_X11);

} // namespace

// The nonce search of "generate": one SHA256D header at the regtest start bits (about 2^20 hashes
// a block) solved per iteration, its merkle root changed each time, on one thread beside all
// cores (argument 0: std::thread::hardware_concurrency()).
void BM_GenerateNonceSearch(benchmark::State& state)
{
    const unsigned int nThreads =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<unsigned int>(state.range(0));
    CBlockHeader header = BenchHeader(BLOCK_VERSION_SHA256D);
    arith_uint256 target;
    target.SetCompact(header.nBits);
    uint32_t nRoot = 0;
    for (auto _ : state) {
        header.hashMerkleRoot = ArithToUint256(arith_uint256(++nRoot));
        header.nNonce = 0;
        if (!ScanAllNonces(header, target, nThreads, [] { return false; })) std::abort();
        benchmark::DoNotOptimize(header.nNonce);
    }
    state.counters["threads"] = nThreads;
}

BENCHMARK(BM_GenerateNonceSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
