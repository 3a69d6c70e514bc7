#include "chainfixture/chain_builder.h"

#include "auxpow_builder.h"
#include "chain/block_check.h"
#include "chain/block_map.h"
#include "chain/block_version.h"
#include "chain/chainstate_globals.h"
#include "chain/contextual_block_check.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/merkle.h"
#include "primitives/script_num.h"
#include "primitives/transaction.h"
#include "util/base_chain_params.h"
#include "util/format.h"

#include <memory>
#include <utility>
#include <stdexcept>

namespace chainfixture {
namespace {

// The extra nonce every fixture coinbase pushes after its height, as a miner's first try does.
constexpr int64_t EXTRA_NONCE = 1;
// The usual distance of a block from its parent: at least the retarget's ideal spacing, so the
// bits stay at the start bits.
constexpr uint32_t SPACING = 160;
// How long the same-algorithm streak rule waits after the block before a long streak.
constexpr uint32_t STREAK_QUIET_TIME = 3600;

struct PlannedBlock {
    int algo = ALGO_SHA256D;
    uint32_t nSpacing = SPACING;
    // Merged-mined blocks only: the length of the chain merkle branch and whether the parent
    // coinbase marks the commitment with the merged-mining header.
    unsigned nChainBranch = 0;
    bool fMergedMiningHeader = true;
};

// The blocks that differ from a plain SHA256D block 160 s after its parent. Mostly SHA256D; a few
// blocks of each other algorithm, an X11 block followed at once by a scrypt one, and two
// merged-mined blocks in a row. Three quick SHA256D blocks (100 s apart) make the next ones
// harder; a slow one then brings the bits back to the start bits.
const std::pair<int, PlannedBlock> SPECIAL_BLOCKS[] = {
    {15, {ALGO_X11}},
    {33, {ALGO_SCRYPT}},
    {50, {ALGO_AUXPOW}},
    {64, {ALGO_X11}},
    {65, {ALGO_SCRYPT}},
    {90, {ALGO_AUXPOW, SPACING, 2}},
    {91, {ALGO_AUXPOW, SPACING, 0, false}},
    {100, {ALGO_SHA256D, 100}},
    {101, {ALGO_SHA256D, 100}},
    {102, {ALGO_SHA256D, 100}},
    {104, {ALGO_SHA256D, 480}},
    {110, {ALGO_X11}},
    {120, {ALGO_SCRYPT}},
    {135, {ALGO_AUXPOW, SPACING, 3}},
};

PlannedBlock Plan(int h)
{
    for (const auto& [nHeight, plan] : SPECIAL_BLOCKS) {
        if (nHeight == h) return plan;
    }
    return PlannedBlock{};
}

// The earliest time from nTime on at which a block of algo may follow pindexPrev under the
// same-algorithm streak rule. The rule refuses times before the end of an hour after the block
// that ended the streak, which lies at or before pindexPrev: the answer is at most an hour after it.
uint32_t EarliestStreakTime(const CBlockIndex* pindexPrev, int algo, uint32_t nTime, const Consensus::Params& params)
{
    uint32_t lo = nTime;
    uint32_t hi = std::max(nTime, pindexPrev->nTime + STREAK_QUIET_TIME);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (TooManySameAlgoBlocks(pindexPrev, algo, mid, params))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

CTransaction MakeCoinbase(int nHeight, CAmount nValue, const CScript& payout, const Consensus::Params& params,
                          CAmount nSubsidy)
{
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(nHeight) << CScriptNum(EXTRA_NONCE);
    coinbase.vout.resize(1);
    coinbase.vout[0].scriptPubKey = payout;
    coinbase.vout[0].nValue = nValue;
    // The OZR bank's share, as block assembly adds it: out of the first output, into a last one.
    const CScript ozr = GetOzrBankScript(params);
    if (nHeight >= params.nQVXOHeight && !ozr.empty()) {
        const CAmount nOzr = GetOzrBankPayment(nSubsidy);
        coinbase.vout[0].nValue -= nOzr;
        coinbase.vout.emplace_back(nOzr, ozr);
    }
    return CTransaction(coinbase);
}

// The merged-mining proof of block: a parent header whose coinbase commits to the block's hash,
// mined to the block's bits.
void AttachMinedAuxPow(CBlock& block, const PlannedBlock& plan, NonceSource& nonces)
{
    auxpowtest::AuxPowRecipe recipe;
    recipe.nChainId = Params().GetConsensus().nAuxpowChainId;
    recipe.merkleHeight = plan.nChainBranch;
    recipe.withHeader = plan.fMergedMiningHeader;
    CAuxPow auxpow = auxpowtest::BuildAuxPow(block.GetHash(), recipe);
    auxpow.parentHeader.nNonce = 0;  // where the search starts
    auxpow.parentHeader.nNonce = nonces.Nonce(auxpow.parentHeader, PowHash::SHA256D, block.nBits);
    auxpow.hashParentBlock = auxpow.parentHeader.GetHash();
    auxpowtest::AttachAuxPow(block, std::move(auxpow));
}

void CheckBuiltBlock(const CBlock& block, const CBlockIndex* pindexPrev)
{
    CValidationState state;
    if (!CheckBlock(block, state) || !ContextualCheckBlockHeader(block, state, pindexPrev) ||
        !ContextualCheckBlock(block, state, pindexPrev)) {
        throw std::runtime_error(FormatToString("fixture block at height %d refused: %s", pindexPrev->nHeight + 1,
                                                FormatStateMessage(state)));
    }
}

CBlockIndex* AddToIndex(BlockMap& map, const CBlock& block, CBlockIndex* pindexPrev, const Consensus::Params& params)
{
    CBlockIndex* pindex = EmplaceBlockIndex(map, block);
    pindex->pprev = pindexPrev;
    pindex->nHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;
    pindex->BuildSkip();
    pindex->nTx = static_cast<uint32_t>(block.vtx.size());
    pindex->nChainWork = ComputeChainWork(*pindex, params);
    return pindex;
}

// Empties the version-bits cache when made and when gone.
class VersionBitsCacheScope
{
public:
    VersionBitsCacheScope() { versionbitscache.Clear(); }
    ~VersionBitsCacheScope() { versionbitscache.Clear(); }
    VersionBitsCacheScope(const VersionBitsCacheScope&) = delete;
    VersionBitsCacheScope& operator=(const VersionBitsCacheScope&) = delete;
};

} // namespace

uint32_t SearchingNonceSource::Nonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits)
{
    const std::optional<uint32_t> nonce = FindNonce(header, hash, nBits, m_nThreads);
    if (!nonce) throw std::runtime_error("no nonce meets the target");
    return *nonce;
}

uint32_t RecordedNonceSource::Nonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits)
{
    if (m_next == m_nonces.size()) throw std::runtime_error("the recorded nonces are used up");
    CBaseBlockHeader mined = header;
    mined.nNonce = m_nonces[m_next];
    if (!MeetsTarget(mined, hash, nBits)) {
        throw std::runtime_error(FormatToString("recorded nonce %u (number %u) misses the target", mined.nNonce, m_next));
    }
    m_next++;
    return mined.nNonce;
}

