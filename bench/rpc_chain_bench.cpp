// The chain commands and the REST interface on a node's own databases in a temporary regtest
// data directory: getblock in hex of a 2 MB block beside reading, serializing and hex-encoding it
// by hand; the REST binary form of that block through the HTTP server on loopback beside the
// read alone; and gettxoutsetinfo over 200000 coins beside a bare LevelDB cursor walk that
// hashes every record with double SHA-256.
#include "chain/block_files.h"
#include "chain/block_index_add.h"
#include "chain/block_index_load.h"
#include "chain/block_map.h"
#include "chain/block_read.h"
#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/pow.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "crypto/sha256.h"
#include "mempool/mempool_hooks.h"
#include "primitives/merkle.h"
#include "rpc/blockchain.h"
#include "rpc/http_server.h"
#include "rpc/rest.h"
#include "rpc/server.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/strencodings.h"
#include "validation/genesis_setup.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>

#include <leveldb/db.h>
#include <leveldb/iterator.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 2000000;
constexpr uint32_t kCoins = 200000;

// A block on the genesis block whose transactions fill about kBlockBytes, with a proof of work at
// regtest's limit (the reader checks it).
CBlock MakeLargeBlock()
{
    CBlock block;
    block.nVersion = 0x20000201;
    block.hashPrevBlock = Params().GetConsensus().hashGenesisBlock;
    block.nTime = Params().GenesisBlock().nTime + 150;
    block.nBits = Params().GenesisBlock().nBits;
    size_t size = 0;
    for (uint32_t i = 0; size < kBlockBytes; i++) {
        CMutableTransaction tx;
        uint256 prev;
        std::memcpy(prev.begin(), &i, sizeof(i));
        tx.vin.emplace_back(COutPoint(prev, i % 4), CScript() << std::vector<unsigned char>(72, 0x30)
                                                             << std::vector<unsigned char>(33, 0x02));
        for (int k = 0; k < 8; k++) tx.vout.emplace_back(1000 + k, CScript() << OP_DUP << OP_HASH160
                                                                          << std::vector<unsigned char>(20, k) << OP_EQUALVERIFY
                                                                          << OP_CHECKSIG);
        block.vtx.emplace_back(tx);
        size += GetSerializeSize(block.vtx.back(), SER_NETWORK, PROTOCOL_VERSION);
    }
    block.hashMerkleRoot = BlockMerkleRoot(block);
    std::string reason;
    while (!CheckAuxPowProofOfWork(block, Params().GetConsensus(), reason)) block.nNonce++;
    return block;
}

// A minimal HTTP client on a loop of its own: one GET at a time on a keep-alive connection.
class LoopbackGet
{
public:
    explicit LoopbackGet(uint16_t port) : base(event_base_new())
    {
        connection = evhttp_connection_base_new(base, nullptr, "127.0.0.1", port);
        // Large replies in large reads: the client should not be what the figure measures.
        bufferevent_set_max_single_read(evhttp_connection_get_bufferevent(connection), 1 << 22);
    }
    ~LoopbackGet()
    {
        evhttp_connection_free(connection);
        event_base_free(base);
    }
    LoopbackGet(const LoopbackGet&) = delete;
    LoopbackGet& operator=(const LoopbackGet&) = delete;

    // The body's length, or 0 when the reply was missing or not 200.
    size_t Get(const std::string& uri)
    {
        done = false;
        length = 0;
        evhttp_request* req = evhttp_request_new(&LoopbackGet::Done, this);
        evhttp_add_header(evhttp_request_get_output_headers(req), "Host", "127.0.0.1");
        if (evhttp_make_request(connection, req, EVHTTP_REQ_GET, uri.c_str()) != 0) return 0;
        while (!done) event_base_loop(base, EVLOOP_ONCE);
        return length;
    }

private:
    static void Done(evhttp_request* req, void* arg)
    {
        LoopbackGet* self = static_cast<LoopbackGet*>(arg);
        self->done = true;
        if (req && evhttp_request_get_response_code(req) == 200) {
            self->length = evbuffer_get_length(evhttp_request_get_input_buffer(req));
        }
    }

    event_base* base;
    evhttp_connection* connection;
    bool done = false;
    size_t length = 0;
};

// The node: databases, the genesis block, the large block stored beside it, the coins, and
// the HTTP server with the REST paths. Built on first use, taken down at exit.
class BenchNode
{
public:
    static BenchNode& Get()
    {
        static BenchNode node;
        return node;
    }

    const CBlockIndex* pindexLarge = nullptr;
    std::string hashLargeHex;

    // The coins database is closed while the bare walk has it open.
    void CloseCoins()
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        pcoinsdbview.reset();
    }
    void OpenCoins()
    {
        LOCK(cs_main);
        if (pcoinsdbview) return;
        pcoinsdbview = std::make_unique<CCoinsViewDB>(8 << 20);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    }
    boost::filesystem::path CoinsPath() const { return GetDataDirectory() / "chainstate"; }

