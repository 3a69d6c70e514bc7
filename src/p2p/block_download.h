// The books of the block download: which block is requested from which peer and since when, how
// many of those requests rest on a validated header, the best block each peer is known to have,
// and whether the tip is recent enough to fetch announced blocks at once. A block is in flight
// from at most one peer at a time.
//
// Everything here requires cs_main, which guards the books and the peers' states. Operations that
// take a node id require that the id has a state: a missing one stops the program.
//
// Invariants: a hash is in mapBlocksInFlight at most once and its entry points into its peer's
// list; for every state nInFlight is the length of listBlocksInFlight and nValidatedInFlight the
// number of its validated entries; nPeersWithValidatedDownloads counts the states whose
// nValidatedInFlight is not 0.
#ifndef ZORVANE_P2P_BLOCK_DOWNLOAD_H
#define ZORVANE_P2P_BLOCK_DOWNLOAD_H

#include "p2p/node_state.h"

#include <list>
#include <map>
#include <utility>

namespace Consensus {
struct Params;
}

// Block hash to the peer it is requested from and the request in that peer's list.
extern std::map<uint256, std::pair<NodeId, std::list<CBlockRequest>::iterator>> mapBlocksInFlight;
extern int nPeersWithValidatedDownloads;

// Records that the block is requested from the peer (pindex null when only its hash is known),
// forgetting any earlier request of it from whatever peer.
void MarkBlockInFlight(NodeId nodeid, const uint256& hash, const CBlockIndex* pindex);
// Takes the block off the books; false (nothing changes) when it was not in flight. Delivering
// the peer's oldest request restarts its download clock now, and any delivery ends a stall.
bool MarkBlockReceived(const uint256& hash);
// The same for a block that arrived from nodeid: only when it is in flight from that peer. A copy
// from another peer, damaged where the block hash does not reach (its transactions), takes no
// request. Requires cs_main.
bool MarkBlockReceivedFrom(const uint256& hash, NodeId nodeid);
// Makes the peer's last unknown announcement its best block once the block index knows it with
// some chain work (and at least the work of the best block it has).
void ResolveBlockAvailability(NodeId nodeid);
// Records that the peer announced or sent the block.
void NoteBlockAvailability(NodeId nodeid, const uint256& hash);
// Whether the peer is known to have the header: its best block or the best header sent to it
// descends from (or is) pindex.
bool PeerKnowsHeader(const CNodeState& state, const CBlockIndex* pindex);
// Whether the active tip is younger than 20 target spacings of network-adjusted time. Requires
// an active tip.
bool CanFetchDirectly(const Consensus::Params& consensusParams);

// Empties the books: the peer logic's test-only reset. Requires cs_main.
void ClearBlocksInFlight();

#endif // ZORVANE_P2P_BLOCK_DOWNLOAD_H
