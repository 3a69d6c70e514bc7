/*
 * Moves the active chain by one block in either direction. ConnectTip and DisconnectTip work on a
 * temporary coins view over pcoinsTip and flush it only when the block was applied or undone, so a
 * refused block changes no coins. After that the chain state may go to disk, the pool is adjusted,
 * UpdateTip switches the tip, and the transaction signals come last. ConnectTip also adds its step
 * times to connectTimes for the bench log.
 */
#include "validation/tip_update.h"

#include "chain/abort_node.h"
#include "chain/block_check.h"
#include "chain/block_read.h"
#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_prefetch.h"
#include "chain/connect_block.h"
#include "chain/disconnect_block.h"
#include "chain/flush_state.h"
#include "chain/initial_download.h"
#include "chain/lock_refused_blocks.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/lighthouse_tip.h"
#include "validation/mempool_accept.h"
#include "validation/tip_change.h"

#include <cassert>
#include <list>
#include <vector>

namespace {

// Running totals, in microseconds, of the steps of connecting a tip.
struct ConnectTipTimes {
    int64_t nReadFromDisk = 0;
    int64_t nConnectTotal = 0;
    int64_t nFlush = 0;
    int64_t nChainState = 0;
    int64_t nPostProcess = 0;
    int64_t nTotal = 0;
};
// Shared by all ConnectTip calls and without a lock of its own: it relies on callers holding
// cs_main.
ConnectTipTimes connectTimes;

// For example, 2500 microseconds are 2.5 ms.
double Millis(int64_t micros) { return static_cast<double>(micros) * 0.001; }
double Seconds(int64_t micros) { return static_cast<double>(micros) * 0.000001; }

} // namespace

void UpdateTip(CBlockIndex* pindexNew)
{
    chainActive.SetTip(pindexNew);
    SetLighthouseTipHeight(pindexNew->nHeight);
    mempool.BumpTransactionsUpdated(1);
    // Waiters test the tip under tipChangeMutex and wait with a deadline: no need to take it.
    tipChangeCondition.notify_all();
}

bool ConnectTip(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew,
                const CBlock* pblock)
{
    // The block's changes are made on top of the coins as the tip left them, so only a direct
    // child of the tip fits.
    assert(pindexNew->pprev == chainActive.Tip());
    const int64_t nTime1 = GetTimeMicroseconds();
    CBlock block;
    if (pblock == nullptr) {
        if (!ReadBlockFromDisk(block, pindexNew, chainparams.GetConsensus())) {
            return AbortNode(state, "Failed to read block");
        }
        // From here both sources are read through pblock; block is declared at function level
        // because the signals at the end still use it.
        pblock = &block;
    }
    const int64_t nTime2 = GetTimeMicroseconds();
    connectTimes.nReadFromDisk += nTime2 - nTime1;
    LogPrint("bench", "  - Load block from disk: %.2fms [%.2fs]\n", Millis(nTime2 - nTime1),
             Seconds(connectTimes.nReadFromDisk));

    int64_t nTime3 = 0;
    {
        CCoinsViewCache view(pcoinsTip.get());
        const bool fConnected = ConnectBlock(*pblock, state, pindexNew, view, chainparams);
        // Raised before the result is tested, so listeners hear of refused blocks as well.
        GetMainSignals().BlockChecked(*pblock, state);
        if (!fConnected) {
            if (RefusedOnlyForLock(*pblock, state)) {
                // A lock that completed after the block was stored: held back, not failed.
                HoldBackForLock(pindexNew);
            } else if (state.IsInvalid() && !state.CorruptionPossible()) {
                // Marked only for a proven rule breach: after a local error, or when the data may
                // be corrupt, the index entry keeps its status. The dirty set gets the new status
                // written out, and erasing the candidate keeps the block from being chosen as tip
                // again.
                pindexNew->nStatus |= BLOCK_FAILED_VALID;
                setDirtyBlockIndex.insert(pindexNew);
                setBlockIndexCandidates.erase(pindexNew);
                InvalidChainFound(pindexNew);
            }
            // Leaving here discards view unflushed, which is what keeps the refused block's
            // changes out of pcoinsTip.
            return error("ConnectTip(): ConnectBlock %s failed", pindexNew->GetBlockHash().ToString());
        }
        nTime3 = GetTimeMicroseconds();
        connectTimes.nConnectTotal += nTime3 - nTime2;
        LogPrint("bench", "  - Connect total: %.2fms [%.2fs]\n", Millis(nTime3 - nTime2),
                 Seconds(connectTimes.nConnectTotal));
        // Flushed outside the assert, since a build with NDEBUG would drop the call along with the
        // check.
        const bool fFlushed = view.Flush();
        assert(fFlushed && "view.Flush()");
    }
    const int64_t nTime4 = GetTimeMicroseconds();
    connectTimes.nFlush += nTime4 - nTime3;
    LogPrint("bench", "  - Flush: %.2fms [%.2fs]\n", Millis(nTime4 - nTime3), Seconds(connectTimes.nFlush));

    if (!FlushStateToDisk(state, FLUSH_STATE_IF_NEEDED)) return false;
    const int64_t nTime5 = GetTimeMicroseconds();
    connectTimes.nChainState += nTime5 - nTime4;
    LogPrint("bench", "  - Writing chainstate: %.2fms [%.2fs]\n", Millis(nTime5 - nTime4),
             Seconds(connectTimes.nChainState));

    // Collects the pool transactions the block displaced, so that they can be signalled once the
    // tip has moved.
    std::list<CTransaction> txConflicted;
    mempool.RemoveForBlock(pblock->vtx, static_cast<unsigned int>(pindexNew->nHeight), txConflicted,
                           !IsInitialBlockDownload());
    UpdateTip(pindexNew);
    for (const CTransaction& tx : txConflicted) GetMainSignals().SyncTransaction(tx, nullptr);
    for (const CTransaction& tx : pblock->vtx) GetMainSignals().SyncTransaction(tx, pblock);

    const int64_t nTime6 = GetTimeMicroseconds();
    connectTimes.nPostProcess += nTime6 - nTime5;
    connectTimes.nTotal += nTime6 - nTime1;
    LogPrint("bench", "  - Connect postprocess: %.2fms [%.2fs]\n", Millis(nTime6 - nTime5),
             Seconds(connectTimes.nPostProcess));
    LogPrint("bench", "- Connect block: %.2fms [%.2fs]\n", Millis(nTime6 - nTime1), Seconds(connectTimes.nTotal));
    return true;
}

