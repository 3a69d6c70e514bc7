/*
 * Moves the active chain in rounds, each under a single hold of cs_main. ActivateBestChain takes a
 * target from FindMostWorkChain, drops it if it is held back or refused, and otherwise hands it to
 * ActivateBestChainStep, which disconnects to the fork and connects part of the branch. The target
 * is kept between rounds until the tip reaches it or one of its blocks proves invalid. The rounds
 * work on shared state: chainActive, setBlockIndexCandidates and the status bits of the index
 * entries. Signals and the tip hook run after cs_main is released.
 */
#include "validation/chain_activation.h"

#include "chain/chain_warnings.h"
#include "chain/chainguard.h"
#include "chain/coins_prefetch.h"
#include "chain/chainstate_globals.h"
#include "chain/check_block_index.h"
#include "chain/flush_state.h"
#include "chain/initial_download.h"
#include "chain/lock_refused_blocks.h"
#include "chain/tip_candidates.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "primitives/block.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "validation/mempool_accept.h"
#include "validation/tip_update.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Has the coins of the block after *it read ahead while *it connects, when that block is stored.
void ReadAheadAfter(std::vector<CBlockIndex*>::const_reverse_iterator it, const std::vector<CBlockIndex*>& vpindexToConnect,
                    const CChainParams& chainparams)
{
    // The vector runs from the highest block down, so the next reverse step is the next higher
    // block. The last block of a batch has none.
    if (!pcoinsprefetch || std::next(it) == vpindexToConnect.crend()) return;
    const CBlockIndex* pindexNext = *std::next(it);
    if (pindexNext->nStatus & BLOCK_HAVE_DATA) {
        pcoinsprefetch->ReadAhead(pindexNext->GetBlockPos(), chainparams.GetConsensus());
    }
}

// One round of activation towards pindexMostWork, under cs_main: disconnect to the fork point,
// connect at most one batch (stopping once the tip has more work than before), repair the pool.
// fInvalidFound tells that a block of the branch broke a rule. False on a failure that is not
// the block's fault.
bool ActivateBestChainStep(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexMostWork,
                           const CBlock* pblock, bool& fInvalidFound)
{
    const CBlockIndex* pindexOldTip = chainActive.Tip();
    const CBlockIndex* pindexFork = chainActive.FindFork(pindexMostWork);

    bool fBlocksDisconnected = false;
    while (chainActive.Tip() != nullptr && chainActive.Tip() != pindexFork) {
        if (!DisconnectTip(state, chainparams)) return false;
        fBlocksDisconnected = true;
    }

    std::vector<CBlockIndex*> vpindexToConnect;
    bool fContinue = true;
    // With no fork point, -1 makes the first batch start at height 0.
    int nHeight = pindexFork != nullptr ? pindexFork->nHeight : -1;
    while (fContinue && nHeight != pindexMostWork->nHeight) {
        // With the fork at 100 and the target at 150, the first batch covers 101 to 132 and a
        // second one 133 to 150.
        const int nTargetHeight = std::min(nHeight + MAX_BLOCKS_PER_ACTIVATION_ROUND, pindexMostWork->nHeight);
        vpindexToConnect.clear();
        for (CBlockIndex* pindexIter = pindexMostWork->GetAncestor(nTargetHeight);
             pindexIter != nullptr && pindexIter->nHeight != nHeight; pindexIter = pindexIter->pprev) {
            vpindexToConnect.push_back(pindexIter);
        }
        nHeight = nTargetHeight;

        for (auto it = vpindexToConnect.rbegin(); it != vpindexToConnect.rend(); ++it) {
            CBlockIndex* pindexConnect = *it;
            ReadAheadAfter(it, vpindexToConnect, chainparams);
            if (!ConnectTip(state, chainparams, pindexConnect, pindexConnect == pindexMostWork ? pblock : nullptr)) {
                // A state that is not invalid means the node failed, not the block, so activation
                // ends here with the state kept for the caller.
                if (!state.IsInvalid()) return false;
                if (!state.CorruptionPossible() && !IsHeldBackForLock(pindexConnect)) {
                    InvalidChainFound(vpindexToConnect.back());
                }
                // The verdict on this block must not reach the caller, who goes on with another
                // candidate using the same state.
                state = CValidationState();
                fInvalidFound = true;
                fContinue = false;
                break;
            }
            PruneBlockIndexCandidates();
            // Let others run once the tip has gained work; the caller's loop goes on.
            if (pindexOldTip == nullptr || chainActive.Tip()->nChainWork > pindexOldTip->nChainWork) {
                // The break leaves only the inner loop; this ends the outer one. A plain extension
                // therefore connects one block per round, while a reorganisation keeps cs_main
                // until the new branch outweighs the old tip.
                fContinue = false;
                break;
            }
        }
    }

    if (fBlocksDisconnected) {
        // Pool entries were accepted against the old tip, so they are checked again for the next
        // block: a new tip at 120 gives 121. This also runs when the branch broke a rule halfway.
        mempool.RemoveForReorg(*pcoinsTip, static_cast<unsigned int>(chainActive.Height() + 1),
                               STANDARD_LOCKTIME_VERIFY_FLAGS);
        LimitMempoolSizeFromOptions(mempool);
    }
    mempool.CheckConsistency(*pcoinsTip);

    if (fInvalidFound) {
        // Not empty here, since fInvalidFound is set only while walking the batch; back() is its
        // lowest block.
        CheckForkWarningConditionsOnNewFork(vpindexToConnect.back());
    } else {
        CheckForkWarningConditions();
    }
    return true;
}

} // namespace

