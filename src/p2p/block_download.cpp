/*
 * Keeps two linked records of each requested block: an entry in the peer's own list and, under the
 * block's hash, an iterator to that entry, so a delivery finds its request without a search.
 * MarkBlockInFlight adds both with their counters, and MarkBlockReceived takes both off again.
 * Apart from these, NoteBlockAvailability and ResolveBlockAvailability raise a peer's best known
 * block, which PeerKnowsHeader reads.
 */
#include "p2p/block_download.h"

#include "chain/chainstate_globals.h"
#include "chainparams/consensus_params.h"
#include "p2p/peer_clock.h"
#include "util/adjusted_time.h"

#include <algorithm>
#include <cassert>

std::map<uint256, std::pair<NodeId, std::list<CBlockRequest>::iterator>> mapBlocksInFlight;
int nPeersWithValidatedDownloads = 0;

namespace {
CNodeState& RequireNodeState(NodeId nodeid)
{
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);
    return *state;
}

// The block index entry of hash when it carries chain work; null otherwise.
const CBlockIndex* KnownWithWork(const uint256& hash)
{
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
    return pindex != nullptr && pindex->nChainWork != 0 ? pindex : nullptr;
}

// On equal work the newer announcement replaces the older one; a block with less work changes
// nothing.
void RaisePeerBest(CNodeState& state, const CBlockIndex* pindex)
{
    if (state.pindexPeerBest == nullptr || pindex->nChainWork >= state.pindexPeerBest->nChainWork) {
        state.pindexPeerBest = pindex;
    }
}
} // namespace

void MarkBlockInFlight(NodeId nodeid, const uint256& hash, const CBlockIndex* pindex)
{
    CNodeState& state = RequireNodeState(nodeid);
    // Must run before the insert: otherwise the map entry below would be overwritten and the
    // earlier request would stay in its peer's list and counters for good.
    MarkBlockReceived(hash);

    const bool fValidated = pindex != nullptr;
    const auto it = state.listBlocksInFlight.insert(state.listBlocksInFlight.end(), {hash, pindex, fValidated});
    state.nInFlight++;
    if (fValidated) state.nValidatedInFlight++;
    // The clock starts only when the list goes from empty to one entry; later requests wait behind
    // that one.
    if (state.nInFlight == 1) state.nDownloadStartMicros = GetPeerTimeMicros();
    if (fValidated && state.nValidatedInFlight == 1) nPeersWithValidatedDownloads++;
    mapBlocksInFlight[hash] = std::make_pair(nodeid, it);
}

bool MarkBlockReceived(const uint256& hash)
{
    const auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight == mapBlocksInFlight.end()) return false;

    CNodeState& state = RequireNodeState(itInFlight->second.first);
    const auto itRequest = itInFlight->second.second;
    if (itRequest->fHeaderValidated) {
        state.nValidatedInFlight--;
        if (state.nValidatedInFlight == 0) nPeersWithValidatedDownloads--;
        assert(nPeersWithValidatedDownloads >= 0);
    }
    // With two blocks requested at second 0, the first arriving at second 40 moves the start to
    // 40, while the second arriving first leaves it at 0.
    if (itRequest == state.listBlocksInFlight.begin()) {
        // The next block's download counts from now, not from when this batch began.
        state.nDownloadStartMicros = std::max(state.nDownloadStartMicros, GetPeerTimeMicros());
    }
    state.listBlocksInFlight.erase(itRequest);
    state.nInFlight--;
    state.nStallStartMicros = 0;
    mapBlocksInFlight.erase(itInFlight);
    return true;
}

bool MarkBlockReceivedFrom(const uint256& hash, NodeId nodeid)
{
    const auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight == mapBlocksInFlight.end() || itInFlight->second.first != nodeid) return false;
    return MarkBlockReceived(hash);
}

void ResolveBlockAvailability(NodeId nodeid)
{
    CNodeState& state = RequireNodeState(nodeid);
    if (state.hashPeerUnknown.IsNull()) return;
    const CBlockIndex* pindex = KnownWithWork(state.hashPeerUnknown);
    if (pindex == nullptr) return;
    RaisePeerBest(state, pindex);
    state.hashPeerUnknown.SetNull();
}

void NoteBlockAvailability(NodeId nodeid, const uint256& hash)
{
    CNodeState& state = RequireNodeState(nodeid);
    // Only one unknown hash is kept per peer, so the old one gets its chance here before the new
    // one may overwrite it.
    ResolveBlockAvailability(nodeid);
    if (const CBlockIndex* pindex = KnownWithWork(hash)) {
        RaisePeerBest(state, pindex);
    } else {
        state.hashPeerUnknown = hash;
    }
}

bool PeerKnowsHeader(const CNodeState& state, const CBlockIndex* pindex)
{
    // Comparing at pindex's own height keeps branches apart: a best block at height 105 covers
    // block 100 of its branch, not a rival block 100.
    if (state.pindexPeerBest && state.pindexPeerBest->GetAncestor(pindex->nHeight) == pindex) return true;
    if (state.pindexLastHeaderSent && state.pindexLastHeaderSent->GetAncestor(pindex->nHeight) == pindex) return true;
    return false;
}

bool CanFetchDirectly(const Consensus::Params& consensusParams)
{
    const CBlockIndex* tip = chainActive.Tip();
    assert(tip != nullptr);
    // With a spacing of 150 the limit is 3000 seconds: a tip stamped 2999 seconds ago passes, one
    // of exactly 3000 does not.
    return tip->GetBlockTime() > GetNetworkAdjustedTime() - consensusParams.nPowTargetSpacing * 20;
}

// The lists and counters inside the peers' states are left as they are, so the invariants hold
// afterwards only if those states are cleared too.
void ClearBlocksInFlight()
{
    mapBlocksInFlight.clear();
    nPeersWithValidatedDownloads = 0;
}
