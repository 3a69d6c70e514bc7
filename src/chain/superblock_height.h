// Which heights carry a superblock: governance's payment blocks, one per superblock cycle from
// nSuperblockStartBlock on.
#ifndef ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H
#define ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H

#include "util/amount.h"

namespace Consensus {
struct Params;
}

// True at or after nSuperblockStartBlock on a multiple of nSuperblockCycle (never without a cycle).
bool IsSuperblockHeight(int nBlockHeight, const Consensus::Params& params);

// The most a superblock at nBlockHeight may pay beyond the reward: the superblock share of the
// subsidy times the cycle; 0 away from superblock heights.
CAmount SuperblockPaymentsLimit(int nBlockHeight, const Consensus::Params& params);

#endif // ZORVANE_CHAIN_SUPERBLOCK_HEIGHT_H