private:
    BenchNode() : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        const std::string datadir = "-datadir=" + root.string();
        const char* argv[] = {"zorvane-bench", datadir.c_str(), "-rpcport=0"};
        ParseCommandLine(3, argv);
        SelectParams("regtest");
        ClearDataDirCache();
        // Other benchmarks of this program may have left a chain in the globals.
        UnloadBlockIndex();
        InstallMempoolHooks();
        pblocktree = std::make_unique<CBlockTreeDB>(8 << 20);
        OpenCoins();
        InitBlockIndex(Params());
        StoreLargeBlock();
        FillCoins();
    }

    ~BenchNode()
    {
        {
            LOCK(cs_main);
            pcoinsTip.reset();
            pcoinsdbview.reset();
            pblocktree.reset();
        }
        boost::system::error_code ec;
        boost::filesystem::remove_all(root, ec);
    }

    void StoreLargeBlock()
    {
        const CBlock block = MakeLargeBlock();
        LOCK(cs_main);
        CBlockIndex* pindex = AddToBlockIndex(block);
        CValidationState state;
        CDiskBlockPos pos;
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
        if (!FindBlockPos(state, pos, nSize + 8, pindex->nHeight, block.nTime) ||
            !WriteBlockToDisk(block, pos, Params().MessageStart())) {
            throw std::runtime_error("the large block was not stored");
        }
        ReceivedBlockTransactions(block, state, pindex, pos);
        pindexLarge = pindex;
        hashLargeHex = pindex->GetBlockHash().GetHex();
    }

    void FillCoins()
    {
        LOCK(cs_main);
        for (uint32_t i = 0; i < kCoins; i++) {
            uint256 txid;
            std::memcpy(txid.begin(), &i, sizeof(i));
            txid.begin()[31] = 0x7e;
            CScript script = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, i & 0xff)
                                       << OP_EQUALVERIFY << OP_CHECKSIG;
            pcoinsTip->AddCoin(COutPoint(txid, i % 3), Coin(CTxOut(5000 + i, script), 1 + i / 1000, i % 7 == 0), false);
        }
        if (!pcoinsTip->Flush()) throw std::runtime_error("the coins were not written");
    }

    boost::filesystem::path root;
};

// Runs one command call; a JSON error object it throws ends the benchmark with its message.
template <typename Call>
bool Answered(benchmark::State& state, const Call& call)
{
    try {
        call();
    } catch (const UniValue& error) {
        state.SkipWithError(find_value(error, "message").get_str().c_str());
        return false;
    }
    return true;
}

void GetBlockHex(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    const UniValue params = [&] {
        UniValue p(UniValue::VARR);
        p.push_back(node.hashLargeHex);
        p.push_back(false);
        return p;
    }();
    for (auto _ : state) {
        if (!Answered(state, [&] { benchmark::DoNotOptimize(getblock(params, false)); })) break;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(GetBlockHex)->Unit(benchmark::kMillisecond);

// What getblock in hex does at the least: read the block, serialize it, hex-encode it.
void ReadSerializeHex(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    for (auto _ : state) {
        LOCK(cs_main);
        CBlock block;
        ReadBlockFromDisk(block, node.pindexLarge, Params().GetConsensus());
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << block;
        benchmark::DoNotOptimize(HexEncode(ss.begin(), ss.end()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(ReadSerializeHex)->Unit(benchmark::kMillisecond);

// The HTTP server with the REST paths on a free loopback port, for the scope of the object.
class RestServer
{
public:
    RestServer()
    {
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
        if (!InitHTTPServer()) return;
        StartREST();
        StartHTTPServer();
        for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
            if (endpoint.ToStringIP() == "127.0.0.1") port = endpoint.GetPort();
        }
    }
    ~RestServer()
    {
        InterruptHTTPServer();
        StopREST();
        StopHTTPServer();
    }
    RestServer(const RestServer&) = delete;
    RestServer& operator=(const RestServer&) = delete;

    uint16_t port = 0;
};

void RestBlockBin(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    RestServer server;
    if (server.port == 0) {
        state.SkipWithError("the HTTP server did not start");
        return;
    }
    LoopbackGet client(server.port);
    const std::string uri = "/rest/block/" + node.hashLargeHex + ".bin";
    for (auto _ : state) {
        if (client.Get(uri) == 0) {
            state.SkipWithError("the REST query failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(RestBlockBin)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadBlockAlone(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    for (auto _ : state) {
        LOCK(cs_main);
        CBlock block;
        benchmark::DoNotOptimize(ReadBlockFromDisk(block, node.pindexLarge, Params().GetConsensus()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(ReadBlockAlone)->Unit(benchmark::kMillisecond);

void GetTxOutSetInfo(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    node.OpenCoins();
    const UniValue params(UniValue::VARR);
    for (auto _ : state) {
        if (!Answered(state, [&] { benchmark::DoNotOptimize(gettxoutsetinfo(params, false)); })) break;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(GetTxOutSetInfo)->Unit(benchmark::kMillisecond);

// Every record of the same database through a plain LevelDB iterator, key and value bytes
// hashed with double SHA-256: the floor under the statistics walk.
void BareCoinsWalk(benchmark::State& state)
{
    BenchNode& node = BenchNode::Get();
    node.CloseCoins();
    leveldb::DB* raw = nullptr;
    leveldb::Options options;
    if (!leveldb::DB::Open(options, node.CoinsPath().string(), &raw).ok()) {
        state.SkipWithError("cannot open the coins database");
        node.OpenCoins();
        return;
    }
    std::unique_ptr<leveldb::DB> db(raw);
    for (auto _ : state) {
        CSHA256 sha;
        std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            sha.Write(reinterpret_cast<const unsigned char*>(it->key().data()), it->key().size());
            sha.Write(reinterpret_cast<const unsigned char*>(it->value().data()), it->value().size());
        }
        unsigned char first[CSHA256::OUTPUT_SIZE];
        unsigned char second[CSHA256::OUTPUT_SIZE];
        sha.Finalize(first);
        CSHA256().Write(first, sizeof(first)).Finalize(second);
        benchmark::DoNotOptimize(second);
    }
    db.reset();
    node.OpenCoins();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(BareCoinsWalk)->Unit(benchmark::kMillisecond);

} // namespace
