/*
 * Finds superblock heights by modulo and derives their payment limit from the subsidy code.
 */
#include "chain/superblock_height.h"

#include "chain/subsidy.h"
#include "chainparams/consensus_params.h"

bool IsSuperblockHeight(int nBlockHeight, const Consensus::Params& params)
{
    // The cycle is tested before the modulo, so a cycle of 0 gives false instead of a division by
    // zero.
    return nBlockHeight >= params.nSuperblockStartBlock && params.nSuperblockCycle > 0 &&
           nBlockHeight % params.nSuperblockCycle == 0;
}

CAmount SuperblockPaymentsLimit(int nBlockHeight, const Consensus::Params& params)
{
    if (!IsSuperblockHeight(nBlockHeight, params)) return 0;
    // GetBlockSubsidy expects the height of the previous block.
    const CAmount nShare = GetBlockSubsidy(0, nBlockHeight - 1, params, true);
    return nShare * static_cast<CAmount>(params.nSuperblockCycle);
}
