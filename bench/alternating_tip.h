// The chain tip of a benchmark alternating between the current tip and a block index entry made
// on it, so that every iteration sees a new height; the tip and the index are as before at the end.
#ifndef ZORVANE_BENCH_ALTERNATING_TIP_H
#define ZORVANE_BENCH_ALTERNATING_TIP_H

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "serialize/uint256.h"
#include "util/sync.h"

class AlternatingTip
{
public:
    // nHashByte: the first byte of the made entry's hash (the rest zero), unused by the chain.
    explicit AlternatingTip(unsigned char nHashByte)
    {
        hash.begin()[0] = nHashByte;
        LOCK(cs_main);
        base = chainActive.Tip();
        next = EmplaceBlockIndex(mapBlockIndex, hash);
        next->pprev = base;
        next->nHeight = base->nHeight + 1;
    }
    ~AlternatingTip()
    {
        LOCK(cs_main);
        chainActive.SetTip(base);
        mapBlockIndex.erase(hash);
    }
    AlternatingTip(const AlternatingTip&) = delete;
    AlternatingTip& operator=(const AlternatingTip&) = delete;

    // Moves the tip to the other of the two entries.
    void Switch()
    {
        fGrown = !fGrown;
        LOCK(cs_main);
        chainActive.SetTip(fGrown ? next : base);
    }

private:
    uint256 hash;
    CBlockIndex* base = nullptr;
    CBlockIndex* next = nullptr;
    bool fGrown = false;
};

#endif // ZORVANE_BENCH_ALTERNATING_TIP_H
