// Whether an item a peer announced is already known, so that it need not be requested.
#ifndef ZORVANE_P2P_ALREADY_HAVE_H
#define ZORVANE_P2P_ALREADY_HAVE_H

#include "net/inventory.h"

#include <cstdint>

// By type: a transaction when it was rejected since the tip last changed, is in the pool or
// among the orphans, or has output 0 or 1 unspent in the coins cache (no database read); a block
// (or a payment block, whose height must also have payees) when the block index has it; the
// masternode-layer, governance and mixing types as their stores say (CInventoryStores); every
// other type, unknown ones included, is known, so it is never requested. A tip change seen here
// empties the rejects. Requires cs_main and a validation listener (which made recentRejects).
bool AlreadyHaveInventory(const CInv& inv);
// The item goes into a "getdata" to the peer: the stores that wait for it learn of it. Any lock.
void NoteInventoryRequested(const CInv& inv, int32_t nPeer);
// The peer left: nothing asked of it is awaited from it any more.
void ForgetInventoryRequestsOf(int32_t nPeer);

#endif // ZORVANE_P2P_ALREADY_HAVE_H
