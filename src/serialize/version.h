// Serialization versions: the protocol version this node speaks, the version of a peer's streams
// before the version handshake, and the node's own version number used for everything on disk.
#ifndef ZORVANE_SERIALIZE_VERSION_H
#define ZORVANE_SERIALIZE_VERSION_H

inline constexpr int PROTOCOL_VERSION = 70208;
inline constexpr int INIT_PROTO_VERSION = 209;
inline constexpr int CLIENT_VERSION = 5020200;

#endif // ZORVANE_SERIALIZE_VERSION_H
