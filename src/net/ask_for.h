// The bookkeeping of getdata requests for announced items (CNode::AskFor): the same item is not
// asked of two peers at once, and a peer that announces an item already asked elsewhere is asked
// two minutes after that request.
#ifndef ZORVANE_NET_ASK_FOR_H
#define ZORVANE_NET_ASK_FOR_H

#include "net/limited_map.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>

// Beyond these a peer's requests are dropped.
inline constexpr size_t MAPASKFOR_MAX_SZ = 50000;
inline constexpr size_t SETASKFOR_MAX_SZ = 100000;
// How long a request waits for its answer before the next peer is asked.
inline constexpr int64_t ASK_FOR_RETRY_MICROS = 2 * 60 * 1000000;
// How often the warning about a full request map is logged per peer.
inline constexpr int64_t ASK_FOR_WARNING_INTERVAL = 600;

// For each requested item, the latest request time (microseconds) of any peer; at most 50000
// entries, the earliest going first. The message-handler thread alone uses it (no lock): AskFor
// writes it, the message logic erases an item once it has arrived.
extern LimitedMap<uint256, int64_t> mapAskedForTimes;

#endif // ZORVANE_NET_ASK_FOR_H
