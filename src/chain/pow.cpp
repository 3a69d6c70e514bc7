#include "chain/pow.h"

#include "chain/auxpow.h"
#include "util/format.h"
#include "util/log.h"

#include <limits>

namespace {
// The streak limit: this many blocks of one algorithm in a row are allowed at any time.
constexpr int MAX_SAME_ALGO_STREAK = 5;
// A longer streak may grow only once this long has passed since the block before it.
constexpr int64_t SAME_ALGO_QUIET_TIME = 3600;

// Block work below MULTI_ALGO_WORK_HEIGHT: the early blocks weigh alike, later ones by how hard
// their algorithm's hashes are to compute.
constexpr int EQUAL_WEIGHT_LAST_HEIGHT = 9;
constexpr unsigned int WEIGHT_SHA256D = 1;
constexpr unsigned int WEIGHT_X11 = 1024;
constexpr unsigned int WEIGHT_SCRYPT = 4096;

// 2^256 / (target + 1), the work of a target above zero.
CBigNum WorkOfTarget(const CBigNum& target)
{
    return (CBigNum(1) << 256) / (target + CBigNum(1));
}

unsigned int AlgoWeight(int algo)
{
    switch (algo) {
    case ALGO_SHA256D: return WEIGHT_SHA256D;
    case ALGO_X11: return WEIGHT_X11;
    default: return WEIGHT_SCRYPT;
    }
}
}  // namespace

int GetVersionAlgo(int32_t nVersion)
{
    switch (nVersion & BLOCK_VERSION_ALGO) {
    case BLOCK_VERSION_SHA256D: return ALGO_SHA256D;
    case BLOCK_VERSION_X11: return ALGO_X11;
    default: return ALGO_SCRYPT;
    }
}

int GetAlgoOfHeader(int32_t nVersion, int nHeight, const Consensus::Params& params)
{
    const int algo = GetVersionAlgo(nVersion);
    if (algo == ALGO_SHA256D && nHeight >= params.nAuxPowAlgoHeight && (nVersion & BLOCK_VERSION_AUXPOW)) {
        return ALGO_AUXPOW;
    }
    return algo;
}

bool CheckProofOfWork(const uint256& hash, uint32_t nBits, const Consensus::Params& params)
{
    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 bnTarget;
    bnTarget.SetCompact(nBits, &fNegative, &fOverflow);

    if (fNegative || bnTarget == 0 || fOverflow || bnTarget > UintToArith256(params.powLimit)) {
        return error("CheckProofOfWork(): nBits below minimum work");
    }
    if (UintToArith256(hash) > bnTarget) {
        LogPrintf("CheckProofOfWork(): hash doesn't match nBits \n hash %s \n bntarget %s \n nbit %d \n",
                  hash.ToString(), bnTarget.ToString(), static_cast<int32_t>(nBits));
        return false;
    }
    return true;
}

bool CheckAuxPowProofOfWork(const CBlockHeader& block, const Consensus::Params& params, std::string& strReason)
{
    const int algo = GetVersionAlgo(block.nVersion);

    if (block.auxpow) {
        if (!block.IsAuxpow()) {
            strReason = "auxpow on block with non-auxpow version";
            return false;
        }
        if (algo != ALGO_SHA256D) {
            strReason = "auxpow is only allowed for SHA256D blocks";
            return false;
        }
        const int nChainId = block.nVersion / BLOCK_VERSION_CHAIN_START;
        if (nChainId != params.nAuxpowChainId) {
            strReason = FormatToString("wrong chain ID %d (expected %d)", nChainId, params.nAuxpowChainId);
            return false;
        }
        if (block.auxpow->parentHeader.IsAuxpow()) {
            strReason = "auxpow parent block has auxpow version";
            return false;
        }
        if (!CheckAuxPow(*block.auxpow, block.GetHash(), params.nAuxpowChainId, strReason)) return false;
        // The parent carries the work, against this block's own target.
        if (!CheckProofOfWork(block.auxpow->parentHeader.GetHash(), block.nBits, params)) {
            strReason = "auxpow parent hash does not meet target";
            return false;
        }
        return true;
    }

    if (block.IsAuxpow()) {
        strReason = "no auxpow on block with auxpow version";
        return false;
    }
    if (!CheckProofOfWork(block.GetPoWHash(), block.nBits, params)) {
        strReason = "hash does not meet target";
        return false;
    }
    return true;
}

arith_uint256 GetBlockProof(const CBlockIndex& block)
{
    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 bnTarget;
    bnTarget.SetCompact(block.nBits, &fNegative, &fOverflow);
    if (fNegative || fOverflow || bnTarget == 0) return 0;
    // 2^256 / (target + 1) without 2^256: (2^256 - target - 1) / (target + 1) + 1. A valid compact
    // target stays far below 2^256 - 1, so target + 1 never wraps.
    return (~bnTarget / (bnTarget + 1)) + 1;
}

