// The "reject" message: the node tells a peer which of its messages it refused and why.
#ifndef ZORVANE_P2P_REJECT_MESSAGE_H
#define ZORVANE_P2P_REJECT_MESSAGE_H

#include "serialize/uint256.h"

#include <string>

class CConnman;
class CNode;

// Queues "reject" with the refused command, the code (one byte on the wire: a code below
// REJECT_INTERNAL) and the reason, at nVersion (0 for the node's send version; INIT_PROTO_VERSION
// while the peer's version is not known yet). The second form adds the hash of the block or
// transaction refused. Takes the node's send lock.
void PushRejectMessage(CConnman& connman, CNode* pnode, int nVersion, const std::string& strCommand, unsigned int nCode,
                       const std::string& strReason);
void PushRejectMessage(CConnman& connman, CNode* pnode, int nVersion, const std::string& strCommand, unsigned int nCode,
                       const std::string& strReason, const uint256& hash);

#endif // ZORVANE_P2P_REJECT_MESSAGE_H
