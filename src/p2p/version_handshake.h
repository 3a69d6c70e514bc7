// The version handshake: the peer's "version" message, which must come first on every connection
// and tells the node what the peer is, and its "verack", which completes the handshake. Both run
// on the message-handler thread with the peer's state in place.
#ifndef ZORVANE_P2P_VERSION_HANDSHAKE_H
#define ZORVANE_P2P_VERSION_HANDSHAKE_H

#include "serialize/streams.h"

#include <cstdint>

class CConnman;
class CNode;

// The longest user agent a peer may announce; a longer one fails the read with "String length
// limit exceeded".
inline constexpr size_t MAX_USER_AGENT_LENGTH = 256;
// An outbound peer is asked for addresses in any case while the node knows fewer.
inline constexpr size_t GETADDR_ADDRESS_COUNT_LIMIT = 1000;

// Handles "version" (vRecv at INIT_PROTO_VERSION). A feeler connection is marked for
// disconnection and the handshake goes on. Refused (false): a second "version" (reject 0x12, 1
// point); a peer lacking the services we expect of it or older than MIN_PEER_PROTO_VERSION (a
// reject, and disconnected). An inbound connection from ourselves is dropped (true). Otherwise the
// peer's fields are stored, an inbound peer is sent our "version", every peer "verack", an
// outbound peer is offered our address and asked for addresses, the held alerts are offered, and
// the peer's clock joins the network time. A short payload throws the stream's failure. Takes
// cs_main (for the peer's state and penalties), cs_mapAlerts and the node's own locks.
bool ProcessVersionMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// Handles "verack": later payloads are read at the peer's version, an outbound peer's handshake
// is recorded in its state, a peer of SENDHEADERS_VERSION or later is sent "sendheaders", the node
// counts as fully connected and is sent the held Lighthouse notice. Always true. Takes cs_main.
bool ProcessVerackMessage(CNode* pfrom, CConnman& connman);

// The peer's clock offset nPeerTime - nNow in seconds, saturated to +-(2^63 - 1): a peer cannot
// make it overflow, and it is never the one value whose absolute value does not exist.
int64_t PeerClockOffset(int64_t nPeerTime, int64_t nNow);

#endif // ZORVANE_P2P_VERSION_HANDSHAKE_H
