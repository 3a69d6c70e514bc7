/*
 * Chooses the blocks to ask a peer for by walking up its best chain from the last block shared
 * with it, passing over those already held or in flight. The starting point is kept in the peer's
 * state and moves up as blocks arrive, so each call resumes where the chain is complete.
 */
#include "p2p/find_blocks_to_request.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/consensus_params.h"
#include "p2p/block_download.h"
#include "p2p/node_state.h"
#include "serialize/arith_uint256.h"

#include <algorithm>
#include <cassert>

// Brings the higher entry down to the other's height, then steps both back together, so the first
// match is the fork point. For heights 120 and 100 with a fork at 97, the first jumps to 100 and
// both then take three steps.
const CBlockIndex* FindCommonAncestor(const CBlockIndex* pa, const CBlockIndex* pb)
{
    if (pa->nHeight > pb->nHeight) {
        pa = pa->GetAncestor(pb->nHeight);
    } else if (pb->nHeight > pa->nHeight) {
        pb = pb->GetAncestor(pa->nHeight);
    }
    while (pa != pb && pa && pb) {
        pa = pa->pprev;
        pb = pb->pprev;
    }
    assert(pa == pb);
    return pa;
}

BlocksToRequest FindBlocksToRequest(NodeId nodeid, unsigned int count, const Consensus::Params& consensus)
{
    BlocksToRequest result;
    if (count == 0) return result;
    std::vector<const CBlockIndex*>& vBlocks = result.vBlocks;
    vBlocks.reserve(count);
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);
    ResolveBlockAvailability(nodeid);

    const CBlockIndex* pindexBest = state->pindexPeerBest;
    if (pindexBest == nullptr || pindexBest->nChainWork < chainActive.Tip()->nChainWork ||
        pindexBest->nChainWork < UintToArith256(consensus.nMinimumChainWork)) {
        return result;
    }

    if (state->pindexCommonBlock == nullptr) {
        // Only a first guess, at the lower of the two heights; it may lie off the peer's chain,
        // which the next step corrects.
        state->pindexCommonBlock = chainActive[std::min(pindexBest->nHeight, chainActive.Height())];
    }
    // The peer may have reorganised since: fall back to where the chains meet.
    state->pindexCommonBlock = FindCommonAncestor(state->pindexCommonBlock, pindexBest);
    if (state->pindexCommonBlock == pindexBest) return result;

    const int nWindowEnd = state->pindexCommonBlock->nHeight + DOWNLOAD_WINDOW;
    // One beyond the window, to see whether the window is stalled.
    const int nMaxHeight = std::min(pindexBest->nHeight, nWindowEnd + 1);
    NodeId nodeWaitingFor = -1;
    const CBlockIndex* pindexWalk = state->pindexCommonBlock;
    std::vector<const CBlockIndex*> vToFetch;
    while (pindexWalk->nHeight < nMaxHeight) {
        // The loop returns once count blocks are chosen, so this unsigned subtraction cannot wrap.
        // With a common block at 1000, a peer at 5000 and a count of 16, the window ends at 2024
        // and the walk at 2025: eight batches of 128 reach 2024, and a ninth reads the single
        // entry 2025.
        const int nMissing = static_cast<int>(count - vBlocks.size());
        const int nToFetch = std::min(nMaxHeight - pindexWalk->nHeight, std::max(nMissing, ANCESTOR_FETCH_BATCH));
        // One skip-list lookup per batch; the entries below it come through their parents.
        pindexWalk = pindexBest->GetAncestor(pindexWalk->nHeight + nToFetch);
        vToFetch.resize(nToFetch);
        vToFetch[nToFetch - 1] = pindexWalk;
        for (int i = nToFetch - 1; i > 0; i--) vToFetch[i - 1] = vToFetch[i]->pprev;

        for (const CBlockIndex* pindex : vToFetch) {
            if (!pindex->IsValid(BLOCK_VALID_TREE)) return result; // the peer's chain is invalid
            if ((pindex->nStatus & BLOCK_HAVE_DATA) || chainActive.Contains(pindex)) {
                // A block that is held but has nChainTx 0 is skipped without moving the common
                // block, because something below it is still lacking. nWindowEnd stays as
                // computed, so the window itself moves only on the next call.
                if (pindex->nChainTx != 0) state->pindexCommonBlock = pindex;
                continue;
            }
            const auto itInFlight = mapBlocksInFlight.find(pindex->GetBlockHash());
            if (itInFlight == mapBlocksInFlight.end()) {
                if (pindex->nHeight > nWindowEnd) {
                    // The window is full of blocks others fetch: the first of them holds it up.
                    if (vBlocks.empty() && nodeWaitingFor != nodeid) result.nodeStaller = nodeWaitingFor;
                    return result;
                }
                vBlocks.push_back(pindex);
                if (vBlocks.size() == count) return result;
            } else if (nodeWaitingFor == -1) {
                // The walk goes upwards, so this keeps the peer fetching the lowest block in
                // flight.
                nodeWaitingFor = itInFlight->second.first;
            }
        }
    }
    return result;
}
