/*
 * Gathers what to ask of one peer and marks a peer that is too slow for disconnection.
 * SendDataRequests puts blocks first and then due inventory items into one list, which goes out as
 * one or more "getdata" messages. RequestBlocks may start the stall clock of a different peer, and
 * CheckBlockDownloadTimeouts acts on that clock when it is run for that peer. Disconnection is
 * only a flag here, and once it is set nothing more is requested from the peer.
 */
#include "p2p/block_requests.h"

#include "chain/chain.h"
#include "chainparams/consensus_params.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/already_have.h"
#include "p2p/block_download.h"
#include "p2p/chain_messages.h"
#include "p2p/find_blocks_to_request.h"
#include "p2p/message_limits.h"
#include "p2p/node_state.h"
#include "util/log.h"

#include <cassert>
#include <vector>

namespace {

void PushGetData(CNode* pto, CConnman& connman, std::vector<CInv>& vGetData)
{
    connman.SendMsg(pto, 0, 0, NetCommand::GETDATA, vGetData);
    LogPrint("net", "SendMessages -- GETDATA -- pushed size = %lu peer=%d\n", vGetData.size(), pto->nId);
    vGetData.clear();
}

// The state must be that of pto: MarkBlockInFlight raises its nInFlight through the node id, and
// the stall test at the end reads the raised count. Requires cs_main, as the download books do.
void RequestBlocks(CNode* pto, CNodeState& state, const Consensus::Params& consensus, int64_t nNowMicros,
                   std::vector<CInv>& vGetData)
{
    const BlocksToRequest choice =
        FindBlocksToRequest(pto->nId, MAX_BLOCKS_IN_FLIGHT_PER_PEER - state.nInFlight, consensus);
    for (const CBlockIndex* pindex : choice.vBlocks) {
        vGetData.push_back(CInv(MSG_BLOCK, pindex->GetBlockHash()));
        MarkBlockInFlight(pto->nId, pindex->GetBlockHash(), pindex);
        LogPrint("net", "Requesting block %s (%d) peer=%d\n", pindex->GetBlockHash().ToString(), pindex->nHeight,
                 pto->nId);
    }
    // Zero after the loop means that this peer has nothing outstanding and was given nothing new,
    // so the named staller is what keeps it idle.
    if (state.nInFlight == 0 && choice.nodeStaller != -1) {
        CNodeState* staller = GetNodeState(choice.nodeStaller);
        assert(staller != nullptr);
        // The first naming counts: the staller's own pass drops it once the window stays stuck.
        if (staller->nStallStartMicros == 0) {
            staller->nStallStartMicros = nNowMicros;
            LogPrint("net", "Stall started peer=%d\n", choice.nodeStaller);
        }
    }
}

// The queue is ordered by due time, so the walk stops at the first entry whose time has not come.
void RequestDueInventory(CNode* pto, CConnman& connman, int64_t nNowMicros, std::vector<CInv>& vGetData)
{
    // Per item, the log's text would cost more than the rest of the walk.
    const bool fLogNet = LogCategoryEnabled("net");
    // Counts items looked up, including those already known, but not entries dropped as answered;
    // what exceeds the limit stays queued for a later call.
    size_t nTaken = 0;
    while (!pto->fDisconnectRequested && !pto->mapAskFor.empty() && pto->mapAskFor.begin()->first <= nNowMicros &&
           nTaken < MAX_INVENTORY_PER_MESSAGE) {
        // A reference into the queue's first entry, so that entry may be erased only after the
        // last use of inv.
        const CInv& inv = pto->mapAskFor.begin()->second;
        // A hash that left setAskFor before its turn came was answered, or released by the peer's
        // "notfound".
        if (pto->setAskFor.count(inv.hash) == 0) {
            pto->mapAskFor.erase(pto->mapAskFor.begin());
            continue;
        }
        ++nTaken;
        if (AlreadyHaveInventory(inv)) {
            if (fLogNet) {
                LogPrint("net", "SendMessages -- GETDATA -- already have inv = %s peer=%d\n", inv.ToString(), pto->nId);
            }
            pto->setAskFor.erase(inv.hash);
        } else {
            // The request: the hash stays in setAskFor until the item arrives or the peer answers
            // "notfound"; the next announcer's turn comes when this one's retry interval is over.
            if (fLogNet) {
                LogPrint("net", "SendMessages -- GETDATA -- requesting inv = %s peer=%d\n", inv.ToString(), pto->nId);
            }
            vGetData.push_back(inv);
            NoteInventoryRequested(inv, pto->nId);
            // The list may already hold blocks: with a limit of 1000 and 16 blocks, 984 items fill
            // the first message and later ones start another.
            if (vGetData.size() >= MAX_INVENTORY_PER_MESSAGE) PushGetData(pto, connman, vGetData);
        }
        pto->mapAskFor.erase(pto->mapAskFor.begin());
    }
}

} // namespace

void CheckBlockDownloadTimeouts(CNode* pto, const CNodeState& state, const Consensus::Params& consensus,
                                int64_t nNowMicros)
{
    if (pto->fDisconnectRequested) return;
    // Zero means no stall is running; without the first test it would pass for a very old start.
    if (state.nStallStartMicros != 0 && state.nStallStartMicros < nNowMicros - BLOCK_STALL_TIMEOUT_MICROS) {
        LogPrintf("Peer=%d is stalling block download, disconnecting\n", pto->nId);
        pto->fDisconnectRequested = true;
        return;
    }
    if (state.listBlocksInFlight.empty()) return;
    // Other peers downloading at the same time share the bandwidth: each adds to the allowance.
    const int64_t nOtherPeers = nPeersWithValidatedDownloads - (state.nValidatedInFlight > 0 ? 1 : 0);
    // The constants are microseconds per second of spacing: if they were 1000000 and 500000, a
    // spacing of 150 with two other peers would allow 150 * 2000000 microseconds, or 300 seconds.
    const int64_t nTimeout = consensus.nPowTargetSpacing * (BLOCK_TIMEOUT_BASE + BLOCK_TIMEOUT_PER_PEER * nOtherPeers);
    // The start time belongs to the oldest request, so the allowance applies to one block at a
    // time and not to the whole batch.
    if (nNowMicros > state.nDownloadStartMicros + nTimeout) {
        LogPrintf("Timeout downloading block %s from peer=%d, disconnecting\n",
                  state.listBlocksInFlight.front().hashBlock.ToString(), pto->nId);
        pto->fDisconnectRequested = true;
    }
}

void SendDataRequests(CNode* pto, CNodeState& state, CConnman& connman, const Consensus::Params& consensus,
                      bool fFetch, bool fInitialDownload, int64_t nNowMicros)
{
    std::vector<CInv> vGetData;
    // During the initial download blocks are asked only of a peer with fFetch set, afterwards of
    // any that is not a light client. Inventory items below do not depend on either condition.
    if (!pto->fDisconnectRequested && !pto->fLightClient && (fFetch || !fInitialDownload) &&
        state.nInFlight < MAX_BLOCKS_IN_FLIGHT_PER_PEER) {
        RequestBlocks(pto, state, consensus, nNowMicros, vGetData);
    }
    RequestDueInventory(pto, connman, nNowMicros, vGetData);
    if (!vGetData.empty()) PushGetData(pto, connman, vGetData);
}
