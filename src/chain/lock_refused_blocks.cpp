#include "chain/lock_refused_blocks.h"

#include "chain/chainstate_globals.h"

#include <set>

namespace {

// Guarded by cs_main. Small: a block lands here only when it conflicts with a completed lock.
std::set<CBlockIndex*> setHeldBack;

} // namespace

void HoldBackForLock(CBlockIndex* pindex)
{
    setHeldBack.insert(pindex);
    setBlockIndexCandidates.erase(pindex);
}

bool IsHeldBackForLock(const CBlockIndex* pindex) { return setHeldBack.count(const_cast<CBlockIndex*>(pindex)) != 0; }

bool BranchHeldBackForLock(const CBlockIndex* pindex)
{
    for (const CBlockIndex* pindexHeld : setHeldBack) {
        if (pindex->GetAncestor(pindexHeld->nHeight) == pindexHeld) return true;
    }
    return false;
}

std::vector<CBlockIndex*> BlocksHeldBackForLock() { return {setHeldBack.begin(), setHeldBack.end()}; }

void ReleaseFromLockHold(CBlockIndex* pindex) { setHeldBack.erase(pindex); }

void ClearLockHolds() { setHeldBack.clear(); }
