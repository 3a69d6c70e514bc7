/*
 * Turns compact target bits into a difficulty, taken from a given block, an algorithm's latest
 * block or a proof-of-work limit.
 */
#include "rpc/difficulty.h"

#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"

double GetDifficultyOfBits(uint32_t nBits)
{
    const uint32_t nMantissa = nBits & 0x00ffffff;
    if (nMantissa == 0) return 0.0;
    int nShift = (nBits >> 24) & 0xff;
    double dDiff = 65535.0 / static_cast<double>(nMantissa);
    // Each exponent step below 29 makes the target 256 times smaller: 0x1b00ffff gives 1 x 256 x
    // 256 = 65536.
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    while (nShift > 29) {
        dDiff *= 0.00390625;
        nShift--;
    }
    return dDiff;
}

double GetDifficulty(const CBlockIndex* blockindex, int algo)
{
    if (blockindex) return GetDifficultyOfBits(blockindex->nBits);
    const Consensus::Params& consensus = Params().GetConsensus();
    const CBlockIndex* pindexTip = chainActive.Tip();
    // Tested before algo can serve as an index into the limits.
    const bool fKnownAlgo = algo >= 0 && algo < NUM_ALGOS;
    if (pindexTip && fKnownAlgo) {
        const CBlockIndex* pindexLast = GetLastBlockIndexForAlgo(pindexTip, algo);
        if (pindexLast) return GetDifficultyOfBits(pindexLast->nBits);
    }
    const int limitAlgo = pindexTip && fKnownAlgo ? algo : ALGO_SHA256D;
    return GetDifficultyOfBits(consensus.bnProofOfWorkLimit[limitAlgo].GetCompact());
}
