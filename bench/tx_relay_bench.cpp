// Transaction relay in the peer logic. ResolveOrphanChain: a parent arrives as "tx" while the 100
// transactions of a chain above it wait as orphans, so the one call accepts the parent and then
// each orphan in turn; "acceptances" counts the pool acceptances per second (101 per call).
// ServeRelayedTransactions: "getdata" for 1000 transactions answered from the relay map; the
// peer has no socket, so the answers are built and dropped, and what is measured is the lookup
// and the building of 1000 "tx" messages. AnnouncementTurns: an "inv" of 50,000 new transactions,
// its first turn ("first_turn_ms") and all of it.
#include "in_memory_chain_state.h"

#include "chain/block_map.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "net/ask_for.h"
#include "net/connman.h"
#include "net/node.h"
#include "net/relay_map.h"
#include "p2p/inventory_messages.h"
#include "p2p/node_state.h"
#include "p2p/orphan_pool.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/serve_data.h"
#include "p2p/tx_messages.h"
#include "p2p/validation_listener.h"
#include "primitives/transaction.h"
#include "serialize/version.h"
#include "util/amount.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/random.h"
#include "util/time.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ORPHAN_CHAIN_LENGTH = 100;
constexpr int RELAYED_TRANSACTIONS = 1000;
constexpr CAmount FEE = 10000;

// A chain state of in-memory databases over a synthetic active chain of 200 headers, one coin
// paying OP_TRUE to spend, and pool limits that let a chain of 101 in; a peer with a state but no
// socket. Everything is torn down again afterwards.
class RelayNode
{
public:
    RelayNode()
    {
        fRequireStandard = false;
        {
            LOCK(cs_main);
            pcoinsTip->AddCoin(root, Coin(CTxOut(100 * PILTS_PER_COIN, TrueScript()), 1, false), false);
        }
        listener = std::make_unique<PeerLogicValidation>(&connman);
        InitializeNode(&node, connman);
        node.nPeerVersion = PROTOCOL_VERSION;
    }
    ~RelayNode()
    {
        bool fUpdate = false;
        FinalizeNode(node.nId, fUpdate);
        listener.reset();
        ResetPeerLogicState();
        fRequireStandard = true;
    }
    RelayNode(const RelayNode&) = delete;
    RelayNode& operator=(const RelayNode&) = delete;

    static CScript TrueScript() { return CScript() << OP_TRUE; }

    // A transaction spending prevout to one OP_TRUE output, less the fee.
    static CTransaction Spend(const COutPoint& prevout, CAmount nValueIn)
    {
        CMutableTransaction tx;
        tx.vin.emplace_back(prevout);
        tx.vout.emplace_back(nValueIn - FEE, TrueScript());
        return CTransaction(tx);
    }

    static CDataStream Payload(const CTransaction& tx)
    {
        CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
        payload << tx;
        return payload;
    }

    InMemoryChainState chainState{{"-limitancestorcount=1000", "-limitdescendantcount=1000",
                                   "-limitancestorsize=10000", "-limitdescendantsize=10000"}};
    const COutPoint root{uint256S("b0a7"), 0};
    CConnman connman;
    CNode node{0, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false};
    std::unique_ptr<PeerLogicValidation> listener;
    std::atomic<bool> interrupt{false};
};

void ResolveOrphanChain(benchmark::State& state)
{
    RelayNode relay;
    const CTransaction parent = RelayNode::Spend(relay.root, 100 * PILTS_PER_COIN);
    std::vector<CTransaction> orphans;
    for (int i = 0; i < ORPHAN_CHAIN_LENGTH; i++) {
        const CTransaction& prev = orphans.empty() ? parent : orphans.back();
        orphans.push_back(RelayNode::Spend(COutPoint(prev.GetHash(), 0), prev.vout[0].nValue));
    }
    const CDataStream parentPayload = RelayNode::Payload(parent);

    for (auto _ : state) {
        state.PauseTiming();
        mempool.Clear();
        {
            LOCK(cs_main);
            recentRejects->Reset();
            for (const CTransaction& orphan : orphans) AddOrphan(orphan, relay.node.nId);
        }
        CDataStream vRecv = parentPayload;
        state.ResumeTiming();
        ProcessTransactionMessage(&relay.node, "tx", vRecv, relay.connman);
        state.PauseTiming();
        if (mempool.Size() != static_cast<unsigned long>(ORPHAN_CHAIN_LENGTH + 1)) {
            state.SkipWithError("the orphan chain did not reach the pool");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["acceptances"] = benchmark::Counter(static_cast<double>(state.iterations()) * (ORPHAN_CHAIN_LENGTH + 1),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(ResolveOrphanChain)->Unit(benchmark::kMillisecond);

void ServeRelayedTransactions(benchmark::State& state)
{
    RelayNode relay;
    std::vector<CInv> vInv;
    for (int i = 0; i < RELAYED_TRANSACTIONS; i++) {
        const CTransaction tx = RelayNode::Spend(COutPoint(relay.root.hash, static_cast<uint32_t>(i + 1)), PILTS_PER_COIN);
        vInv.emplace_back(MSG_TX, tx.GetHash());
        GetRelayMap().Store(vInv.back(), RelayNode::Payload(tx), GetTimeSeconds());
    }
    for (auto _ : state) {
        relay.node.vGetDataQueue.assign(vInv.begin(), vInv.end());
        // A part a call, as the peer's turns take it.
        while (!relay.node.vGetDataQueue.empty()) {
            ProcessGetData(&relay.node, Params().GetConsensus(), relay.connman, relay.interrupt);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * RELAYED_TRANSACTIONS);
}
BENCHMARK(ServeRelayedTransactions)->Unit(benchmark::kMicrosecond);

// An "inv" of the most entries a peer may send, each a new transaction: the first turn of the
// message handler that takes it (the time any other peer waits behind it), and the whole message
// over all its turns.
void AnnouncementTurns(benchmark::State& state)
{
    RelayNode relay;
    std::vector<CInv> vInv;
    for (size_t i = 0; i < MAX_INV_ITEMS; i++) vInv.emplace_back(MSG_TX, GetRandHash());
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    payload << vInv;
    double firstTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        relay.node.setAskFor.clear();
        relay.node.mapAskFor.clear();
        mapAskedForTimes.clear();
        CDataStream vRecv = payload;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ProcessInvMessage(&relay.node, vRecv, relay.connman, relay.interrupt);
        firstTurn += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (!relay.node.pendingInv.empty()) ContinueInvMessage(&relay.node, relay.connman, relay.interrupt);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * MAX_INV_ITEMS));
    state.counters["first_turn_ms"] = 1000 * firstTurn / static_cast<double>(state.iterations());
}
BENCHMARK(AnnouncementTurns)->Unit(benchmark::kMillisecond);

} // namespace
