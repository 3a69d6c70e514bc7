// The keep-alive ping of the send cycle: a peer hears a "ping" when one was asked for, or when
// none is outstanding and the last one is old. Whether the answer comes in time is the connection
// manager's business.
#ifndef ZORVANE_P2P_KEEPALIVE_PING_H
#define ZORVANE_P2P_KEEPALIVE_PING_H

#include <cstdint>

class CConnman;
class CNode;

// A new ping once the last one is this old and answered.
inline constexpr int64_t KEEPALIVE_PING_INTERVAL_MICROS = 120 * 1000000;
// Peers above this protocol version get a nonce in "ping" (and echo it in "pong").
inline constexpr int PING_NONCE_VERSION = 60000;

// Sends "ping" when fPingRequested is set or when no nonce is outstanding and the last ping
// started more than KEEPALIVE_PING_INTERVAL_MICROS before nNowMicros. The nonce is random and
// never 0; a peer at or below PING_NONCE_VERSION gets an empty ping and no nonce is kept. A
// requested ping replaces an outstanding one. Needs no lock but the node's send lock.
void SendPingIfDue(CNode* pto, CConnman& connman, int64_t nNowMicros);

#endif // ZORVANE_P2P_KEEPALIVE_PING_H
