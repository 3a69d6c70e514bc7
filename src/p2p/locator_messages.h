// The requests a peer makes with a block locator: "getblocks" (announce the blocks after the
// fork point as inventory) and "getheaders" (send their headers), and "sendheaders", the peer's
// wish to hear of new blocks as headers.
#ifndef ZORVANE_P2P_LOCATOR_MESSAGES_H
#define ZORVANE_P2P_LOCATOR_MESSAGES_H

#include "serialize/streams.h"

class CConnman;
class CNode;

// The most blocks one "getblocks" announces.
inline constexpr int GETBLOCKS_LIMIT = 500;

// "getblocks": queues block inventory for the active blocks after the locator's fork point, up to
// the stop hash (exclusive) or GETBLOCKS_LIMIT blocks; at the limit, the last block's hash becomes
// the peer's hashContinueAfter. A pruning node offers only blocks it keeps for sure. Takes cs_main.
bool ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv);

// "getheaders": sends "headers" with the active headers after the locator's fork point (or, for an
// empty locator, the stop hash's header, on the active chain or not) up to and including the stop
// hash, at most MAX_HEADERS_PER_MESSAGE (chain_messages.h), and records the last one sent as the peer's best header
// sent. An unknown stop hash with an empty locator, or any request during initial download from
// a peer not whitelisted, gets no answer. Takes cs_main; the peer must have a state.
bool ProcessGetHeadersMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// "sendheaders": the peer prefers headers announcements from now on. Takes cs_main; the peer
// must have a state.
bool ProcessSendHeadersMessage(CNode* pfrom);

#endif // ZORVANE_P2P_LOCATOR_MESSAGES_H