CBigNum GetBlockTargetWork(const CBlockIndex& block, const Consensus::Params& params)
{
    CBigNum bnTarget;
    bnTarget.SetCompact(block.nBits);
    if (bnTarget <= CBigNum(0)) return CBigNum(0);
    CBigNum work = WorkOfTarget(bnTarget);

    // A merged-mined SHA256D block is credited at most the work of the SHA256D start target, so
    // that a parent chain's far harder blocks cannot outweigh this chain's own mining.
    const bool fMergedSha256d = (block.nVersion & BLOCK_VERSION_ALGO) == BLOCK_VERSION_SHA256D &&
                                (block.nVersion & BLOCK_VERSION_AUXPOW) != 0;
    if (block.nHeight >= params.nAuxPowAlgoHeight && fMergedSha256d) {
        CBigNum bnStart;
        bnStart.SetCompact(params.nStartBits[ALGO_SHA256D]);
        if (bnStart > CBigNum(0)) {
            const CBigNum cap = WorkOfTarget(bnStart);
            if (work > cap) work = cap;
        }
    }
    return work;
}

CBigNum GetBlockWork(const CBlockIndex& block, const Consensus::Params& params)
{
    const int algo = GetVersionAlgo(block.nVersion);
    if (block.nHeight < MULTI_ALGO_WORK_HEIGHT) {
        const unsigned int weight = block.nHeight <= EQUAL_WEIGHT_LAST_HEIGHT ? 1 : AlgoWeight(algo);
        return GetBlockTargetWork(block, params) * CBigNum(weight);
    }

    // The mean over the three algorithms' latest targets, so that no single algorithm's
    // difficulty decides the chain's weight.
    CBigNum sum = GetBlockTargetWork(block, params);
    for (int other = 0; other < NUM_ALGOS; other++) {
        if (other == algo) continue;
        const CBlockIndex* last = GetLastBlockIndexForAlgo(block.pprev, other);
        if (last) {
            sum += GetBlockTargetWork(*last, params);
        } else {
            sum += params.bnProofOfWorkLimit[other];
        }
    }
    return sum / CBigNum(NUM_ALGOS);
}

arith_uint256 ComputeChainWork(const CBlockIndex& block, const Consensus::Params& params)
{
    const arith_uint256 parentWork = block.pprev ? block.pprev->nChainWork : arith_uint256();
    return parentWork + UintToArith256(GetBlockWork(block, params).getuint256());
}

int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    const Consensus::Params& params)
{
    arith_uint256 r;
    int sign = 1;
    if (to.nChainWork > from.nChainWork) {
        r = to.nChainWork - from.nChainWork;
    } else {
        r = from.nChainWork - to.nChainWork;
        sign = -1;
    }
    r = r * arith_uint256(static_cast<uint64_t>(params.nPowTargetSpacing)) / GetBlockProof(tip);
    if (r.bits() > 63) return sign * std::numeric_limits<int64_t>::max();
    return sign * static_cast<int64_t>(r.GetLow64());
}

const CBlockIndex* GetLastBlockIndexForAlgo(const CBlockIndex* pindex, int algo)
{
    for (; pindex != nullptr; pindex = pindex->pprev) {
        if (GetVersionAlgo(pindex->nVersion) == algo) return pindex;
    }
    return nullptr;
}

bool TooManySameAlgoBlocks(const CBlockIndex* pindexPrev, int algo, int64_t nTime, const Consensus::Params& params)
{
    if (pindexPrev == nullptr) return false;

    // Streaks count from the fork, and afresh from the height where merged mining became an
    // algorithm of its own.
    const int nPrevHeight = pindexPrev->nHeight;
    int nFloor;
    if (nPrevHeight + 1 < params.nAuxPowAlgoHeight) {
        if (nPrevHeight < params.nQVXOHeight) return false;
        nFloor = params.nQVXOHeight;
    } else {
        if (nPrevHeight < params.nAuxPowAlgoHeight) return false;
        nFloor = params.nAuxPowAlgoHeight;
    }

    const CBlockIndex* pindex = pindexPrev;
    int nCount = 0;
    while (GetAlgoOfHeader(pindex->nVersion, pindex->nHeight, params) == algo) {
        if (pindex->pprev == nullptr) return false;
        pindex = pindex->pprev;
        nCount++;
        if (pindex->nHeight < nFloor) break;
    }
    if (nCount <= MAX_SAME_ALGO_STREAK) return false;
    return nTime - pindex->GetBlockTime() < SAME_ALGO_QUIET_TIME;
}
