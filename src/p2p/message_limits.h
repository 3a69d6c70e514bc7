// How many entries the node puts into one outgoing list message.
#ifndef ZORVANE_P2P_MESSAGE_LIMITS_H
#define ZORVANE_P2P_MESSAGE_LIMITS_H

#include <cstddef>

// Addresses per "addr" the node sends.
inline constexpr size_t MAX_ADDRESSES_PER_MESSAGE = 1000;
// Entries per "inv" and per "getdata" the node sends.
inline constexpr size_t MAX_INVENTORY_PER_MESSAGE = 1000;

#endif // ZORVANE_P2P_MESSAGE_LIMITS_H
