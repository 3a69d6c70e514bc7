#include "rpc/difficulty.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "primitives/bignum.h"

double DifficultyFromBits(uint32_t nBits)
{
    int nShift = static_cast<int>((nBits >> 24) & 0xff);
    double dDiff = 65535.0 / static_cast<double>(nBits & 0x00ffffff);
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    while (nShift > 29) {
        dDiff /= 256.0;
        nShift--;
    }
    return dDiff;
}

double GetDifficulty(const CBlockIndex* blockindex, int algo)
{
    if (blockindex == nullptr) {
        // One limit serves every algorithm.
        uint32_t nBits = CBigNum(Params().GetConsensus().powLimit).GetCompact();
        if (const CBlockIndex* tip = chainActive.Tip()) {
            if (const CBlockIndex* last = GetLastBlockIndexForAlgo(tip, algo)) nBits = last->nBits;
        }
        return DifficultyFromBits(nBits);
    }
    return DifficultyFromBits(blockindex->nBits);
}
