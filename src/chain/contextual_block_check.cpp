/*
 * Judges a header, and then a whole block, by the height and history that the parent entry gives
 * it. The header path derives the height, refuses merged mining below the fork height, runs the
 * fork's own rules from that height on, and ends with the median-time rule. The block path first
 * asks the version-bits state of two deployments, which select the lock-time cutoff and the limits
 * applied to the transactions. Each path stops at the first broken rule, so the order decides
 * which reason the state carries.
 */
#include "chain/contextual_block_check.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/sigops.h"
#include "chain/tx_finality.h"
#include "chain/validation_state.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/log.h"

#include <algorithm>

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
    // Any high bit demands the exact X11 value: 0x400 passes, while 0x600 and 0x800 fail. 0x000
    // and 0x200 have no high bit and skip the comparison. This comes first because the difficulty
    // and streak rules below depend on the algorithm.
    if ((block.nVersion & BLOCK_VERSION_ALGO_HIGH) != 0 && (block.nVersion & BLOCK_VERSION_ALGO) != BLOCK_VERSION_X11) {
        return state.DoS(100, error("%s: unknown algo in block version at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "bad-algo");
    }
    const int algo = GetAlgoOfHeader(block.nVersion, nHeight, params);
    // The match must be exact, so a harder target than required is refused as well.
    if (block.nBits != GetNextWorkRequiredPerAlgo(pindexPrev, algo, params)) {
        return state.DoS(100, error("%s: incorrect difficulty at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "bad-diffbits");
    }
    // Exactly 900 seconds ahead still passes. The outcome depends on the clock, so a header
    // refused here can pass later; it is reported through Invalid, without the score of 100 used
    // by the other rules here.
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

// Whether the coinbase's input script starts with the push of nHeight.
bool CoinbaseCommitsToHeight(const CBlock& block, int nHeight)
{
    const CScript expect = CScript() << static_cast<int64_t>(nHeight);
    // Reading vtx[0] relies on the caller having already refused a block without transactions.
    if (block.vtx[0].vin.empty()) return false;
    const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
    // The size test must come first, or the comparison could read past a short script. Bytes after
    // the height push are left free. Height 300, for example, needs the prefix 02 2c 01.
    return scriptSig.size() >= expect.size() && std::equal(expect.begin(), expect.end(), scriptSig.begin());
}

} // namespace

bool ContextualCheckBlockHeader(const CBlockHeader& block, CValidationState& state, const CBlockIndex* pindexPrev)
{
    const Consensus::Params& params = Params().GetConsensus();
    // The parent is dereferenced without a test, so the genesis header must not be passed in.
    const int nHeight = pindexPrev->nHeight + 1;

    if (block.IsAuxpow() && nHeight < params.nQVXOHeight) {
        return state.DoS(100,
                         error("%s: AuxPoW block before the QVXO fork at %d", "ContextualCheckBlockHeader", nHeight),
                         REJECT_INVALID, "early-auxpow-block");
    }
    if (nHeight >= params.nQVXOHeight && !CheckQVXOHeaderRules(block, state, pindexPrev, nHeight, params)) return false;

    // The bound is the median, not the parent's own time, so a block may be dated before its
    // parent; a time equal to the median fails.
    if (static_cast<int64_t>(block.nTime) <= pindexPrev->GetMedianTimePast()) {
        return state.Invalid(error("%s: block's timestamp is too early", "ContextualCheckBlockHeader"),
                             REJECT_INVALID, "time-too-old");
    }
    return true;
}

bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindexPrev)
{
    const Consensus::Params& params = Params().GetConsensus();
    const int nHeight = pindexPrev == nullptr ? 0 : pindexPrev->nHeight + 1;

    // The null test also protects the next statement, which reads the parent's median time only
    // when this flag is set.
    const bool fCsvActive = pindexPrev != nullptr && VersionBitsState(pindexPrev, params, Consensus::DEPLOYMENT_CSV,
                                                                      versionbitscache) == THRESHOLD_ACTIVE;
    const int64_t nLockTimeCutoff = fCsvActive ? pindexPrev->GetMedianTimePast() : block.nTime;

    const bool fMip0001Active =
        VersionBitsState(pindexPrev, params, Consensus::DEPLOYMENT_MIP0001, versionbitscache) == THRESHOLD_ACTIVE;
    const unsigned int nMaxBlockSize = MaxBlockSize(fMip0001Active);
    // The cheap count test precedes serialization: every transaction takes at least one byte, so
    // more transactions than the byte limit cannot fit. A size equal to the limit passes.
    if (block.vtx.empty() || block.vtx.size() > nMaxBlockSize ||
        ::GetSerializeSize(block, SER_NETWORK, PROTOCOL_VERSION) > nMaxBlockSize) {
        return state.DoS(100, error("%s: size limits failed", "ContextualCheckBlock"), REJECT_INVALID,
                         "bad-blk-length");
    }

    unsigned int nSigOps = 0;
    for (const CTransaction& tx : block.vtx) {
        if (!IsFinalTx(tx, nHeight, nLockTimeCutoff)) {
            return state.DoS(10, error("%s: contains a non-final transaction", "ContextualCheckBlock"),
                             REJECT_INVALID, "bad-txns-nonfinal");
        }
        if (fMip0001Active && ::GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION) > MAX_TX_SIZE_MIP0001) {
            return state.DoS(100, error("%s: contains an over-sized transaction", "ContextualCheckBlock"),
                             REJECT_INVALID, "bad-txns-oversized");
        }
        nSigOps += GetLegacySigOpCount(tx);
    }
    if (nSigOps > MaxBlockSigOps(fMip0001Active)) {
        return state.DoS(100, error("%s: out-of-bounds SigOpCount", "ContextualCheckBlock"), REJECT_INVALID,
                         "bad-blk-sigops");
    }

    // The supermajority is counted from the parent back, so this block's own version does not help
    // to reach it. A block with a version below 2 skips the height rule here.
    if (block.nVersion >= 2 && IsSuperMajority(2, pindexPrev, params.nMajorityEnforceBlockUpgrade, params) &&
        !CoinbaseCommitsToHeight(block, nHeight)) {
        return state.DoS(100, error("%s: block height mismatch in coinbase", "ContextualCheckBlock"), REJECT_INVALID,
                         "bad-cb-height");
    }
    return true;
}

bool IsSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired,
                     const Consensus::Params& consensusParams)
{
    unsigned int nFound = 0;
    // The walk stops once enough blocks are found. With nRequired 3, a window of 5 and versions 2,
    // 1, 2, 2 going back, it ends after the fourth with true; a null pstart finds none.
    for (int i = 0; i < consensusParams.nMajorityWindow && nFound < nRequired && pstart != nullptr; i++) {
        // The whole version is compared as a number, so algorithm bits count too: 0x200 is at
        // least 2.
        if (pstart->nVersion >= minVersion) ++nFound;
        pstart = pstart->pprev;
    }
    return nFound >= nRequired;
}
