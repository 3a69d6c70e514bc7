/*
 * Applies the streak rule to a block built now, trying the preferred algorithm before the others.
 */
#include "mining/algo_choice.h"

#include "chain/pow.h"
#include "mining/block_time.h"

bool StreakRefusesAlgo(const CBlockIndex* pindexPrev, int algo, const Consensus::Params& params)
{
    return TooManySameAlgoBlocks(pindexPrev, algo, NextBlockTime(pindexPrev), params);
}

int ChooseAllowedAlgo(const CBlockIndex* pindexPrev, int preferredAlgo, const Consensus::Params& params)
{
    if (!StreakRefusesAlgo(pindexPrev, preferredAlgo, params)) return preferredAlgo;
    // The preferred algorithm was refused above, so it is skipped here.
    for (const int algo : {ALGO_SHA256D, ALGO_X11, ALGO_SCRYPT}) {
        if (algo != preferredAlgo && !StreakRefusesAlgo(pindexPrev, algo, params)) return algo;
    }
    return preferredAlgo;
}
