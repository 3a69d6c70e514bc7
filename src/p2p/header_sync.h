// Header synchronisation with a peer, as the send cycle drives it: which peers are asked for
// headers and when, the requests the inventory handler put off, and the deadline of a sync that
// does not progress.
//
// Everything here requires cs_main and runs on the message-handler thread; the best header is the
// chain state's pindexBestHeader, which must be set (the send cycle sets it to the tip first).
#ifndef ZORVANE_P2P_HEADER_SYNC_H
#define ZORVANE_P2P_HEADER_SYNC_H

#include <cstdint>

class CBlockIndex;
class CChainParams;
class CConnman;
class CNode;
struct CNodeState;

namespace Consensus {
struct Params;
}

// The best header is recent when its time is later than adjusted time minus this.
inline constexpr int64_t HEADERS_SYNC_RECENT_SECONDS = 6 * 60 * 60;
// A sync's deadline: this from its start, plus this per header expected to be missing.
inline constexpr int64_t HEADERS_SYNC_TIMEOUT_BASE_MICROS = 15 * 60 * 1000000LL;
inline constexpr int64_t HEADERS_SYNC_TIMEOUT_PER_HEADER_MICROS = 1000;

// pindex's time is later than nAdjustedTime - HEADERS_SYNC_RECENT_SECONDS.
bool IsHeaderRecent(const CBlockIndex* pindex, int64_t nAdjustedTime);

// Whether the peer is a block source to fetch from: a preferred one, or, while no peer is
// preferred, any that serves blocks and is not a one-shot connection.
bool IsFetchCandidate(const CNode* pto, const CNodeState& state);

// Starts the sync with a peer that serves blocks when none has started yet, outside an import
// or reindex, if the peer is a fetch candidate while no sync runs or once the best header is
// recent: counts the peer in nHeadersSyncPeers, arms its deadline and sends "getheaders" from
// the best header's parent with no stop hash.
void StartHeadersSyncIfDue(CNode* pto, CNodeState& state, CConnman& connman, const Consensus::Params& consensus,
                           bool fFetch, int64_t nNowMicros);

// With a non-zero header delay on the network, once the best header is no older than the delay:
// one "getheaders" from the best header up to each put-off hash, in order, and the list emptied.
// Takes the node's cs_inventory.
void SendDelayedHeaderRequests(CNode* pto, CConnman& connman, const CChainParams& chainparams);

// Disarms a running sync's deadline once the best header is recent. A sync past its deadline that
// is the only one while another preferred peer exists ends: a plain peer is marked for
// disconnection (true: the send cycle ends for it), a whitelisted one keeps its connection and
// the sync is reset so that it can start again, with this or another peer.
bool HeadersSyncTimedOut(CNode* pto, CNodeState& state, int64_t nNowMicros);

#endif // ZORVANE_P2P_HEADER_SYNC_H
