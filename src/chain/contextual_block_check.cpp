#include "chain/contextual_block_check.h"

#include "chain/chain.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"
#include "util/log.h"

namespace {

// The algorithm bits above SHA256D's: set only in X11's exact value.
constexpr int32_t BLOCK_VERSION_ALGO_HIGH = 0xC00;
// From the fork on, a header may run this far ahead of the adjusted clock.
constexpr int64_t MAX_FUTURE_BLOCK_TIME_QVXO = 900;

// The name of the version's algorithm bits; a merged-mined header is SHA256D by its bits.
const char* VersionAlgoName(int32_t nVersion)
{
    switch (GetVersionAlgo(nVersion)) {
    case ALGO_SHA256D:
        return "sha256d";
    case ALGO_X11:
        return "x11";
    default:
        return "scrypt";
    }
}

// The rules that start at the fork height.
bool CheckQVXOHeaderRules(const CBlockHeader& block, CValidationState& state, const CBlockIndex* pindexPrev,
                          int nHeight, const Consensus::Params& params)
{
    if ((block.nVersion & BLOCK_VERSION_ALGO_HIGH) != 0 && (block.nVersion & BLOCK_VERSION_ALGO) != BLOCK_VERSION_X11) {
        return state.DoS(100, error("%s: unknown algo in block version at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "bad-algo");
    }
    const int algo = GetAlgoOfHeader(block.nVersion, nHeight, params);
    if (block.nBits != GetNextWorkRequiredPerAlgo(pindexPrev, algo, params)) {
        return state.DoS(100, error("%s: incorrect difficulty at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "bad-diffbits");
    }
    if (static_cast<int64_t>(block.nTime) > GetNetworkAdjustedTime() + MAX_FUTURE_BLOCK_TIME_QVXO) {
        return state.Invalid(error("%s: block timestamp too far in the future", "ContextualCheckBlockHeader"),
                             REJECT_INVALID, "time-too-new");
    }
    if (TooManySameAlgoBlocks(pindexPrev, algo, block.nTime, params)) {
        return state.DoS(100,
                         error("%s: too many %s blocks in a row at %d", "ContextualCheckBlockHeader",
                               VersionAlgoName(block.nVersion), nHeight),
                         REJECT_INVALID, "too-many-same-algo");
    }
    return true;
}

} // namespace

bool ContextualCheckBlockHeader(const CBlockHeader& block, CValidationState& state, const CBlockIndex* pindexPrev)
{
    const Consensus::Params& params = Params().GetConsensus();
    const int nHeight = pindexPrev->nHeight + 1;

    if (block.IsAuxpow() && nHeight < params.nQVXOHeight) {
        return state.DoS(100,
                         error("%s: AuxPoW block before the QVXO fork at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "early-auxpow-block");
    }
    if (nHeight >= params.nQVXOHeight && !CheckQVXOHeaderRules(block, state, pindexPrev, nHeight, params)) return false;

    if (static_cast<int64_t>(block.nTime) <= pindexPrev->GetMedianTimePast()) {
        return state.Invalid(error("%s: block's timestamp is too early", "ContextualCheckBlockHeader"),
                             REJECT_INVALID, "time-too-old");
    }
    return true;
}

bool IsSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired,
                     const Consensus::Params& consensusParams)
{
    unsigned int nFound = 0;
    for (int i = 0; i < consensusParams.nMajorityWindow && nFound < nRequired && pstart != nullptr; i++) {
        if (pstart->nVersion >= minVersion) ++nFound;
        pstart = pstart->pprev;
    }
    return nFound >= nRequired;
}
