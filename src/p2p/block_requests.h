// The request half of the send cycle: peers that hold up the block download are dropped, and the
// blocks chosen for a peer and its due requests for other inventory go out as "getdata".
//
// Everything here requires cs_main and runs on the message-handler thread with the node's send
// lock.
#ifndef ZORVANE_P2P_BLOCK_REQUESTS_H
#define ZORVANE_P2P_BLOCK_REQUESTS_H

#include <cstdint>

class CConnman;
class CNode;
struct CNodeState;

namespace Consensus {
struct Params;
}

// A peer named as staller is dropped once the window has not moved for this long.
inline constexpr int64_t BLOCK_STALL_TIMEOUT_MICROS = 2 * 1000000;
// A block download may take this many microseconds per second of target spacing, plus the
// second figure per other peer that downloads blocks with validated headers.
inline constexpr int64_t BLOCK_TIMEOUT_BASE = 250000;
inline constexpr int64_t BLOCK_TIMEOUT_PER_PEER = 125000;

// Unless the peer is already marked: marks it for disconnection when it has stalled the window
// for more than BLOCK_STALL_TIMEOUT_MICROS, or when its oldest requested block has taken longer
// than the block timeout. Both are logged whatever the categories.
void CheckBlockDownloadTimeouts(CNode* pto, const CNodeState& state, const Consensus::Params& consensus,
                                int64_t nNowMicros);

// Unless the peer is marked for disconnection: asks it for up to MAX_BLOCKS_IN_FLIGHT_PER_PEER
// blocks in flight (a peer that serves blocks, when it is a fetch candidate or the node is past
// initial download), names a staller that holds up the window when the peer can be given
// nothing, then asks for each item of mapAskFor that is due at nNowMicros, still pending (in
// setAskFor: not answered nor released by a "notfound") and not had already, in time order, each
// noted to the stores that await it (NoteInventoryRequested): at most MAX_INVENTORY_PER_MESSAGE a
// call, so that a peer with many requests due holds up the others no longer than one "getdata"
// takes. Blocks come first; "getdata" messages carry at most MAX_INVENTORY_PER_MESSAGE entries.
// Items scheduled later, and those beyond the call's share, stay where they are.
void SendDataRequests(CNode* pto, CNodeState& state, CConnman& connman, const Consensus::Params& consensus,
                      bool fFetch, bool fInitialDownload, int64_t nNowMicros);

#endif // ZORVANE_P2P_BLOCK_REQUESTS_H
