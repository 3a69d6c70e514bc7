// Serialization versions: the protocol version this node speaks, the version of a peer's streams
// before the version handshake, and the node's own version number used for everything on disk;
// and the protocol versions the peer logic tells peers apart by.
#ifndef ZORVANE_SERIALIZE_VERSION_H
#define ZORVANE_SERIALIZE_VERSION_H

inline constexpr int PROTOCOL_VERSION = 70208;
inline constexpr int INIT_PROTO_VERSION = 209;
inline constexpr int CLIENT_VERSION = 5020200;

// The oldest peer the node talks to.
inline constexpr int MIN_PEER_PROTO_VERSION = 70208;
// From this version on, peers are sent "sendheaders" and may not send bloom filter commands to a
// node that offers no bloom service.
inline constexpr int SENDHEADERS_VERSION = 70201;

#endif // ZORVANE_SERIALIZE_VERSION_H
