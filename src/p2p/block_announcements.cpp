#include "p2p/block_announcements.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/block_download.h"
#include "p2p/node_state.h"
#include "p2p/validation_listener.h"
#include "primitives/block.h"
#include "util/log.h"
#include "validation/handed_blocks.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

const CBlockIndex* RequireIndex(const uint256& hash)
{
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
    assert(pindex != nullptr);
    return pindex;
}

// The headers to send, oldest first, and the newest of them; false when the queue cannot go out
// as headers. A queue of headers the peer all knows gives true and an empty list.
bool CollectHeaders(const std::vector<uint256>& vHashes, const CNodeState& state, std::vector<CBlock>& vHeaders,
                    const CBlockIndex*& pindexBest)
{
    bool fFoundStart = false;
    for (const uint256& hash : vHashes) {
        const CBlockIndex* pindex = RequireIndex(hash);
        // A block may have left the active chain in a reorganisation after it was queued.
        if (chainActive[pindex->nHeight] != pindex) return false;
        if (pindexBest != nullptr && pindex->pprev != pindexBest) return false;
        // Advances for skipped headers too, so the next hash is still tested against its
        // predecessor. With the peer at 100 and blocks 100, 101 and 102 queued, 100 is skipped,
        // 101 starts the list and 102 follows without another check of what the peer knows.
        pindexBest = pindex;
        if (fFoundStart) {
            vHeaders.emplace_back(pindex->GetBlockHeader());
        } else if (PeerKnowsHeader(state, pindex)) {
            continue;
        } else if (pindex->pprev == nullptr || PeerKnowsHeader(state, pindex->pprev)) {
            // The peer can connect this header: the rest follow it.
            fFoundStart = true;
            vHeaders.emplace_back(pindex->GetBlockHeader());
        } else {
            // The peer is not known to have the parent, so the header might not connect for it;
            // the caller falls back to inventory.
            return false;
        }
    }
    return true;
}

void SendHeaders(CNode* pto, CNodeState& state, CConnman& connman, const std::vector<CBlock>& vHeaders,
                 const CBlockIndex* pindexBest)
{
    if (vHeaders.size() > 1) {
        LogPrint("net", "%s: %u headers, range (%s, %s), to peer=%d\n", "SendMessages", vHeaders.size(),
                 vHeaders.front().GetHash().ToString(), vHeaders.back().GetHash().ToString(), pto->nId);
    } else {
        LogPrint("net", "%s: sending header %s to peer=%d\n", "SendMessages", vHeaders.front().GetHash().ToString(),
                 pto->nId);
    }
    connman.SendMsg(pto, 0, 0, NetCommand::HEADERS, vHeaders);
    state.pindexLastHeaderSent = pindexBest;
}

// Only the newest block goes out as inventory; the peer asks for the rest through its headers.
void QueueNewestAsInventory(CNode* pto, const CNodeState& state, const uint256& hash)
{
    const CBlockIndex* pindex = RequireIndex(hash);
    // Being off the active chain is only logged; the block can still be announced.
    if (!chainActive.Contains(pindex)) {
        LogPrint("net", "Announcing block %s not on main chain (tip=%s)\n", hash.ToString(),
                 chainActive.Tip()->GetBlockHash().ToString());
    }
    if (!PeerKnowsHeader(state, pindex)) {
        pto->PushInventory(CInv(MSG_BLOCK, hash));
        LogPrint("net", "%s: sending inv peer=%d hash=%s\n", "SendMessages", pto->nId, hash.ToString());
    }
}

} // namespace

void AnnounceBlocks(CNode* pto, CNodeState& state, CConnman& connman)
{
    LOCK(pto->cs_inventory);
    // A block the node made or was handed is named only once it is on the disk; the queue waits
    // whole, so that it goes out in order.
    if (std::any_of(pto->vBlocksToAnnounce.begin(), pto->vBlocksToAnnounce.end(), AwaitsSync)) return;
    bool fRevertToInv = !state.fPrefersHeaders || pto->vBlocksToAnnounce.size() > static_cast<size_t>(BLOCK_ANNOUNCE_LIMIT);
    ResolveBlockAvailability(pto->nId);

    std::vector<CBlock> vHeaders;
    const CBlockIndex* pindexBest = nullptr;
    if (!fRevertToInv) fRevertToInv = !CollectHeaders(pto->vBlocksToAnnounce, state, vHeaders, pindexBest);

    if (!fRevertToInv && !vHeaders.empty()) {
        SendHeaders(pto, state, connman, vHeaders, pindexBest);
    } else if (fRevertToInv && !pto->vBlocksToAnnounce.empty()) {
        QueueNewestAsInventory(pto, state, pto->vBlocksToAnnounce.back());
    }
    pto->vBlocksToAnnounce.clear();
}
