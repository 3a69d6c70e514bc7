/*
 * Grows the block index in two stages. A header first becomes an entry linked to its parent, and
 * the stored block's transaction count and file position are added to that entry later. Blocks may
 * arrive before their parents' data, so mapBlocksUnlinked holds such entries until the missing
 * data comes and a queue walk releases them.
 */
#include "chain/block_index_add.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"

#include <deque>

CBlockIndex* AddToBlockIndex(const CBlockHeader& block)
{
    const uint256 hash = block.GetHash();
    if (CBlockIndex* pindexKnown = LookupBlockIndex(mapBlockIndex, hash)) return pindexKnown;

    CBlockIndex* pindexNew = EmplaceBlockIndex(mapBlockIndex, block);
    if (CBlockIndex* pindexPrev = LookupBlockIndex(mapBlockIndex, block.hashPrevBlock)) {
        pindexNew->pprev = pindexPrev;
        pindexNew->nHeight = pindexPrev->nHeight + 1;
        pindexNew->BuildSkip();
        // With the tip at height 100, a new entry at height 97 records 3.
        if (!fImporting && !fReindex && chainActive.Tip() != nullptr && pindexNew->nHeight < chainActive.Height()) {
            pindexNew->nLateBlocks = chainActive.Height() - pindexNew->nHeight;
        }
    }
    pindexNew->nChainWork = ComputeChainWork(*pindexNew, Params().GetConsensus());
    pindexNew->RaiseValidity(BLOCK_VALID_TREE);
    // Strictly more work is needed, so among equals the header seen first stays best.
    if (pindexBestHeader == nullptr || pindexBestHeader->nChainWork < pindexNew->nChainWork) {
        pindexBestHeader = pindexNew;
    }
    setDirtyBlockIndex.insert(pindexNew);
    return pindexNew;
}

bool ReceivedBlockTransactions(const CBlock& block, CValidationState& /*state*/, CBlockIndex* pindexNew,
                               const CDiskBlockPos& pos)
{
    pindexNew->nTx = static_cast<uint32_t>(block.vtx.size());
    pindexNew->nChainTx = 0;
    pindexNew->nFile = pos.nFile;
    pindexNew->nDataPos = pos.nPos;
    pindexNew->nUndoPos = 0;
    pindexNew->nStatus |= BLOCK_HAVE_DATA;
    pindexNew->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    setDirtyBlockIndex.insert(pindexNew);

    // A nonzero nChainTx on the parent means its data and that of all its ancestors is stored. If
    // 12 (2 transactions) came before 11 (3), it waits under 11; once 11 arrives on a parent
    // counting 500, they get 503 and 505.
    if (pindexNew->pprev == nullptr || pindexNew->pprev->nChainTx != 0) {
        std::deque<CBlockIndex*> queue{pindexNew};
        while (!queue.empty()) {
            CBlockIndex* pindex = queue.front();
            queue.pop_front();
            pindex->nChainTx = (pindex->pprev ? pindex->pprev->nChainTx : 0) + pindex->nTx;
            {
                LOCK(cs_nBlockSequenceId);
                pindex->nSequenceId = nBlockSequenceId++;
            }
            if (chainActive.Tip() == nullptr || !setBlockIndexCandidates.value_comp()(pindex, chainActive.Tip())) {
                setBlockIndexCandidates.insert(pindex);
            }
            // Several children can wait for the same parent. Each is queued after its parent's
            // count is set, and erase returns the next iterator, keeping the loop valid.
            auto range = mapBlocksUnlinked.equal_range(pindex);
            while (range.first != range.second) {
                queue.push_back(range.first->second);
                range.first = mapBlocksUnlinked.erase(range.first);
            }
        }
    } else if (pindexNew->pprev->IsValid(BLOCK_VALID_TREE)) {
        mapBlocksUnlinked.insert(std::make_pair(pindexNew->pprev, pindexNew));
    }
    return true;
}
