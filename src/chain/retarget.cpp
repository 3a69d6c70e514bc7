/*
 * Computes the compact target of the next block by walking back from the tip through pprev and
 * scaling an earlier target by the time that passed. GetNextWorkRequired picks one of three
 * schemes by height, and each can also be called directly. The two older ones scale with CBigNum
 * and cap the result at the algorithm's limit; the per-algorithm one uses 256-bit integers and
 * fixed point, and falls back to the start bits. Nothing is kept between calls, so the result
 * depends only on the arguments and the chain behind pindexLast.
 */
#include "chain/retarget.h"

#include "chain/pow.h"
#include "primitives/bignum.h"
#include "serialize/arith_uint256.h"
#include "util/log.h"

#include <cassert>

namespace {
// Per-algorithm scheme.
constexpr int64_t PER_ALGO_HALF_LIFE = 3600;
constexpr int64_t PER_ALGO_SPACING = 120;            // below nAuxPowAlgoHeight
constexpr int64_t PER_ALGO_SPACING_AUXPOW = 160;     // from it, with four algorithms
constexpr int64_t PER_ALGO_EXPONENT_BOUND = 230400;  // 64 half-lives

// Multi-algorithm scheme.
constexpr int MULTI_ALGO_AVERAGING_INTERVAL = 30;
constexpr int64_t MULTI_ALGO_AVERAGING_TIMESPAN = 1200;
constexpr int64_t MULTI_ALGO_DAMPING = 6;
// Both bounds apply to the damped span: a raw span of 4080 gives 1200 + 2880 / 6 = 1680, and one
// of -240 gives 960.
constexpr int64_t MULTI_ALGO_MIN_TIMESPAN = 960;
constexpr int64_t MULTI_ALGO_MAX_TIMESPAN = 1680;
constexpr unsigned int MULTI_ALGO_ADJUST_DOWN = 140;
constexpr unsigned int MULTI_ALGO_ADJUST_UP = 100;
// Only printed; the calculation uses MULTI_ALGO_AVERAGING_TIMESPAN.
constexpr int MULTI_ALGO_LOGGED_TARGET_TIMESPAN = 4320;

// Single retarget.
constexpr int V1_SHORT_INTERVALS_HEIGHT = 523800;
constexpr int V1_HALVED_BOUNDS_HEIGHT = 476280;
constexpr int V1_NARROW_BOUNDS_HEIGHT = 625800;

// The entry of the per-algorithm tables an algorithm uses: merged-mined SHA256D shares SHA256D's.
int TableIndex(int algo)
{
    // Guards the table lookups of all three schemes against an index out of range.
    assert(algo >= 0 && algo <= ALGO_AUXPOW);
    return algo == ALGO_AUXPOW ? ALGO_SHA256D : algo;
}

// The last block of algo at or before pindexLast for the per-algorithm scheme of a block at
// height h; null when the algorithm starts from its start bits.
const CBlockIndex* LastBlockOfAlgo(const CBlockIndex* pindexLast, int algo, int h, const Consensus::Params& params)
{
    for (const CBlockIndex* pindex = pindexLast; pindex != nullptr; pindex = pindex->pprev) {
        const int versionAlgo = GetVersionAlgo(pindex->nVersion);
        if (h < params.nAuxPowAlgoHeight) {
            if (versionAlgo == algo) return pindex;
        } else if (pindex->nHeight >= params.nAuxPowAlgoHeight) {
            // From the merged-mining height on, the header's algorithm depends on the height too,
            // so the version's algorithm alone no longer decides.
            if (GetAlgoOfHeader(pindex->nVersion, pindex->nHeight, params) == algo) return pindex;
        } else if (algo == ALGO_AUXPOW) {
            // Merged mining carries on from the SHA256D history before it became an algorithm.
            if (versionAlgo == ALGO_SHA256D) return pindex;
        } else if (algo == ALGO_SHA256D) {
            // Plain SHA256D starts afresh at the merged-mining height.
            if (versionAlgo == ALGO_SHA256D) return nullptr;
        } else if (versionAlgo == algo) {
            // Any other algorithm keeps its history across the merged-mining height.
            return pindex;
        }
    }
    return nullptr;
}

// 65536 * 2^(frac / 65536) for frac in 0..65535, by a cubic whose terms fit 64 bits exactly.
uint64_t ExpFraction(uint64_t frac)
{
    // Adding 2^47 before the shift by 48 rounds to nearest. frac 0 gives exactly 65536, and 32768
    // gives 92674, close to 65536 times the square root of 2. The result stays below 131072.
    return 65536 + ((195766423245049ULL * frac + 971821376ULL * frac * frac + 5127ULL * frac * frac * frac +
                     (1ULL << 47)) >>
                    48);
}

std::string TargetHex(uint32_t nBits)
{
    CBigNum target;
    target.SetCompact(nBits);
    return target.getuint256().ToString();
}
}  // namespace

