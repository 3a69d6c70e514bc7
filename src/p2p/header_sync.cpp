/*
 * Decides when a peer is asked for headers and when a slow header sync is given up. Starting a
 * sync sets a flag and a deadline in the peer's state and raises the shared nHeadersSyncPeers; the
 * timeout check reads all three and can reset them so that another peer takes over. Header
 * requests put off earlier go out once the best header is recent enough. pindexBestHeader is
 * dereferenced without a test, so it must be set beforehand.
 */
#include "p2p/header_sync.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "chainparams/consensus_params.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "util/adjusted_time.h"
#include "util/log.h"

#include <limits>

namespace {
// Marks a sync whose headers have caught up; the timeout check then returns at once.
constexpr int64_t NO_DEADLINE = std::numeric_limits<int64_t>::max();
} // namespace

bool IsHeaderRecent(const CBlockIndex* pindex, int64_t nAdjustedTime)
{
    return pindex->GetBlockTime() > nAdjustedTime - HEADERS_SYNC_RECENT_SECONDS;
}

// With no preferred peer at all, any peer that is neither a light client nor a one-shot connection
// will do.
bool IsFetchCandidate(const CNode* pto, const CNodeState& state)
{
    return state.fPreferredDownload || (nPreferredDownload == 0 && !pto->fLightClient && !pto->fOneShotConn);
}

void StartHeadersSyncIfDue(CNode* pto, CNodeState& state, CConnman& connman, const Consensus::Params& consensus,
                           bool fFetch, int64_t nNowMicros)
{
    if (state.fHeadersSyncStarted || pto->fLightClient || fImporting || fReindex) return;
    const int64_t nAdjustedTime = GetNetworkAdjustedTime();
    // The first sync goes to a preferred source; once the headers are recent, every peer gets one.
    if (!((nHeadersSyncPeers == 0 && fFetch) || IsHeaderRecent(pindexBestHeader, nAdjustedTime))) return;

    state.fHeadersSyncStarted = true;
    nHeadersSyncPeers++;
    // Adds one per-header allowance for each target spacing the best header lags: 6000 seconds
    // behind at a spacing of 150 gives 40. Multiplying first keeps the fraction; dividing first
    // would turn a lag of 100 seconds into 0.
    state.nHeadersSyncDeadline = nNowMicros + HEADERS_SYNC_TIMEOUT_BASE_MICROS +
                                 (nAdjustedTime - pindexBestHeader->GetBlockTime()) *
                                     HEADERS_SYNC_TIMEOUT_PER_HEADER_MICROS / consensus.nPowTargetSpacing;
    // From the parent, so that the answer is not empty when the peer has nothing newer: its first
    // header shows what the peer has.
    const CBlockIndex* pindexStart = pindexBestHeader->pprev ? pindexBestHeader->pprev : pindexBestHeader;
    LogPrint("net", "initial getheaders (%d) to peer=%d (startheight:%d)\n", pindexStart->nHeight, pto->nId,
             pto->nPeerStartHeight.load());
    connman.SendMsg(pto, 0, 0, NetCommand::GETHEADERS, chainActive.GetLocator(pindexStart), uint256());
}

void SendDelayedHeaderRequests(CNode* pto, CConnman& connman, const CChainParams& chainparams)
{
    const int64_t nDelay = chainparams.DelayGetHeadersTime();
    // While the best header is older than the delay, the queue is left untouched for a later call.
    if (nDelay == 0 || GetNetworkAdjustedTime() - nDelay > pindexBestHeader->GetBlockTime()) return;
    // Held across both the loop and the clear, so a hash queued meanwhile is not wiped unsent.
    LOCK(pto->cs_inventory);
    for (const uint256& hash : pto->vDelayedHeaderRequests) {
        LogPrint("net", "process delayed getheaders (%d) to peer=%d\n", pindexBestHeader->nHeight, pto->nId);
        connman.SendMsg(pto, 0, 0, NetCommand::GETHEADERS, chainActive.GetLocator(pindexBestHeader), hash);
    }
    pto->vDelayedHeaderRequests.clear();
}

bool HeadersSyncTimedOut(CNode* pto, CNodeState& state, int64_t nNowMicros)
{
    if (!state.fHeadersSyncStarted || state.nHeadersSyncDeadline == NO_DEADLINE) return false;
    if (IsHeaderRecent(pindexBestHeader, GetNetworkAdjustedTime())) {
        state.nHeadersSyncDeadline = NO_DEADLINE;
        return false;
    }
    // Only a sole sync is given up, and only when another preferred peer can take over.
    const bool fOtherPreferred = nPreferredDownload - static_cast<int>(state.fPreferredDownload) >= 1;
    // The preferred count includes this peer if it is preferred, hence the subtraction: if it is
    // the only one, no other is left and the sync goes on past its deadline.
    if (nNowMicros <= state.nHeadersSyncDeadline || nHeadersSyncPeers != 1 || !fOtherPreferred) return false;

    if (!pto->fWhitelistedPeer) {
        LogPrintf("Timeout downloading headers from peer=%d, disconnecting\n", pto->nId);
        pto->fDisconnectRequested = true;
        return true;
    }
    LogPrintf("Timeout downloading headers from whitelisted peer=%d, not disconnecting\n", pto->nId);
    // Undoes what StartHeadersSyncIfDue set. The count falls from 1 to 0, which lets a fetch
    // candidate start the sync even though the headers are still old.
    nHeadersSyncPeers--;
    state.fHeadersSyncStarted = false;
    state.nHeadersSyncDeadline = 0;
    return false;
}
