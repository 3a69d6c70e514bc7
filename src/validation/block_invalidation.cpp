// Invalidating and reconsidering blocks by hand, the replay of recently rejected blocks and the
// return of blocks held back for a SwiftLock conflict.
#include "validation/chain_activation.h"

#include "chain/block_check.h"
#include "chain/block_read.h"
#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/lock_refused_blocks.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/time.h"
#include "util/ui_interface.h"
#include "validation/mempool_accept.h"
#include "validation/tip_update.h"

namespace {

// The seconds a rejected block stays eligible for replay per block replayed.
constexpr int64_t REPROCESS_SECONDS_PER_BLOCK = 5 * 60;

void RemoveForReorgAtTip()
{
    mempool.RemoveForReorg(*pcoinsTip, static_cast<unsigned int>(chainActive.Height() + 1),
                           STANDARD_LOCKTIME_VERIFY_FLAGS);
}

// The entry may become the tip: it has its data and its ancestors', and orders no lower.
bool CanBecomeTip(const CBlockIndex* pindex)
{
    return pindex->IsValid(BLOCK_VALID_TRANSACTIONS) && pindex->nChainTx != 0 &&
           (chainActive.Tip() == nullptr || !setBlockIndexCandidates.value_comp()(pindex, chainActive.Tip()));
}

// Every entry that may now become the tip is a candidate again.
void AddTipCandidates()
{
    for (const auto& [hash, entry] : mapBlockIndex) {
        if (CanBecomeTip(entry.get())) setBlockIndexCandidates.insert(entry.get());
    }
}

// Stops holding back the blocks that no longer conflict with a lock and makes what may become
// the tip a candidate again; whether any was released. Requires cs_main.
bool ReleaseLockHolds()
{
    bool fReleased = false;
    for (CBlockIndex* pindex : BlocksHeldBackForLock()) {
        CBlock block;
        // An unreadable block is released as well: connecting it reports the failure.
        if (ReadBlockFromDisk(block, pindex, Params().GetConsensus()) && ConflictsWithLock(block)) continue;
        LogPrintf("%s: %s no longer conflicts with a transaction lock\n", "ReleaseLockHolds",
                  pindex->GetBlockHash().ToString());
        ReleaseFromLockHold(pindex);
        fReleased = true;
    }
    if (fReleased) AddTipCandidates();
    return fReleased;
}

} // namespace

bool InvalidateBlock(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex)
{
    pindex->nStatus |= BLOCK_FAILED_VALID;
    setDirtyBlockIndex.insert(pindex);
    setBlockIndexCandidates.erase(pindex);

    while (chainActive.Contains(pindex)) {
        CBlockIndex* pindexWalk = chainActive.Tip();
        pindexWalk->nStatus |= BLOCK_FAILED_CHILD;
        setDirtyBlockIndex.insert(pindexWalk);
        setBlockIndexCandidates.erase(pindexWalk);
        if (!DisconnectTip(state, chainparams)) {
            RemoveForReorgAtTip();
            return false;
        }
    }
    LimitMempoolSizeFromOptions(mempool);

    // The tip went down.
    AddTipCandidates();

    InvalidChainFound(pindex);
    RemoveForReorgAtTip();
    uiInterface.NotifyBlockTip(IsInitialBlockDownload(), pindex->pprev);
    return true;
}

bool ResetBlockFailureFlags(CBlockIndex* pindex)
{
    const int nHeight = pindex->nHeight;
    for (const auto& [hash, entry] : mapBlockIndex) {
        CBlockIndex* pindexIter = entry.get();
        if (pindexIter->IsValid() || pindexIter->GetAncestor(nHeight) != pindex) continue;
        pindexIter->nStatus &= ~BLOCK_FAILED_MASK;
        setDirtyBlockIndex.insert(pindexIter);
        if (pindexIter->IsValid(BLOCK_VALID_TRANSACTIONS) && pindexIter->nChainTx != 0 &&
            (chainActive.Tip() == nullptr || setBlockIndexCandidates.value_comp()(chainActive.Tip(), pindexIter))) {
            setBlockIndexCandidates.insert(pindexIter);
        }
        if (pindexIter == pindexBestInvalid) pindexBestInvalid = nullptr;
    }

    for (CBlockIndex* pindexWalk = pindex; pindexWalk != nullptr; pindexWalk = pindexWalk->pprev) {
        if ((pindexWalk->nStatus & BLOCK_FAILED_MASK) != 0) {
            pindexWalk->nStatus &= ~BLOCK_FAILED_MASK;
            setDirtyBlockIndex.insert(pindexWalk);
        }
    }
    return true;
}

bool DisconnectBlocks(int nBlocks)
{
    LOCK(cs_main);
    CValidationState state;
    const CChainParams& chainparams = Params();
    LogPrintf("DisconnectBlocks -- Got command to replay %d blocks\n", nBlocks);
    for (int i = 0; i < nBlocks; i++) {
        if (!DisconnectTip(state, chainparams) || !state.IsValid()) return false;
    }
    return true;
}

void ReprocessBlocks(int nBlocks)
{
    {
        LOCK(cs_main);
        const int64_t nSince = GetTimeSeconds() - nBlocks * REPROCESS_SECONDS_PER_BLOCK;
        for (const auto& [hash, nTimeRejected] : mapRejectedBlocks) {
            if (nTimeRejected <= nSince) continue;
            CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
            if (pindex == nullptr) continue;
            LogPrintf("ReprocessBlocks -- %s\n", hash.ToString());
            ResetBlockFailureFlags(pindex);
        }
        ReleaseLockHolds();
    }
    DisconnectBlocks(nBlocks);

    CValidationState state;
    ActivateBestChain(state, Params());
}

void ReconsiderBlocksHeldBackForLock()
{
    {
        LOCK(cs_main);
        if (!ReleaseLockHolds()) return;
    }
    CValidationState state;
    if (!ActivateBestChain(state, Params())) {
        LogPrintf("%s: ActivateBestChain failed: %s\n", "ReconsiderBlocksHeldBackForLock", FormatStateMessage(state));
    }
}