std::vector<uint32_t> RecordedNonces(const std::vector<CBlock>& blocks)
{
    std::vector<uint32_t> nonces;
    for (size_t i = 1; i < blocks.size(); i++) {
        nonces.push_back(blocks[i].auxpow ? blocks[i].auxpow->parentHeader.nNonce : blocks[i].nNonce);
    }
    return nonces;
}

std::vector<CBlock> BuildRegtestChain(const CScript& payout, NonceSource& nonces, const BuildProgress& progress)
{
    if (Params().NetworkIDString() != CBaseChainParams::REGTEST) {
        throw std::logic_error("the fixture chain is built on regtest");
    }
    const Consensus::Params& params = Params().GetConsensus();

    LOCK(cs_main);
    VersionBitsCacheScope cacheScope;
    BlockMap map;
    std::vector<CBlock> blocks{Params().GenesisBlock()};
    CBlockIndex* pindexPrev = AddToIndex(map, blocks.back(), nullptr, params);
    if (progress) progress(blocks.back(), 0);

    for (int h = 1; h <= FIXTURE_TIP_HEIGHT; h++) {
        const PlannedBlock plan = Plan(h);
        const bool fMerged = plan.algo == ALGO_AUXPOW;
        const int minerAlgo = fMerged ? ALGO_SHA256D : plan.algo;

        CBlock block;
        block.nVersion = ComputeBlockVersion(pindexPrev, params, minerAlgo);
        if (fMerged) {
            block.nVersion = (params.nAuxpowChainId * BLOCK_VERSION_CHAIN_START) | (block.nVersion & 0xffff) |
                             BLOCK_VERSION_AUXPOW;
        }
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = EarliestStreakTime(pindexPrev, plan.algo, pindexPrev->nTime + plan.nSpacing, params);
        block.nBits = GetNextWorkRequired(pindexPrev, &block, minerAlgo, params);

        const CAmount nSubsidy = GetBlockSubsidy(pindexPrev->nBits, pindexPrev->nHeight, params);
        const CAmount nReward = fMerged ? nSubsidy - GetAuxPowSubsidyShare(nSubsidy) : nSubsidy;
        block.vtx.push_back(MakeCoinbase(h, nReward, payout, params, nSubsidy));
        block.hashMerkleRoot = BlockMerkleRoot(block);

        block.nNonce = 0;
        if (fMerged)
            AttachMinedAuxPow(block, plan, nonces);
        else
            block.nNonce = nonces.Nonce(block, PowHashOfVersion(block.nVersion), block.nBits);

        CheckBuiltBlock(block, pindexPrev);
        pindexPrev = AddToIndex(map, block, pindexPrev, params);
        blocks.push_back(block);
        if (progress) progress(blocks.back(), h);
    }
    return blocks;
}

} // namespace chainfixture
