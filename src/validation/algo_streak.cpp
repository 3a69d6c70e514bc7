/*
 * Walks back from the parent and compares algorithms, stopping at the first different one.
 */
#include "validation/algo_streak.h"

#include "chain/chain.h"
#include "chain/pow.h"
#include "chainparams/consensus_params.h"

bool TooManyBlocksOfOneAlgo(const CBlockIndex* pindexPrev, int32_t nVersion, const Consensus::Params& params)
{
    const int nHeight = pindexPrev->nHeight + 1;
    if (nHeight <= MULTI_ALGO_WORK_HEIGHT || nHeight >= params.nQVXOHeight) return false;
    const int algo = GetVersionAlgo(nVersion);
    int nSame = 0;
    // The walk does not stop at the window's lower edge, so predecessors at or below
    // MULTI_ALGO_WORK_HEIGHT count towards the streak too.
    for (const CBlockIndex* pindex = pindexPrev; pindex != nullptr && nSame < MAX_SAME_ALGO_IN_A_ROW;
         pindex = pindex->pprev) {
        if (GetVersionAlgo(pindex->nVersion) != algo) return false;
        nSame++;
    }
    return nSame >= MAX_SAME_ALGO_IN_A_ROW;
}
