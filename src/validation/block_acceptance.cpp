/*
 * Takes headers and blocks from first check to storage, then hands over to chain activation.
 * ProcessNewBlock runs AcceptBlock under cs_main, which accepts the header, decides whether the
 * body is wanted, checks it and stores it; only then are header listeners told and the best chain
 * activated. ProcessNewBlockHeaders follows the header part of that path alone. TestBlockValidity
 * stands apart: it tries a block on the current tip without storing it. The block index and the
 * active chain are shared state, so the accepting functions rely on their caller to hold cs_main.
 */
#include "validation/block_acceptance.h"

#include "chain/abort_node.h"
#include "chain/block_check.h"
#include "chain/block_files.h"
#include "chain/block_index_add.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/check_block_index.h"
#include "chain/checkpoints.h"
#include "chain/connect_block.h"
#include "chain/contextual_block_check.h"
#include "chain/flush_state.h"
#include "chain/initial_download.h"
#include "chain/lock_refused_blocks.h"
#include "chain/pow.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/ui_interface.h"
#include "validation/algo_streak.h"
#include "validation/chain_activation.h"

#include <cassert>
#include <stdexcept>
#include <string>

namespace {

// The best header NotifyHeaderTip announced last. Guarded by cs_main.
const CBlockIndex* pindexHeaderNotified = nullptr;

const char* AlgoLogName(int algo)
{
    if (algo == ALGO_SHA256D) return "SHA256";
    if (algo == ALGO_X11) return "X11";
    return "Scrypt";
}

// Whether AcceptBlock goes on to check and store the block of pindex.
bool WorthStoring(const CBlockIndex* pindex, bool fRequested)
{
    // Applies to requested blocks too: data already on disk is not stored twice.
    if ((pindex->nStatus & BLOCK_HAVE_DATA) != 0) return false;
    if (fRequested) return true;
    const CBlockIndex* pindexTip = chainActive.Tip();
    // A block stored once and pruned keeps its transaction count: it is not fetched again unasked.
    const bool fHasMoreWork = pindexTip == nullptr || pindex->nChainWork > pindexTip->nChainWork;
    // The work comparison is strict, so an unrequested block that merely equals the tip's work is
    // left out. The height limit keeps unasked blocks from filling the disk far ahead of the
    // chain.
    const bool fTooFarAhead = pindex->nHeight > chainActive.Height() + MAX_UNREQUESTED_BLOCKS_AHEAD;
    return pindex->nTx == 0 && fHasMoreWork && !fTooFarAhead;
}

// Writes the block (unless it already lies at *dbp), records its data in the index and writes
// the changed index entries and file statistics down, unsynced: a block the node has accepted
// survives the process being killed, and start-up connects it again from the coins' best block.
bool StoreBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex,
                const CDiskBlockPos* dbp)
{
    try {
        const unsigned int nBlockSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
        CDiskBlockPos blockPos;
        // A given position means the bytes are already in a block file: the write is skipped, but
        // the position and transactions are still recorded.
        if (dbp != nullptr) blockPos = *dbp;
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, static_cast<unsigned int>(pindex->nHeight),
                          block.nTime, dbp != nullptr)) {
            return error("AcceptBlock(): FindBlockPos failed");
        }
        if (dbp == nullptr && !WriteBlockToDisk(block, blockPos, chainparams.MessageStart())) {
            return AbortNode(state, "Failed to write block");
        }
        // Comes after the write, so the index does not point at a block whose write failed.
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos)) {
            return error("AcceptBlock(): ReceivedBlockTransactions failed");
        }
        if (!WriteDirtyIndex(false)) return AbortNode(state, "Failed to write to block index database");
    } catch (const std::runtime_error& e) {
        return AbortNode(state, std::string("System error: ") + e.what());
    }
    return true;
}

} // namespace

