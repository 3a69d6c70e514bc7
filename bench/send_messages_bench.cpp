// One send cycle per peer, as the message handler runs it, with 125 peers that each have 1000
// transactions queued for announcement: when the trickle fires (all 1000 leave as one "inv") and
// between trickles (each transaction's salted hash decides). Items processed are send-cycle calls.
// The peers have no sockets, so messages are built and then dropped: the figure is the cycle's
// own cost.
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/send_messages.h"
#include "p2p/validation_listener.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"
#include "util/time.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int PEERS = 125;
constexpr int QUEUED_TRANSACTIONS = 1000;

// A regtest node at its genesis tip, outside initial download, with peers past their handshake.
class SendCycleBench
{
public:
    SendCycleBench()
    {
        SelectParams(CBaseChainParams::REGTEST);
        ResetPeerLogicState();
        listener = std::make_unique<PeerLogicValidation>(&connman);
        LOCK(cs_main);
        CBlockIndex* genesis = EmplaceBlockIndex(mapBlockIndex, Params().GenesisBlock());
        genesis->nChainWork = 1;
        genesis->nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
        genesis->nTx = genesis->nChainTx = 1;
        chainActive.SetTip(genesis);
        pindexBestHeader = genesis;
        SetMockTime(genesis->GetBlockTime() + 60);
        ResetInitialBlockDownloadLatch();
        for (NodeId id = 0; id < PEERS; id++) {
            nodes.push_back(std::make_unique<CNode>(id, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false));
            CNode* pnode = nodes.back().get();
            InitializeNode(pnode, connman);
            pnode->nPeerVersion = PROTOCOL_VERSION;
            pnode->SetSendVersion(PROTOCOL_VERSION);
            pnode->fHandshakeDone = true;
        }
    }
    ~SendCycleBench()
    {
        nodes.clear();
        ResetPeerLogicState();
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        pindexBestHeader = nullptr;
        mapBlockIndex.erase(Params().GenesisBlock().GetHash());
        SetMockTime(0);
        ResetInitialBlockDownloadLatch();
    }

    // Fresh transactions, so that none is known to its peer yet.
    void Refill(bool fTrickleFires)
    {
        for (const auto& pnode : nodes) {
            LOCK(pnode->cs_inventory);
            pnode->vInvOutbox.clear();
            for (int i = 0; i < QUEUED_TRANSACTIONS; i++) {
                uint256 hash;
                ++nCounter;
                std::memcpy(hash.begin(), &nCounter, sizeof(nCounter));
                pnode->vInvOutbox.emplace_back(MSG_TX, hash);
            }
            pnode->nNextInvSendTime = fTrickleFires ? 0 : std::numeric_limits<int64_t>::max();
        }
    }

    void Pass()
    {
        for (const auto& pnode : nodes) SendMessages(pnode.get(), connman, interrupt);
    }

private:
    CConnman connman;
    std::unique_ptr<PeerLogicValidation> listener;
    std::vector<std::unique_ptr<CNode>> nodes;
    std::atomic<bool> interrupt{false};
    uint64_t nCounter = 0;
};

void SendMessagesPerCall(benchmark::State& state)
{
    const bool fTrickleFires = state.range(0) != 0;
    SendCycleBench bench;
    bench.Refill(fTrickleFires);
    bench.Pass(); // the first pass pings, syncs headers and flushes everything once
    for (auto _ : state) {
        state.PauseTiming();
        bench.Refill(fTrickleFires);
        state.ResumeTiming();
        bench.Pass();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PEERS);
}
BENCHMARK(SendMessagesPerCall)->ArgName("trickle_fires")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
