// The graphical program's node views: one refresh of the peer table with 125 connected peers, a
// day of base samples (230,400) into the traffic graph's store, and building its 24-hour range.
#include "qt/peer_table_model.h"
#include "qt/traffic_graph_data.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "p2p/node_state.h"
#include "util/sync.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// ListedPeers fills the global g_connman for as long as the object lives, so that the table model
// has peers to list. The traffic timings need no node: they push synthetic samples through
// TrafficGraphData, once with the filling inside the timed loop and once with only the query
// inside it.
constexpr int kPeers = 125;
// One sample every 0.375 s: 86,400 s / 230,400.
constexpr int kDayOfSamples = 230400;

// g_connman with kPeers socketless inbound peers and their peer-logic states.
class ListedPeers
{
public:
    ListedPeers()
    {
        SelectParams("regtest");
        g_connman = std::make_unique<CConnman>();
        for (int i = 0; i < kPeers; ++i) {
            in_addr ipv4;
            const std::string ip = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
            inet_pton(AF_INET, ip.c_str(), &ipv4);
            const CPeerAddress addr(CNetEndpoint(CNetAddress(ipv4), 8333), NODE_NETWORK);
            auto* pnode = new CNode(g_connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, addr, "", true, false);
            {
                LOCK(pnode->cs_peerStats);
                pnode->strSubVersion = "/Zorvane:1." + std::to_string(i % 7) + "/";
            }
            // 37 and 400 share no factor, so the pings differ and do not simply rise with the
            // index: i = 10 gives 370,000, i = 11 wraps to 7,000.
            pnode->nMinPingMicros = 1000 * (i * 37 % 400);
            // The peer's state exists before the peer enters vNodes, so a walk over the list meets
            // no peer without it.
            InitializeNode(pnode, *g_connman);
            LOCK(g_connman->cs_vNodes);
            g_connman->vNodes.push_back(pnode);
        }
    }
    ~ListedPeers()
    {
        // The peers leave the list under the lock and are finalized outside it. FinalizeNode needs
        // the id, so it runs before the delete.
        std::vector<CNode*> nodes;
        {
            LOCK(g_connman->cs_vNodes);
            nodes.swap(g_connman->vNodes);
        }
        for (CNode* pnode : nodes) {
            bool fUpdateConnectionTime = false;
            FinalizeNode(pnode->nId, fUpdateConnectionTime);
            delete pnode;
        }
        g_connman.reset();
    }
};

void PeerTableRefresh125Peers(benchmark::State& state)
{
    // Declared before the model, so that the model is destroyed while g_connman still exists.
    ListedPeers peers;
    PeerTableModel model;
    model.sort(PeerTableModel::Ping, Qt::AscendingOrder);
    for (auto _ : state) {
        model.refresh();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kPeers);
}
BENCHMARK(PeerTableRefresh125Peers)->Unit(benchmark::kMicrosecond);

void TrafficStoreDayOfBaseSamples(benchmark::State& state)
{
    for (auto _ : state) {
        TrafficGraphData data(9);
        // Running totals, not amounts per sample: the first call passes 1000 and 400, the second
        // 2001 and 801.
        uint64_t in = 0, out = 0;
        for (int i = 0; i < kDayOfSamples; ++i) {
            in += 1000 + i % 500;
            out += 400 + i % 90;
            data.update(in, out);
        }
        benchmark::DoNotOptimize(data.ownSamples(9).size());
    }
    state.SetItemsProcessed(state.iterations() * kDayOfSamples);
}
BENCHMARK(TrafficStoreDayOfBaseSamples)->Unit(benchmark::kMillisecond);

void TrafficStoreDayRangeQueue(benchmark::State& state)
{
    TrafficGraphData data(9);
    // Filled before the timing starts, through the overload that takes a finished sample.
    for (int i = 0; i < kDayOfSamples; ++i) data.update(TrafficSample(static_cast<float>(i % 500), 3));
    for (auto _ : state) {
        const SampleQueue queue = data.getRangeQueue(9);
        benchmark::DoNotOptimize(queue.size());
    }
}
BENCHMARK(TrafficStoreDayRangeQueue)->Unit(benchmark::kMicrosecond);

} // namespace
