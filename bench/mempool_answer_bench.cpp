// The answer to a repeated "mempool" from a peer whose filter matches nothing (36000 zero bytes,
// 50 hash functions, as loaded by "filterload"), at pools of 300 and 3000 one-input payments. The
// peer's first answer is given before the timing; each timed call is a repeat while the pool stands
// still. The peer has no socket, so the (empty) answers are built and dropped.
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "net/bloom_filter.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/inventory_messages.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

CTxMemPoolEntry MakeEntry(uint32_t i)
{
    static const std::vector<unsigned char> signature(107, 0x30);
    std::vector<unsigned char> id(20, 0x11);
    std::memcpy(id.data(), &i, sizeof(i));
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256S("a11ce"), i), CScript(signature.begin(), signature.end()));
    tx.vout.emplace_back(50000, GetScriptForDestination(CKeyID(id)));
    return CTxMemPoolEntry(CTransaction(tx), 1000, 1700000000 + i / 100, 0, 1, true, 51000, false, 1, LockPoints());
}

// The filter a "filterload" of 36000 zero bytes and 50 hash functions installs.
CBloomFilter MatchesNothing()
{
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    payload << std::vector<unsigned char>(36000, 0) << uint32_t{50} << uint32_t{0} << uint8_t{0};
    CBloomFilter filter;
    payload >> filter;
    filter.UpdateEmptyFull();
    return filter;
}

void RepeatedFilteredMempool(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    mempool.Clear();
    const uint32_t nPool = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < nPool; i++) {
        const CTxMemPoolEntry entry = MakeEntry(i);
        CTxMemPool::setEntries setAncestors;
        mempool.AddUnchecked(entry.GetTx().GetHash(), entry, setAncestors);
    }
    CConnman connman;
    CNode node{0, NODE_NETWORK | NODE_BLOOMFILTER, 0, INVALID_SOCKET, CPeerAddress(), "", true, false};
    InitializeNode(&node, connman);
    {
        LOCK(node.cs_filter);
        node.pBloomFilter = std::make_unique<CBloomFilter>(MatchesNothing());
        ++node.nFilterChanges;
    }
    ProcessMempoolMessage(&node, connman);

    for (auto _ : state) ProcessMempoolMessage(&node, connman);
    state.counters["pool"] = nPool;

    bool fUpdate = false;
    FinalizeNode(node.nId, fUpdate);
    ResetPeerLogicState();
    mempool.Clear();
}
BENCHMARK(RepeatedFilteredMempool)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
