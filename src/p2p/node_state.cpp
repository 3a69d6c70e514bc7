/*
 * Creates, scores, reports and tears down the per-peer records that the peer logic looks up by id.
 * Global counters mirror flags inside those records, so teardown subtracts a peer's share before
 * erasing its record. Misbehaving only marks a ban as pending; it disconnects nobody itself.
 */
#include "p2p/node_state.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "p2p/already_have.h"
#include "p2p/block_download.h"
#include "p2p/orphan_pool.h"
#include "p2p/version_message.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/time.h"

#include <algorithm>
#include <cassert>
#include <limits>

std::map<NodeId, CNodeState> mapNodeStates;
int nHeadersSyncPeers = 0;
int nPreferredDownload = 0;

namespace {
// A peer chooses how often it misbehaves; every line with -debug=net.
PeerLogSite banThresholdLog("Misbehaving (ban threshold)", "net");
PeerLogSite misbehavingLog("Misbehaving", "net");
} // namespace

// The pointer stays good until that id is erased, since map entries do not move; keep cs_main held
// while using it.
CNodeState* GetNodeState(NodeId nodeid)
{
    const auto it = mapNodeStates.find(nodeid);
    return it == mapNodeStates.end() ? nullptr : &it->second;
}

void InitializeNode(CNode* pnode, CConnman& connman)
{
    const std::string strName = pnode->strName;
    const NodeId nodeid = pnode->nId;
    {
        // The inner scope releases the lock before PushNodeVersion is called.
        LOCK(cs_main);
        // Ids only grow, so a new state belongs at the end; an existing state of the id stays.
        mapNodeStates.emplace_hint(mapNodeStates.end(), nodeid, CNodeState(strName));
    }
    // An inbound peer speaks first.
    if (!pnode->fInbound) PushNodeVersion(pnode, connman, GetTimeSeconds());
}

void FinalizeNode(NodeId nodeid, bool& fUpdateConnectionTime)
{
    fUpdateConnectionTime = false;
    LOCK(cs_main);
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);

    if (state->fHeadersSyncStarted) nHeadersSyncPeers--;
    // Any nonzero score, even 1, withholds the update.
    if (state->nBanScore == 0 && state->fHandshakeDone) fUpdateConnectionTime = true;
    // Must come before the state is erased: the map may hold iterators into this list, which dies
    // with the state.
    for (const CBlockRequest& request : state->listBlocksInFlight) mapBlocksInFlight.erase(request.hashBlock);
    EraseOrphansFromPeer(nodeid);
    ForgetInventoryRequestsOf(nodeid);
    nPreferredDownload -= state->fPreferredDownload;
    // A peer counts once however many validated blocks it has in flight: with 3 pending, this
    // still subtracts 1.
    nPeersWithValidatedDownloads -= (state->nValidatedInFlight != 0);
    assert(nPeersWithValidatedDownloads >= 0);

    mapNodeStates.erase(nodeid);

    if (mapNodeStates.empty()) {
        // With no peer left, nothing can be in flight or counted.
        assert(mapBlocksInFlight.empty());
        assert(nPreferredDownload == 0);
        assert(nPeersWithValidatedDownloads == 0);
    }
}

void Misbehaving(NodeId nodeid, int howmuch)
{
    if (howmuch == 0) return;
    CNodeState* state = GetNodeState(nodeid);
    if (state == nullptr) return;

    // Saturates: a whitelisted peer is never banned, so its score may keep growing.
    const int64_t nOldScore = state->nBanScore;
    // The sum is formed in 64 bits, so it cannot overflow before being clamped to the 32-bit
    // range.
    const int64_t nNewScore = std::clamp<int64_t>(nOldScore + howmuch, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
    state->nBanScore = static_cast<int32_t>(nNewScore);
    const int64_t nThreshold = GetArgInt64("-banscore", DEFAULT_BANSCORE_THRESHOLD);
    // Only the upward crossing counts. With a threshold of 100, going from 90 to 110 sets the
    // pending mark, while 110 to 130 is merely logged.
    if (nNewScore >= nThreshold && nOldScore < nThreshold) {
        banThresholdLog.Log("%s: %s (%d -> %d) BAN THRESHOLD EXCEEDED\n", "Misbehaving", state->strPeerName,
                            nOldScore, nNewScore);
        state->fBanPending = true;
    } else {
        misbehavingLog.Log("%s: %s (%d -> %d)\n", "Misbehaving", state->strPeerName, nOldScore, nNewScore);
    }
}

bool GetNodeStateStats(NodeId nodeid, CNodeStateStats& stats)
{
    LOCK(cs_main);
    const CNodeState* state = GetNodeState(nodeid);
    if (state == nullptr) return false;
    stats.nBanScore = state->nBanScore;
    stats.nBestKnownHeight = state->pindexPeerBest ? state->pindexPeerBest->nHeight : -1;
    stats.nCommonHeight = state->pindexCommonBlock ? state->pindexCommonBlock->nHeight : -1;
    stats.vInFlightHeights.clear();
    for (const CBlockRequest& request : state->listBlocksInFlight) {
        // Requests made from a hash alone have no known height and are left out, so this list can
        // be shorter than the number in flight.
        if (request.pindexBlock) stats.vInFlightHeights.push_back(request.pindexBlock->nHeight);
    }
    return true;
}

void ClearNodeStates()
{
    // The two counters below count flags held in these records, so they must drop to zero along
    // with the map.
    mapNodeStates.clear();
    nHeadersSyncPeers = 0;
    nPreferredDownload = 0;
}