CBlockIndex* FindMostWorkChain()
{
    while (true) {
        // Each pass that fails removes at least pindexNew from the set, so the loop ends.
        if (setBlockIndexCandidates.empty()) return nullptr;
        CBlockIndex* pindexNew = *setBlockIndexCandidates.rbegin();

        // Only the part of the branch above the active chain needs looking at.
        bool fInvalidAncestor = false;
        for (CBlockIndex* pindexTest = pindexNew; pindexTest != nullptr && !chainActive.Contains(pindexTest);
             pindexTest = pindexTest->pprev) {
            assert(pindexTest->nChainTx || pindexTest->nHeight == 0);
            const bool fFailedChain = (pindexTest->nStatus & BLOCK_FAILED_MASK) != 0;
            const bool fMissingData = (pindexTest->nStatus & BLOCK_HAVE_DATA) == 0;
            if (!fFailedChain && !fMissingData) continue;

            if (fFailedChain && (pindexBestInvalid == nullptr || pindexNew->nChainWork > pindexBestInvalid->nChainWork)) {
                pindexBestInvalid = pindexNew;
            }
            // With the candidate at 105 and the bad block at 103, entries 105 and 104 are handled
            // here. If 103 failed, both are marked as its children; if it only lacks data, each is
            // filed under its parent. A block with both faults counts as failed.
            for (CBlockIndex* pindexFailed = pindexNew; pindexFailed != pindexTest; pindexFailed = pindexFailed->pprev) {
                if (fFailedChain) {
                    pindexFailed->nStatus |= BLOCK_FAILED_CHILD;
                    setDirtyBlockIndex.insert(pindexFailed);
                } else {
                    mapBlocksUnlinked.insert(std::make_pair(pindexFailed->pprev, pindexFailed));
                }
                setBlockIndexCandidates.erase(pindexFailed);
            }
            setBlockIndexCandidates.erase(pindexTest);
            fInvalidAncestor = true;
            break;
        }
        if (!fInvalidAncestor) return pindexNew;
    }
}

namespace {

std::mutex mutexTipReleasedHook;
std::function<void()> tipReleasedHook; // guarded by mutexTipReleasedHook

} // namespace

void CallTipReleasedHook()
{
    // Held during the call, which is what makes SetTipReleasedHook wait. The mutex is not
    // recursive, so the hook must not set or call the hook itself, nor run ActivateBestChain.
    std::lock_guard<std::mutex> lock(mutexTipReleasedHook);
    if (tipReleasedHook) tipReleasedHook();
}

void SetTipReleasedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(mutexTipReleasedHook);
    tipReleasedHook = std::move(hook);
}

bool ActivateBestChain(CValidationState& state, const CChainParams& chainparams, const CBlock* pblock)
{
    CBlockIndex* pindexMostWork = nullptr;
    CBlockIndex* pindexNewTip = nullptr;
    do {
        boost::this_thread::interruption_point();
        if (ShutdownRequested()) break;

        const CBlockIndex* pindexFork = nullptr;
        bool fInitialDownload = false;
        {
            LOCK(cs_main);
            const CBlockIndex* pindexOldTip = chainActive.Tip();
            if (pindexMostWork == nullptr) pindexMostWork = FindMostWorkChain();
            if (pindexMostWork == nullptr) return true;
            if (pindexMostWork == chainActive.Tip()) return true;
            // A refused candidate leaves the candidates without being marked; the next best is asked.
            // So does one whose branch runs through a block held back for a SwiftLock conflict.
            while (BranchHeldBackForLock(pindexMostWork) ||
                   ChainGuardRefuses(pindexMostWork, chainparams.GetConsensus())) {
                // Without the removal FindMostWorkChain would return the same entry again and this
                // loop would not end.
                setBlockIndexCandidates.erase(pindexMostWork);
                pindexMostWork = FindMostWorkChain();
                if (pindexMostWork == nullptr || pindexMostWork == chainActive.Tip()) return true;
            }

            const CBlock* pblockConnect =
                (pblock != nullptr && pblock->GetHash() == pindexMostWork->GetBlockHash()) ? pblock : nullptr;
            bool fInvalidFound = false;
            if (!ActivateBestChainStep(state, chainparams, pindexMostWork, pblockConnect, fInvalidFound)) return false;
            // Null differs from the tip, so the loop runs again and picks a new target.
            if (fInvalidFound) pindexMostWork = nullptr;

            pindexNewTip = chainActive.Tip();
            // Extending 100 to 101 gives fork 100. If blocks were only disconnected, the fork is
            // the new tip itself and the user interface is not notified below.
            pindexFork = chainActive.FindFork(pindexOldTip);
            fInitialDownload = IsInitialBlockDownload();
        }

        GetMainSignals().UpdatedBlockTip(pindexNewTip, pindexFork, fInitialDownload);
        if (pindexFork != pindexNewTip) uiInterface.NotifyBlockTip(fInitialDownload, pindexNewTip);
    } while (pindexNewTip != pindexMostWork);

    CheckBlockIndex(chainparams.GetConsensus());
    const bool fFlushed = FlushStateToDisk(state, FLUSH_STATE_PERIODIC);
    // Null when shutdown came before the first round finished, so no tip was looked at.
    if (pindexNewTip != nullptr) CallTipReleasedHook();
    return fFlushed;
}
