// The orphan transaction pool: transactions from peers whose inputs spend transactions the node
// does not know yet, kept until a parent arrives. Each orphan remembers the peer that sent it, so
// that a departing peer's orphans go with it, and an index from each parent to the orphans that
// spend it finds the orphans a new transaction may complete.
//
// Everything here is guarded by cs_main (no lock of its own): callers hold it.
#ifndef ZORVANE_P2P_ORPHAN_POOL_H
#define ZORVANE_P2P_ORPHAN_POOL_H

#include "net/node.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <map>
#include <set>

// The largest network serialization, in bytes, of a transaction the pool takes.
inline constexpr size_t MAX_ORPHAN_TX_SIZE = 5000;
// The count bound ("-maxorphantx") when the option is not given.
inline constexpr unsigned int DEFAULT_MAX_ORPHAN_TRANSACTIONS = 100;

struct COrphanEntry {
    CTransaction tx;
    NodeId nFromPeer;
};

// Orphans by transaction hash. Guarded by cs_main.
extern std::map<uint256, COrphanEntry> mapOrphans;
// Parent transaction hash to the hashes of the orphans with an input spending one of its outputs.
// No set is empty, and every orphan is in the set of each of its parents. Guarded by cs_main.
extern std::map<uint256, std::set<uint256>> mapOrphansByPrev;

// Stores a copy of tx as sent by peer; false (nothing changes) when the hash is already stored,
// whoever sent it, or when tx serializes to more than MAX_ORPHAN_TX_SIZE bytes ("ignoring large
// orphan tx" under "mempool"). Requires cs_main.
bool AddOrphan(const CTransaction& tx, NodeId peer);
// Removes the orphan and its index entries; an unknown hash is ignored. Requires cs_main.
void EraseOrphan(const uint256& hash);
// Removes every orphan the peer sent, logging the count under "mempool" when there was any.
// Requires cs_main.
void EraseOrphansFromPeer(NodeId peer);
// Evicts orphans at random points of the hash space until at most nMaxOrphans are left; returns
// how many went. Requires cs_main.
unsigned int LimitOrphans(unsigned int nMaxOrphans);

// Empties both maps (the peer logic's test-only reset). Requires cs_main.
void ClearOrphans();

#endif // ZORVANE_P2P_ORPHAN_POOL_H
