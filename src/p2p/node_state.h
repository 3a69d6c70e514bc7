// The peer logic's record of each peer connection: what it knows of the peer's chain, what it
// asked the peer for, and how badly the peer behaved; the ban score; and the copy of the record
// that the RPC layer shows.
//
// Every state and counter here is guarded by cs_main. Lock order: cs_main before a node's
// cs_filter and before the pool's lock; cs_vNodes alone or after cs_main.
#ifndef ZORVANE_P2P_NODE_STATE_H
#define ZORVANE_P2P_NODE_STATE_H

#include "net/node.h"
#include "p2p/mempool_answer.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;
class CConnman;

// The longest reject reason sent to a peer.
inline constexpr size_t MAX_REJECT_REASON_LENGTH = 111;
// The ban threshold ("-banscore") when the option is not given.
inline constexpr int DEFAULT_BANSCORE_THRESHOLD = 100;

// A reject to send to a peer about a block it supplied.
struct CBlockRejectNote {
    uint8_t nRejectCode;
    std::string strRejectReason;
    uint256 hashBlock;
};

// A block requested from a peer and not received yet.
struct CBlockRequest {
    uint256 hashBlock;
    const CBlockIndex* pindexBlock; // null when the request was made from a hash alone
    bool fHeaderValidated;          // exactly when pindexBlock is set
};

struct CNodeState {
    explicit CNodeState(const std::string& strPeerNameIn) : strPeerName(strPeerNameIn) {}

    // "verack" arrived on an outbound connection to a network peer (not the node's own flag).
    bool fHandshakeDone = false;
    // Only Misbehaving changes it.
    int32_t nBanScore = 0;
    // The score crossed the ban threshold; the send cycle acts on it and clears it.
    bool fBanPending = false;
    std::string strPeerName;
    std::vector<CBlockRejectNote> vBlockRejects;
    // The best block the peer is known to have; moves only to entries with at least its work.
    const CBlockIndex* pindexPeerBest = nullptr;
    // The last block the peer announced that the block index did not know yet; zero for none.
    uint256 hashPeerUnknown;
    // The last block both sides have in full: where the download search starts.
    const CBlockIndex* pindexCommonBlock = nullptr;
    // The best header sent to the peer.
    const CBlockIndex* pindexLastHeaderSent = nullptr;
    // Headers synchronisation started with this peer; counted in nHeadersSyncPeers.
    bool fHeadersSyncStarted = false;
    // Microseconds; the largest int64 means none.
    int64_t nHeadersSyncDeadline = 0;
    // Microseconds since this peer stalls the download window; 0 when not stalling.
    int64_t nStallStartMicros = 0;
    // Oldest first. Entries never move, so mapBlocksInFlight may hold iterators into it.
    std::list<CBlockRequest> listBlocksInFlight;
    // Microseconds: when the oldest entry of listBlocksInFlight started downloading.
    int64_t nDownloadStartMicros = 0;
    int32_t nInFlight = 0;
    int32_t nValidatedInFlight = 0;
    // Counted in nPreferredDownload.
    bool fPreferredDownload = false;
    // The peer asked for block announcements as headers.
    bool fPrefersHeaders = false;
    // What its "mempool" answers have covered.
    CMempoolAnswerState mempoolAnswer;
};

// What the RPC layer shows of a state ("banscore", "synced_headers", "synced_blocks",
// "inflight"): heights are -1 for an unknown block.
struct CNodeStateStats {
    int nBanScore = 0;
    int nBestKnownHeight = -1;
    int nCommonHeight = -1;
    std::vector<int> vInFlightHeights;
};

// The states by peer id, each from InitializeNode to FinalizeNode of its id. Guarded by cs_main.
extern std::map<NodeId, CNodeState> mapNodeStates;
// States with fHeadersSyncStarted, and with fPreferredDownload. Guarded by cs_main.
extern int nHeadersSyncPeers;
extern int nPreferredDownload;

// The state of the id, or null. Requires cs_main; callers that handle a node treat a missing
// state as an internal error.
CNodeState* GetNodeState(NodeId nodeid);

// Creates the state of a new node (an existing state of the id is kept); an outbound node is
// sent our "version". The node-initialise slot; takes cs_main for the insertion only.
void InitializeNode(CNode* pnode, CConnman& connman);
// Removes the state of a departing node and everything the peer logic keeps for it: its blocks
// in flight, its orphans and the items the stores await from it. Sets fUpdateConnectionTime when
// the connection manager should record a good connection: an outbound network peer that finished
// its handshake with a score of 0. The node-finalise slot; the id must have a state. Takes
// cs_main. When the last state goes, the download books must be empty: anything else stops the
// program.
void FinalizeNode(NodeId nodeid, bool& fUpdateConnectionTime);

// Adds howmuch to the peer's ban score and marks the ban pending when the score crosses the
// "-banscore" threshold upwards (logged as "BAN THRESHOLD EXCEEDED"); every change is logged.
// Nothing happens for 0 or an id without a state. Requires cs_main.
void Misbehaving(NodeId nodeid, int howmuch);

// Fills stats from the id's state; false, stats untouched, when it has none. Takes cs_main.
bool GetNodeStateStats(NodeId nodeid, CNodeStateStats& stats);

// Forgets every state and zeroes the counters: the peer logic's test-only reset. Requires cs_main.
void ClearNodeStates();

#endif // ZORVANE_P2P_NODE_STATE_H
