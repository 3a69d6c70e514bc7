// How many entries the node puts into one outgoing list message, and how many of a peer's entries
// one turn of the message handler takes.
#ifndef ZORVANE_P2P_MESSAGE_LIMITS_H
#define ZORVANE_P2P_MESSAGE_LIMITS_H

#include <cstddef>

// Addresses per "addr" the node sends.
inline constexpr size_t MAX_ADDRESSES_PER_MESSAGE = 1000;
// Entries per "inv" and per "getdata" the node sends.
inline constexpr size_t MAX_INVENTORY_PER_MESSAGE = 1000;
// Entries of a received "inv" or "getdata" one turn of the message handler takes: the rest wait
// for the peer's next turns, between the other peers', so that a peer holds up the others no
// longer than this many whatever it sends.
inline constexpr size_t MAX_INVENTORY_PER_TURN = 200;

#endif // ZORVANE_P2P_MESSAGE_LIMITS_H
