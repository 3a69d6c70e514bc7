// The "version" message the node sends to a peer it dialled, and the two settings it announces
// there besides its chain height: the user agent and whether it wants transactions relayed.
#ifndef ZORVANE_P2P_VERSION_MESSAGE_H
#define ZORVANE_P2P_VERSION_MESSAGE_H

#include "net/node.h"

#include <cstdint>
#include <string>

class CConnman;

// "-blocksonly" when the option is not given.
inline constexpr bool DEFAULT_BLOCKSONLY = false;

// The node's user agent, built by start-up before any peer connects; empty until then.
extern std::string strUserAgent;
// Whether the node wants transactions relayed to it: false under "-blocksonly". Set by start-up
// before any peer connects.
extern bool fWantTxRelay;

// Queues our "version" on the node, serialized at INIT_PROTO_VERSION (the node's send version is
// not set yet), with nTime as our clock. The peer's address goes in only when it is routable and
// not one of our proxies; otherwise an all-zero address with port 0 carries the peer's services.
// Takes only the node's send lock.
void PushNodeVersion(CNode* pnode, CConnman& connman, int64_t nTime);

#endif // ZORVANE_P2P_VERSION_MESSAGE_H
