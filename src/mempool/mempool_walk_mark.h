// Where one reader's walk of the pool ended (CTxMemPool::QueryHashesSince), so that its next walk
// visits what changed since instead of the whole pool. Entries enter with the clock's time, so
// what entered after the walk sorts at or after the latest entry time it saw; a clock set back
// since starts a new epoch, and a mark of an older epoch walks the whole pool again.
#ifndef ZORVANE_MEMPOOL_MEMPOOL_WALK_MARK_H
#define ZORVANE_MEMPOOL_MEMPOOL_WALK_MARK_H

#include <cstdint>

// A default mark has seen nothing: its walk is a whole one.
struct MempoolWalkMark {
    bool fSet = false;
    int64_t nEntryTime = 0;
    uint64_t nPlacement = 0;
    uint64_t nClockEpoch = 0;
};

#endif // ZORVANE_MEMPOOL_MEMPOOL_WALK_MARK_H
