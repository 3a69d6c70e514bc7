#include "p2p/locator_messages.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/prune.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/chain_messages.h"
#include "p2p/node_state.h"
#include "primitives/block_locator.h"
#include "util/log.h"
#include "validation/chainstate_queries.h"

#include <cassert>
#include <vector>

namespace {

// The active entry after the locator's fork point; null when the fork point is the tip.
const CBlockIndex* FirstAfterFork(const CBlockLocator& locator)
{
    const CBlockIndex* pindex = FindForkInGlobalIndex(chainActive, locator);
    return pindex ? chainActive.Next(pindex) : nullptr;
}

int HeightOrNone(const CBlockIndex* pindex) { return pindex ? pindex->nHeight : -1; }

// A pruning node surely keeps the blocks this far below its tip; announcing older ones could make
// the peer ask for blocks that are gone by the time it does.
int PrunedBlocksLikelyToHave()
{
    return static_cast<int>(MIN_BLOCKS_TO_KEEP) - static_cast<int>(3600 / Params().GetConsensus().nPowTargetSpacing);
}

} // namespace

bool ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    LOCK(cs_main);
    const CBlockIndex* pindex = FirstAfterFork(locator);
    int nLimit = GETBLOCKS_LIMIT;
    LogPrint("net", "getblocks %d to %s limit %d from peer=%d\n", HeightOrNone(pindex),
             hashStop.IsNull() ? "end" : hashStop.ToString(), nLimit, pfrom->nId);
    for (; pindex != nullptr; pindex = chainActive.Next(pindex)) {
        if (pindex->GetBlockHash() == hashStop) {
            LogPrint("net", "  getblocks stopping at %d %s\n", pindex->nHeight, pindex->GetBlockHash().ToString());
            break;
        }
        if (fPruneMode && (!(pindex->nStatus & BLOCK_HAVE_DATA) ||
                           pindex->nHeight <= chainActive.Tip()->nHeight - PrunedBlocksLikelyToHave())) {
            LogPrint("net", " getblocks stopping, pruned or too old block at %d %s\n", pindex->nHeight,
                     pindex->GetBlockHash().ToString());
            break;
        }
        pfrom->PushInventory(CInv(MSG_BLOCK, pindex->GetBlockHash()));
        if (--nLimit <= 0) {
            // The peer asks for the next batch when it requests this block (see ProcessGetData).
            LogPrint("net", "  getblocks stopping at limit %d %s\n", pindex->nHeight, pindex->GetBlockHash().ToString());
            pfrom->hashContinueAfter = pindex->GetBlockHash();
            break;
        }
    }
    return true;
}

bool ProcessGetHeadersMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    LOCK(cs_main);
    if (IsInitialBlockDownload() && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "Ignoring getheaders from peer=%d because node is in initial block download\n", pfrom->nId);
        return true;
    }
    CNodeState* nodestate = GetNodeState(pfrom->nId);
    assert(nodestate != nullptr);

    const CBlockIndex* pindex = nullptr;
    if (locator.IsNull()) {
        // The peer asks for one header it heard of, wherever it lies.
        pindex = LookupBlockIndex(mapBlockIndex, hashStop);
        if (pindex == nullptr) return true;
    } else {
        pindex = FirstAfterFork(locator);
    }

    // Blocks without transactions: each header is followed by a transaction count of 0.
    std::vector<CBlock> vHeaders;
    LogPrint("net", "getheaders %d to %s from peer=%d\n", HeightOrNone(pindex), hashStop.ToString(), pfrom->nId);
    for (; pindex != nullptr; pindex = chainActive.Next(pindex)) {
        vHeaders.emplace_back(pindex->GetBlockHeader());
        if (vHeaders.size() >= MAX_HEADERS_PER_MESSAGE || pindex->GetBlockHash() == hashStop) break;
    }
    // Ran off the chain or sent nothing: the peer is assumed to follow our tip.
    nodestate->pindexLastHeaderSent = pindex ? pindex : chainActive.Tip();
    connman.SendMsg(pfrom, 0, 0, NetCommand::HEADERS, vHeaders);
    return true;
}

bool ProcessSendHeadersMessage(CNode* pfrom)
{
    LOCK(cs_main);
    CNodeState* nodestate = GetNodeState(pfrom->nId);
    assert(nodestate != nullptr);
    nodestate->fPrefersHeaders = true;
    return true;
}
