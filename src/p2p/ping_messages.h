// Latency measurement: a peer's "ping" is answered with "pong", and a "pong" ends the ping the
// send cycle started (its nonce matches) with the round trip recorded.
#ifndef ZORVANE_P2P_PING_MESSAGES_H
#define ZORVANE_P2P_PING_MESSAGES_H

#include "serialize/streams.h"

#include <cstdint>

class CConnman;
class CNode;

// Peers above this version carry a nonce in "ping" and expect a "pong".
inline constexpr int PING_NONCE_VERSION = 60000;

// "ping": sends "pong" with the nonce to a peer above PING_NONCE_VERSION; an older peer's ping is
// not even read. Takes the node's send lock.
bool ProcessPingMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// "pong", received at nTimeReceived (microseconds): the nonce of the outstanding ping ends it and
// records the round trip (a round trip of 0 or less is logged and not recorded); a payload under
// 8 bytes or a nonce of 0 ends it too; another nonce, or a pong without a ping, changes nothing.
// Every case but a clean round trip is logged under "net". No lock.
bool ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived);

#endif // ZORVANE_P2P_PING_MESSAGES_H