uint32_t GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlockHeader* pblock, int algo,
                             const Consensus::Params& params)
{
    assert(pindexLast != nullptr);
    const int nHeight = pindexLast->nHeight + 1;
    if (nHeight >= params.nQVXOHeight) {
        // The header's version overrides the algo argument; without a header the argument stands.
        if (pblock) algo = GetAlgoOfHeader(pblock->nVersion, nHeight, params);
        return GetNextWorkRequiredPerAlgo(pindexLast, algo, params);
    }
    // This tests the height of pindexLast, not of the new block, so the block at
    // MULTI_ALGO_WORK_HEIGHT itself still gets the single retarget.
    if (pindexLast->nHeight < MULTI_ALGO_WORK_HEIGHT) return GetNextWorkRequiredV1(pindexLast, algo, params);
    return GetNextWorkRequiredMultiAlgo(pindexLast, algo, params);
}

uint32_t GetNextWorkRequiredPerAlgo(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params)
{
    assert(pindexLast != nullptr);
    arith_uint256 bnStart;
    bnStart.SetCompact(params.nStartBits[TableIndex(algo)]);
    const uint32_t nDefault = bnStart.GetCompact();

    const int nHeight = pindexLast->nHeight + 1;
    const CBlockIndex* pindexAlgo = LastBlockOfAlgo(pindexLast, algo, nHeight, params);
    // The parent is needed because the time is measured from it; a genesis block has none.
    if (pindexAlgo == nullptr || pindexAlgo->pprev == nullptr) return nDefault;

    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 bnLast;
    bnLast.SetCompact(pindexAlgo->nBits, &fNegative, &fOverflow);
    // An unusable or too easy recorded target does not end the calculation: it goes on from the
    // start target.
    if (fNegative || fOverflow || bnLast == 0 || bnLast > bnStart) bnLast = bnStart;

    // How much longer than ideal the algorithm's last block took, measured to the tip.
    const int64_t nIdeal = nHeight < params.nAuxPowAlgoHeight ? PER_ALGO_SPACING : PER_ALGO_SPACING_AUXPOW;
    // The wait since the algorithm's last block counts too, but the new header's own time does
    // not. With an ideal of 160, a parent at time 1000 and a tip at 4760, d is 3600 and the target
    // doubles.
    const int64_t d = pindexLast->GetBlockTime() - pindexAlgo->pprev->GetBlockTime() - nIdeal;

    // next = last * 2^(d / half-life), as factor * 2^shift in 16.16 fixed point.
    uint64_t nFactor;
    int nShift;
    // Past 64 half-lives the factor is fixed at 2^16 * 2^48 = 2^64, or 2^16 * 2^-80 = 2^-64 on the
    // other side, which keeps the shifts small.
    if (d > PER_ALGO_EXPONENT_BOUND) {
        nFactor = 65536;
        nShift = 48;
    } else if (d < -PER_ALGO_EXPONENT_BOUND) {
        nFactor = 65536;
        nShift = -80;
    } else {
        // For d = -1800, x is -32768, n is -1 and frac is 32768. The factor 92674 with a shift of
        // -17 then gives about 0.707, half a halving. Flooring n keeps frac in 0..65535, as
        // ExpFraction needs.
        const int64_t x = d * 65536 / PER_ALGO_HALF_LIFE;  // truncates toward zero
        const int64_t n = x >> 16;                          // floor
        const int64_t frac = x - n * 65536;
        nFactor = ExpFraction(static_cast<uint64_t>(frac));
        nShift = static_cast<int>(n - 16);
    }

    // Multiplying before shifting right keeps the low bits. The factor is below 2^17, so the
    // product fits 256 bits while the start target is below 2^239.
    arith_uint256 bnNext = bnLast * static_cast<uint32_t>(nFactor);
    if (nShift <= 0) {
        bnNext >>= -nShift;
    } else {
        // Compared before the shift, since shifting left first could push high bits out and make a
        // huge target look small.
        if (bnNext > (bnStart >> nShift)) return nDefault;
        bnNext <<= nShift;
    }
    // A strong decrease can shift everything out; 1 is the smallest target returned.
    if (bnNext == 0) bnNext = 1;
    if (bnNext > bnStart) return nDefault;
    return bnNext.GetCompact();
}

