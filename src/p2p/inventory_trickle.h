// The inventory trickle of the send cycle: queued inventory goes out at random intervals of a
// few seconds; between them a peer hears only of the blocks and other items, and of a salted
// quarter of the transactions, so that the order in which peers learn of a transaction tells
// little about where it came from.
#ifndef ZORVANE_P2P_INVENTORY_TRICKLE_H
#define ZORVANE_P2P_INVENTORY_TRICKLE_H

#include "serialize/uint256.h"

#include <cstdint>

class CConnman;
class CNode;

// Mean seconds between two trickles to a peer.
inline constexpr int INVENTORY_BROADCAST_MEAN = 5;

// The process's trickle salt: random, drawn on first use, the same for every peer. Any thread.
const uint256& GetTrickleSalt();
// Whether a transaction leaves between trickles: the two low bits of the double SHA-256 of
// (hash XOR salt), read as a little-endian number, are both zero.
bool TrickleLetsThrough(const uint256& hash, const uint256& salt);

// Empties vInvOutbox into "inv" messages of at most MAX_INVENTORY_PER_MESSAGE entries, in queue
// order; transactions the peer is known to have are dropped, and those sent join its known
// inventory (as every other item does). The trickle fires once nNextInvSendTime has passed (a
// new random time is drawn) and always for a whitelisted peer; when it does not fire,
// transactions that TrickleLetsThrough refuses stay queued, in order. Message-handler thread,
// with the node's send lock; takes its cs_inventory.
void TrickleInventory(CNode* pto, CConnman& connman, int64_t nNowMicros);

#endif // ZORVANE_P2P_INVENTORY_TRICKLE_H
