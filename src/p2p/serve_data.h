// Answering "getdata": the items a peer asked for wait in its getdata queue, and ProcessGetData
// works them off in order, sending each item the node has in the message of its type and the rest
// in one "notfound". Blocks and filtered blocks come from the block files (one per call), other
// items from the relay map, the pool, and the stores of the masternode layer, governance and the
// mixing layer.
#ifndef ZORVANE_P2P_SERVE_DATA_H
#define ZORVANE_P2P_SERVE_DATA_H

#include <atomic>
#include <cstdint>

class CConnman;
class CNode;

namespace Consensus {
struct Params;
}

// A block outside the active chain is served only while it is younger than this, in time and in
// proof-equivalent time, than the best header.
inline constexpr int64_t MAX_SIDE_BLOCK_AGE = 30 * 24 * 60 * 60;
// Over the upload target, blocks this much older than the best header count as historical.
inline constexpr int64_t HISTORICAL_BLOCK_AGE = 7 * 24 * 60 * 60;

// Handles the peer's getdata queue from its front while its sending is not paused, up to and
// including the first block or filtered block, at most MAX_INVENTORY_PER_TURN items a call;
// handled items leave the queue, and the known non-block items of the call that could not be
// served go out in one "notfound". Unknown blocks and unknown
// types get no answer. Over the historical upload target a peer that is not whitelisted and asks
// for an old or a filtered block is disconnected. A stored block that cannot be read is a storage
// fault: the node aborts (AbortNode: logged, shown, shutdown requested) and sends nothing for
// it. A raised interrupt flag returns at once, the queue untouched. Takes cs_main for its whole
// run; the caller holds no node lock. Message-handler thread.
void ProcessGetData(CNode* pfrom, const Consensus::Params& consensusParams, CConnman& connman,
                    const std::atomic<bool>& interruptMsgProc);

#endif // ZORVANE_P2P_SERVE_DATA_H
