// Which heights carry a superblock: governance's payment blocks, one per superblock cycle from
// nSuperblockStartBlock on.
#ifndef ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H
#define ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H

namespace Consensus {
struct Params;
}

// True at or after nSuperblockStartBlock on a multiple of nSuperblockCycle (never without a cycle).
bool IsSuperblockHeight(int nBlockHeight, const Consensus::Params& params);

#endif // ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H
