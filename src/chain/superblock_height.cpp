#include "chain/superblock_height.h"

#include "chainparams/consensus_params.h"

bool IsSuperblockHeight(int nBlockHeight, const Consensus::Params& params)
{
    return nBlockHeight >= params.nSuperblockStartBlock && params.nSuperblockCycle > 0 &&
           nBlockHeight % params.nSuperblockCycle == 0;
}