bool DisconnectTip(CValidationState& state, const CChainParams& chainparams)
{
    CBlockIndex* pindexDelete = chainActive.Tip();
    assert(pindexDelete);
    // Coins read ahead were for blocks on top of this one.
    if (pcoinsprefetch) pcoinsprefetch->Clear();
    CBlock block;
    if (!ReadBlockFromDisk(block, pindexDelete, chainparams.GetConsensus())) {
        return AbortNode(state, "Failed to read block");
    }

    const int64_t nStart = GetTimeMicroseconds();
    {
        CCoinsViewCache view(pcoinsTip.get());
        // Any outcome but Clean is a failure; view is then dropped without a flush.
        if (DisconnectBlock(block, state, pindexDelete, view) != DisconnectOutcome::Clean) {
            return error("DisconnectTip(): DisconnectBlock %s failed", pindexDelete->GetBlockHash().ToString());
        }
        const bool fFlushed = view.Flush();
        assert(fFlushed && "view.Flush()");
    }
    LogPrint("bench", "- Disconnect block: %.2fms\n", Millis(GetTimeMicroseconds() - nStart));

    if (!FlushStateToDisk(state, FLUSH_STATE_IF_NEEDED)) return false;

    // Back into the pool with the size limit overridden: the transactions were valid a moment
    // ago, and the reorganisation trims the pool once it is done.
    std::vector<uint256> vHashUpdate;
    // Block order puts parents before the transactions that spend them, so a child offered here
    // can find its parent already back in the pool.
    for (const CTransaction& tx : block.vtx) {
        std::list<CTransaction> removed;
        CValidationState stateDummy;
        // The arguments after tx are fLimitFree false, no missing-inputs report and
        // fOverrideMempoolLimit true. A coinbase is never offered, because the test stops at
        // IsCoinBase.
        if (tx.IsCoinBase() || !AcceptToMemoryPool(mempool, stateDummy, tx, false, nullptr, true)) {
            // With the transaction in neither chain nor pool, pool transactions spending its
            // outputs would have no input left, so they go too.
            mempool.RemoveRecursive(tx, removed);
        } else if (mempool.HasTransaction(tx.GetHash())) {
            vHashUpdate.push_back(tx.GetHash());
        }
    }
    // Pool transactions that spent outputs of this block had no pool parent while it was
    // connected; the parents that returned must now be linked to them.
    mempool.UpdateTransactionsFromBlock(vHashUpdate);

    UpdateTip(pindexDelete->pprev);
    // The null block tells listeners that the transaction is no longer in a block, including those
    // the pool did not take back.
    for (const CTransaction& tx : block.vtx) GetMainSignals().SyncTransaction(tx, nullptr);
    return true;
}
