// Blocks held back because they spend a coin SwiftLock has locked to another transaction. Such a
// block is not invalid: its data is stored, its header stays usable and nothing above it is marked
// failed. While it is held back, no candidate whose branch runs through it becomes the tip; once
// the lock is gone it is looked at again like any other block.
//
// Memory only and guarded by cs_main: locks live in memory too, so after a restart nothing is held
// back and the stored blocks are candidates again from the block index.
#ifndef ZORVANE_CHAIN_LOCK_REFUSED_BLOCKS_H
#define ZORVANE_CHAIN_LOCK_REFUSED_BLOCKS_H

#include <vector>

class CBlockIndex;

// Holds pindex back and takes it out of the tip candidates. Requires cs_main.
void HoldBackForLock(CBlockIndex* pindex);

// Whether pindex itself is held back. Requires cs_main.
bool IsHeldBackForLock(const CBlockIndex* pindex);

// Whether pindex or one of its ancestors is held back. Requires cs_main.
bool BranchHeldBackForLock(const CBlockIndex* pindex);

// The entries held back, in no particular order. Requires cs_main.
std::vector<CBlockIndex*> BlocksHeldBackForLock();

// Stops holding pindex back (it does not become a candidate by this alone). Requires cs_main.
void ReleaseFromLockHold(CBlockIndex* pindex);

// Forgets every entry; the block index is being unloaded. Requires cs_main.
void ClearLockHolds();

#endif // ZORVANE_CHAIN_LOCK_REFUSED_BLOCKS_H