uint32_t GetNextWorkRequiredMultiAlgo(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params)
{
    assert(pindexLast != nullptr);
    const CBigNum& bnLimit = params.bnProofOfWorkLimit[TableIndex(algo)];
    LogPrintf("Proof Of Work Limit For Algo %i, is % i", algo, bnLimit.GetCompact());

    const CBlockIndex* pindexFirst = pindexLast;
    for (int i = 0; pindexFirst != nullptr && i < MULTI_ALGO_AVERAGING_INTERVAL; i++) pindexFirst = pindexFirst->pprev;
    const CBlockIndex* pindexPrevAlgo = GetLastBlockIndexForAlgo(pindexLast, algo);
    if (pindexFirst == nullptr || pindexPrevAlgo == nullptr) return bnLimit.GetCompact();

    // Damped, so that one odd window moves the difficulty only a little.
    int64_t nActualTimespan = pindexLast->GetMedianTimePast() - pindexFirst->GetMedianTimePast();
    // A raw span of 1800 becomes 1200 + 600 / 6 = 1300, and one of 600 becomes 1100.
    nActualTimespan = MULTI_ALGO_AVERAGING_TIMESPAN + (nActualTimespan - MULTI_ALGO_AVERAGING_TIMESPAN) / MULTI_ALGO_DAMPING;
    LogPrintf("  nActualTimespan = %d before bounds\n", nActualTimespan);
    if (nActualTimespan < MULTI_ALGO_MIN_TIMESPAN) nActualTimespan = MULTI_ALGO_MIN_TIMESPAN;
    if (nActualTimespan > MULTI_ALGO_MAX_TIMESPAN) nActualTimespan = MULTI_ALGO_MAX_TIMESPAN;

    CBigNum bnNew;
    bnNew.SetCompact(pindexPrevAlgo->nBits);
    bnNew = bnNew * CBigNum(nActualTimespan);
    bnNew = bnNew / CBigNum(MULTI_ALGO_AVERAGING_TIMESPAN);

    // Harder for an algorithm that mined the last blocks, easier for one that has not for long.
    const int nAdjustments = pindexPrevAlgo->nHeight - pindexLast->nHeight + 2;
    // An algorithm that mined the tip gets two steps harder, one block back gets one, two back
    // none. Five back gives -3, so the loop below eases the target by about 1.4^3 = 2.744. At most
    // one of the two loops runs.
    for (int i = 0; i < nAdjustments; i++) {
        bnNew = bnNew / CBigNum(MULTI_ALGO_ADJUST_DOWN);
        bnNew = bnNew * CBigNum(MULTI_ALGO_ADJUST_UP);
    }
    for (int i = 0; i < -nAdjustments; i++) {
        bnNew = bnNew * CBigNum(MULTI_ALGO_ADJUST_DOWN);
        bnNew = bnNew / CBigNum(MULTI_ALGO_ADJUST_UP);
    }
    // The cap comes last because the easing steps have no limit of their own.
    if (bnNew > bnLimit) bnNew = bnLimit;

    LogPrintf("GetNextWorkRequired RETARGET\n");
    LogPrintf("nTargetTimespan = %d    nActualTimespan = %d\n", MULTI_ALGO_LOGGED_TARGET_TIMESPAN, nActualTimespan);
    LogPrintf("Before: %08x  %s\n", pindexLast->nBits, TargetHex(pindexLast->nBits));
    LogPrintf("After:  %08x  %s\n", bnNew.GetCompact(), bnNew.getuint256().ToString());
    return bnNew.GetCompact();
}