bool AcceptBlockHeader(const CBlockHeader& block, CValidationState& state, const CChainParams& chainparams,
                       CBlockIndex** ppindex)
{
    const uint256 hash = block.GetHash();
    CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
    // The genesis block has no parent to look up, so it skips the checks and goes straight to
    // AddToBlockIndex.
    if (hash != chainparams.GetConsensus().hashGenesisBlock) {
        if (pindex != nullptr) {
            // Set before the failure test, so the caller gets the entry even when a known header
            // is refused.
            if (ppindex != nullptr) *ppindex = pindex;
            if ((pindex->nStatus & BLOCK_FAILED_MASK) != 0) {
                return state.Invalid(error("%s: block is marked invalid", "AcceptBlockHeader"), 0, "duplicate");
            }
            return true;
        }

        if (!CheckBlockHeader(block, state, true)) return false;

        CBlockIndex* pindexPrev = LookupBlockIndex(mapBlockIndex, block.hashPrevBlock);
        if (pindexPrev == nullptr) {
            // An unknown parent costs 10, a parent known to have failed 100. Either way the header
            // has not been added to the index.
            return state.DoS(10, error("%s: prev block not found", "AcceptBlockHeader"), 0, "bad-prevblk");
        }
        if ((pindexPrev->nStatus & BLOCK_FAILED_MASK) != 0) {
            return state.DoS(100, error("%s: prev block invalid", "AcceptBlockHeader"), REJECT_INVALID, "bad-prevblk");
        }
        if (fCheckpointsEnabled && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainparams, hash)) {
            return error("%s: CheckIndexAgainstCheckpoint(): %s", "AcceptBlockHeader", state.GetRejectReason());
        }
        if (!ContextualCheckBlockHeader(block, state, pindexPrev)) return false;
    }

    pindex = AddToBlockIndex(block);
    if (ppindex != nullptr) *ppindex = pindex;
    CheckBlockIndex(chainparams.GetConsensus());
    GetMainSignals().AcceptedBlockHeader(pindex);
    return true;
}

bool ProcessNewBlockHeaders(const std::vector<CBlockHeader>& headers, CValidationState& state,
                            const CChainParams& chainparams, CBlockIndex** ppindex)
{
    {
        LOCK(cs_main);
        for (const CBlockHeader& header : headers) {
            // The first refusal ends the batch. Headers accepted before it stay in the index,
            // *ppindex may still name one of them, and no tip is announced by this call. An empty
            // batch succeeds and leaves *ppindex untouched.
            if (!AcceptBlockHeader(header, state, chainparams, ppindex)) return false;
        }
    }
    NotifyHeaderTip();
    return true;
}

void NotifyHeaderTip()
{
    const CBlockIndex* pindexHeader = nullptr;
    bool fInitialBlockDownload = false;
    {
        LOCK(cs_main);
        // Compared and recorded under one lock, so two threads do not both announce the same
        // header. The signals are raised after this scope's lock is released, from the copies
        // taken here.
        pindexHeader = pindexBestHeader;
        if (pindexHeader == pindexHeaderNotified) return;
        fInitialBlockDownload = IsInitialBlockDownload();
        pindexHeaderNotified = pindexHeader;
    }
    uiInterface.NotifyHeaderTip(fInitialBlockDownload, pindexHeader);
    // Takes the same two values as the signal above, in the opposite order.
    GetMainSignals().NotifyHeaderTip(pindexHeader, fInitialBlockDownload);
}

void ResetNotifiedHeaderTip()
{
    LOCK(cs_main);
    // Makes the next NotifyHeaderTip announce the best header again even if it has not changed.
    pindexHeaderNotified = nullptr;
}

bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams,
                 CBlockIndex** ppindex, bool fRequested, const CDiskBlockPos* dbp, bool* fNewBlock)
{
    if (fNewBlock != nullptr) *fNewBlock = false;
    CBlockIndex* pindexLocal = nullptr;
    // An alias for the caller's pointer, or for the local one when none was given, so the code
    // below can use the entry either way.
    CBlockIndex*& pindex = ppindex != nullptr ? *ppindex : pindexLocal;
    if (!AcceptBlockHeader(block, state, chainparams, &pindex)) return false;

    // Success here means only that the header was accepted; *fNewBlock stays false to show that
    // the body was not taken.
    if (!WorthStoring(pindex, fRequested)) return true;
    // Set before the checks, so true says that the block was new, not that it passed.
    if (fNewBlock != nullptr) *fNewBlock = true;

    // A block refused for a SwiftLock conflict alone is stored but held back: it is not invalid,
    // and once the lock is gone it is there to follow without fetching it again.
    bool fHeldBack = false;
    // When CheckBlock refuses, the contextual check is skipped by the short circuit. It is
    // therefore run below before a block is held back, with its own state so that the lock refusal
    // in state survives.
    if (!CheckBlock(block, state) || !ContextualCheckBlock(block, state, pindex->pprev)) {
        CValidationState stateContext;
        fHeldBack = RefusedOnlyForLock(block, state) && ContextualCheckBlock(block, stateContext, pindex->pprev);
        if (!fHeldBack) {
            // With possible corruption the body may be a damaged copy under a good header's hash.
            // Marking the entry failed would then shut out the intact block as well.
            if (state.IsInvalid() && !state.CorruptionPossible()) {
                pindex->nStatus |= BLOCK_FAILED_VALID;
                setDirtyBlockIndex.insert(pindex);
            }
            return false;
        }
    }

    // Genesis has no pprev, which the lines below dereference.
    if (block.GetHash() != chainparams.GetConsensus().hashGenesisBlock) {
        const int nHeight = pindex->pprev->nHeight + 1;
        // Refused without marking the block failed: once its predecessors change it may pass.
        if (TooManyBlocksOfOneAlgo(pindex->pprev, block.nVersion, chainparams.GetConsensus())) {
            return state.DoS(100, error("AcceptBlock() : Too Many Blocks From the Same Algo"), REJECT_INVALID,
                             "algo-toomany");
        }
        const int algo = GetVersionAlgo(block.nVersion);
        LogPrintf("Checking Block %d with Algo %d \n", nHeight, algo);
        LogPrintf("Algo is %s \n", AlgoLogName(algo));
    }

    // A held-back block's refusal for the lock stays what the caller sees.
    CValidationState stateHeldBack;
    CValidationState& stateStore = fHeldBack ? stateHeldBack : state;
    if (!StoreBlock(block, stateStore, chainparams, pindex, dbp)) {
        // A storage failure matters more than the lock conflict, so it replaces the refusal the
        // caller would otherwise see.
        if (fHeldBack) state = stateHeldBack;
        return false;
    }
    // Held back only once stored, so the block is on disk when the lock goes away.
    if (fHeldBack) HoldBackForLock(pindex);

    // New block-file space was just allocated: a prune may be due.
    if (fCheckForPruning && !FlushStateToDisk(stateStore, FLUSH_STATE_NONE)) {
        if (fHeldBack) state = stateHeldBack;
        return false;
    }
    // A held-back block returns false although it is stored. ProcessNewBlock then reports the lock
    // refusal through BlockChecked and does not go on to activation.
    return !fHeldBack;
}

bool ProcessNewBlock(const CChainParams& chainparams, const CBlock* pblock, bool fForceProcessing,
                     const CDiskBlockPos* dbp, bool* fNewBlock)
{
    {
        LOCK(cs_main);
        if (fNewBlock != nullptr) *fNewBlock = false;
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        const bool fAccepted = AcceptBlock(*pblock, state, chainparams, &pindex, fForceProcessing, dbp, fNewBlock);
        CheckBlockIndex(chainparams.GetConsensus());
        if (!fAccepted) {
            // Raised while cs_main is still held, so handlers run under that lock.
            GetMainSignals().BlockChecked(*pblock, state);
            return error("%s: AcceptBlock FAILED", "ProcessNewBlock");
        }
    }

    // Reached for accepted blocks only; a header added before its body was refused waits for a
    // later call to be announced.
    NotifyHeaderTip();

    // A fresh state, since activation may process other blocks than this one. Success does not
    // prove that this block was stored or joined the active chain: AcceptBlock also returns true
    // for one it passes over.
    CValidationState state;
    if (!ActivateBestChain(state, chainparams, pblock)) return error("%s: ActivateBestChain failed", "ProcessNewBlock");
    LogPrintf("%s : ACCEPTED\n", "ProcessNewBlock");
    return true;
}

bool TestBlockValidity(CValidationState& state, const CChainParams& chainparams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW, bool fCheckMerkleRoot)
{
    // The parent must be the tip because pcoinsTip, used below, holds the coins as of that block.
    assert(pindexPrev && pindexPrev == chainActive.Tip());
    if (fCheckpointsEnabled && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainparams, block.GetHash())) {
        return error("%s: CheckIndexAgainstCheckpoint(): %s", "TestBlockValidity", state.GetRejectReason());
    }

    // A scratch layer over the real coins: what ConnectBlock changes lands here and is dropped on
    // return, as nothing flushes it.
    CCoinsViewCache viewNew(pcoinsTip.get());
    // A stand-alone entry that is not put into mapBlockIndex, so its parent and height are filled
    // in by hand for ConnectBlock.
    CBlockIndex indexDummy(block);
    indexDummy.pprev = pindexPrev;
    indexDummy.nHeight = pindexPrev->nHeight + 1;

    if (!ContextualCheckBlockHeader(block, state, pindexPrev)) return false;
    if (!CheckBlock(block, state, fCheckPOW, fCheckMerkleRoot)) return false;
    if (!ContextualCheckBlock(block, state, pindexPrev)) return false;
    if (!ConnectBlock(block, state, &indexDummy, viewNew, chainparams, true)) return false;
    // Every refusal has returned by now, so an invalid state here would mean that a check recorded
    // a failure and still reported success.
    assert(state.IsValid());
    return true;
}
