// The inventory messages of a peer: "inv" (items it announces, requested when new), "getdata"
// (items it asks for, queued and served), "notfound" (items it was asked for and lacks) and
// "mempool" (a request for the pool's transactions as inventory).
#ifndef ZORVANE_P2P_INVENTORY_MESSAGES_H
#define ZORVANE_P2P_INVENTORY_MESSAGES_H

#include "serialize/streams.h"

#include <atomic>
#include <cstddef>

class CConnman;
class CNode;

// The most entries a received "inv" or "getdata" may hold; the size of each "inv" of the
// "mempool" answer.
inline constexpr size_t MAX_INV_ITEMS = 50000;
// "-whitelistrelay": transactions of whitelisted peers are taken under "-blocksonly" too.
inline constexpr bool DEFAULT_WHITELISTRELAY = true;

// Whether the peer's transactions and transaction inventory are taken: always while we want
// transactions relayed, else only from a whitelisted peer with "-whitelistrelay".
bool AcceptsTransactionsFrom(const CNode* pfrom);

// "inv": marks every entry of a known type as known to the peer (until its request map is full: the
// rest of the message's entries other than blocks are then dropped, noted once); a new block is
// answered with "getheaders" from our best header (put off on a network that delays header requests
// while the best header is old), and fetched at once when the tip is recent and the peer has fewer
// than MAX_BLOCKS_IN_FLIGHT_PER_PEER blocks in flight (a "getdata" for each slice that has any); a
// block already in flight is not asked for again. New other items are scheduled for request
// (AskFor) outside initial download, import and reindexing; a blocks-only peer's are only logged.
// Unknown types are skipped. More than MAX_INV_ITEMS entries cost 20 points and refuse the message.
// Handles the first MAX_INVENTORY_PER_TURN entries and keeps the rest in the peer's pendingInv, for
// ContinueInvMessage in its next turns; the peer may have none pending. Takes cs_main; the peer must
// have a state.
bool ProcessInvMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman,
                       const std::atomic<bool>& interruptMsgProc);
// The next MAX_INVENTORY_PER_TURN entries of the peer's pending "inv" (entries dropped for a full
// request map, and unknown types while "net" is not logged, do not count); the message's dropped
// entries are noted at its end. With the interrupt flag set, the rest is dropped. Takes cs_main.
void ContinueInvMessage(CNode* pfrom, CConnman& connman, const std::atomic<bool>& interruptMsgProc);

// "getdata": appends the entries to the peer's getdata queue and serves it (ProcessGetData); what
// is left is served before the peer's next message. More than MAX_INV_ITEMS entries cost 20
// points and refuse the message.
bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman,
                           const std::atomic<bool>& interruptMsgProc);

// "notfound": ends the peer's requests of the items named, so that the next announcer of each is
// asked at once (ReleaseAskFor); items it was not asked for, and blocks, are ignored, and so is a
// list of more than MAX_INV_ITEMS. Takes no node lock.
bool ProcessNotFoundMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// "mempool": announces the pool transactions the peer's filter matches and the peer does not
// know (its known-inventory filter: announced by either side, by an earlier answer too), in "inv"
// messages of at most MAX_INV_ITEMS; what is announced becomes known. The first answer of a
// connection looks at the whole pool, a repeat only at what entered it since the answer before;
// after a change of the peer's filter the whole pool again, at most once a minute
// (p2p/mempool_answer.h). Over the upload target a peer that is not whitelisted is disconnected
// instead. Takes cs_main for the peer's record alone, the pool's lock for a copy of the hashes,
// then the peer's cs_inventory and cs_filter in turn.
bool ProcessMempoolMessage(CNode* pfrom, CConnman& connman);

#endif // ZORVANE_P2P_INVENTORY_MESSAGES_H