uint32_t GetNextWorkRequiredV1(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params)
{
    assert(pindexLast != nullptr);
    const int nHeight = pindexLast->nHeight + 1;
    // The spacing aimed at goes from 21600 / 1080 = 20 to 4320 / 108 = 40 seconds a block. 523800
    // is a multiple of both intervals, so the switch falls on a boundary.
    const bool fShort = nHeight >= V1_SHORT_INTERVALS_HEIGHT;
    const int64_t nTargetTimespan = fShort ? 4320 : 21600;
    const int nInterval = fShort ? 108 : 1080;

    if (nHeight % nInterval != 0) return pindexLast->nBits;

    // The first boundary reaches back to genesis, one block short of a whole interval.
    const int nBlocksToGoBack = nHeight == nInterval ? nInterval - 1 : nInterval;
    const CBlockIndex* pindexFirst = pindexLast;
    for (int i = 0; pindexFirst != nullptr && i < nBlocksToGoBack; i++) pindexFirst = pindexFirst->pprev;
    assert(pindexFirst);

    int64_t nActualTimespan = pindexLast->GetBlockTime() - pindexFirst->GetBlockTime();
    int64_t nMin;
    int64_t nMax;
    // With a timespan of 21600 the bounds are 5400 and 86400 here, and 10800 and 43200 once
    // halved.
    if (nHeight < V1_HALVED_BOUNDS_HEIGHT) {
        nMin = nTargetTimespan / 4;
        nMax = nTargetTimespan * 4;
    } else if (nHeight < V1_NARROW_BOUNDS_HEIGHT) {
        nMin = nTargetTimespan / 2;
        nMax = nTargetTimespan * 2;
    } else {
        // Multiplied before dividing, as 55 / 73 alone would be 0: 4320 gives 3254 and 5400. The
        // first boundary to use these is 625860, the next multiple of 108.
        nMin = nTargetTimespan * 55 / 73;
        nMax = nTargetTimespan * 75 / 60;
    }
    // Block times may run backwards; a negative span is raised to nMin too.
    if (nActualTimespan < nMin) nActualTimespan = nMin;
    if (nActualTimespan > nMax) nActualTimespan = nMax;

    CBigNum bnNew;
    bnNew.SetCompact(pindexLast->nBits);
    bnNew = bnNew * CBigNum(nActualTimespan);
    bnNew = bnNew / CBigNum(nTargetTimespan);
    const CBigNum& bnLimit = params.bnProofOfWorkLimit[TableIndex(algo)];
    if (bnNew > bnLimit) bnNew = bnLimit;

    LogPrintf("GetNextWorkRequired V1 RETARGET\n");
    LogPrintf("Before: %08x %s\n", pindexLast->nBits, TargetHex(pindexLast->nBits));
    LogPrintf("After: %08x %s\n", bnNew.GetCompact(), bnNew.getuint256().ToString());
    return bnNew.GetCompact();
}
