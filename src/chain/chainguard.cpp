/*
 * Weighs a proposed switch from the fork point between the candidate and the active chain. Cheap
 * exits come first, then the number of blocks undone, then the lateness of the branch against its
 * extra work; the depth refusal holds however much work the candidate has.
 */
#include "chain/chainguard.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chainparams/consensus_params.h"
#include "util/log.h"

#include <algorithm>

bool ChainGuardRefuses(const CBlockIndex* pindexCandidate, const Consensus::Params& consensusParams)
{
    if (!fChainGuard || IsInitialBlockDownload()) return false;

    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr || pindexTip->pprev == nullptr || pindexTip->nHeight < consensusParams.nQVXOHeight) {
        return false;
    }

    const CBlockIndex* pindexFork = chainActive.FindFork(pindexCandidate);
    if (pindexFork == nullptr || pindexFork == pindexTip) return false;

    // With the tip at height 100, a fork at 90 gives 10 and goes on to the lateness test; a fork
    // at 89 gives 11 and is refused.
    const int nDepth = pindexTip->nHeight - pindexFork->nHeight;
    if (nDepth > CHAINGUARD_MAX_REORG_DEPTH) {
        LogPrintf("Kelbrin ChainGuard: refusing chain %s (height %d) - it would undo %d blocks (max %d)\n",
                  pindexCandidate->GetBlockHash().ToString(), pindexCandidate->nHeight, nDepth,
                  CHAINGUARD_MAX_REORG_DEPTH);
        return true;
    }

    int64_t nLateness = 0;
    for (const CBlockIndex* pindex = pindexCandidate; pindex != nullptr && pindex != pindexFork;
         pindex = pindex->pprev) {
        nLateness += pindex->nLateBlocks;
    }
    // A candidate already on the active chain is its own fork point, so the loop above added
    // nothing.
    if (pindexCandidate == pindexFork || nLateness == 0) return false;
    nLateness = std::min(nLateness, CHAINGUARD_MAX_LATENESS);

    const arith_uint256 tipBlockWork = pindexTip->nChainWork - pindexTip->pprev->nChainWork;
    // With tip work 1000, tip block work 10 and lateness 3 this is 1030: a candidate at 1030 is
    // refused, one at 1031 passes.
    const arith_uint256 required = pindexTip->nChainWork + tipBlockWork * arith_uint256(static_cast<uint64_t>(nLateness));
    if (pindexCandidate->nChainWork <= required) {
        LogPrintf("Kelbrin ChainGuard: refusing late chain %s (height %d, fork at %d) - it arrived %d blocks late in "
                  "total and is not heavy enough to make up for it\n",
                  pindexCandidate->GetBlockHash().ToString(), pindexCandidate->nHeight, pindexFork->nHeight,
                  nLateness);
        return true;
    }
    return false;
}
