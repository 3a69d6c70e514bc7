// The choice of the blocks to ask a peer for: the next ones of its chain that the node lacks and
// nobody is fetching, within a window of the chain above the last block both sides have, so that
// all peers together fill the window and one slow peer holds up little of it.
#ifndef ZORVANE_P2P_FIND_BLOCKS_TO_REQUEST_H
#define ZORVANE_P2P_FIND_BLOCKS_TO_REQUEST_H

#include "net/node.h"

#include <vector>

class CBlockIndex;

namespace Consensus {
struct Params;
}

// Blocks are requested at most this far above the peer's last common block.
inline constexpr int DOWNLOAD_WINDOW = 1024;
// The walk up the peer's chain reads at least this many entries per step.
inline constexpr int ANCESTOR_FETCH_BATCH = 128;

// The last entry both chains share. Both must be non-null and share a genesis (assertion).
const CBlockIndex* FindCommonAncestor(const CBlockIndex* pa, const CBlockIndex* pb);

// What to ask a peer for: blocks lowest first, and the peer whose in-flight block holds up the
// window when this peer could give nothing but the block just beyond it (-1 for none).
struct BlocksToRequest {
    std::vector<const CBlockIndex*> vBlocks;
    NodeId nodeStaller = -1;
};

// Up to count blocks to request from the peer (none for 0). Nothing is chosen when the peer's best
// block is unknown or has less work than the active tip or the network's minimum; the search
// stops at the first invalid entry of the peer's chain. Moves the peer's
// pindexCommonBlock up to the last block of its chain the node has in full. Requires cs_main, a
// state for the peer and an active tip.
BlocksToRequest FindBlocksToRequest(NodeId nodeid, unsigned int count, const Consensus::Params& consensus);

#endif // ZORVANE_P2P_FIND_BLOCKS_TO_REQUEST_H
