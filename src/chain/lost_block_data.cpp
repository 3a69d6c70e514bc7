/*
 * Repairs freshly loaded block index entries whose stored bytes are gone. Entries above the best
 * height are gathered and sorted by height, then read back from disk; what fails is cleared from
 * the entry, and lost block data also lowers the entries built on it through the set of cut
 * entries. Parents have to come before their children for this to work in a single pass. Changed
 * entries go into setDirtyBlockIndex.
 */
#include "chain/lost_block_data.h"

#include "chain/block_read.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/undo_io.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/undo.h"
#include "util/format.h"
#include "util/log.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether the stored data of pindex reads back as its block, transactions included.
bool DataReadsBack(const CBlockIndex* pindex, const Consensus::Params& consensusParams)
{
    CBlock block;
    // A block's hash covers the merkle root but not the transactions themselves, so the root is
    // computed again to catch damaged transactions under an intact header.
    return ReadBlockFromDisk(block, pindex, consensusParams) && BlockMerkleRoot(block) == block.hashMerkleRoot;
}

bool UndoReadsBack(const CBlockIndex* pindex)
{
    CBlockUndoRecord undo;
    // The record is read against the parent's hash, so an entry without a parent counts as
    // unreadable.
    return pindex->pprev != nullptr && UndoReadFromDisk(undo, pindex->GetUndoPos(), pindex->pprev->GetBlockHash());
}

// Caps the validity level and keeps the other status bits; an entry already at or below nMost is
// neither changed nor marked dirty.
void LowerValidity(CBlockIndex* pindex, uint32_t nMost)
{
    const uint32_t nValidity = pindex->nStatus & BLOCK_VALID_MASK;
    if (nValidity <= nMost) return;
    pindex->nStatus = (pindex->nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | nMost;
    setDirtyBlockIndex.insert(pindex);
}

// "block <hash> at height <n>: its <what> in <prefix><number>.dat".
std::string Named(const CBlockIndex* pindex, const char* what, const char* prefix, const CDiskBlockPos& pos)
{
    return FormatToString("block %s at height %d: its %s in %s%05u.dat", pindex->GetBlockHash().ToString(),
                          pindex->nHeight, what, prefix, static_cast<unsigned int>(pos.nFile));
}

} // namespace

void ForgetLostBlockData(int nBestHeight, int nLastFile, const Consensus::Params& consensusParams)
{
    std::vector<CBlockIndex*> vAbove;
    for (const auto& item : mapBlockIndex) {
        CBlockIndex* pindex = item.second.get();
        if (pindex->nHeight > nBestHeight && (pindex->nStatus & BLOCK_HAVE_MASK) != 0) vAbove.push_back(pindex);
    }
    // Entries of equal height may come in any order, since neither can be the other's ancestor.
    std::sort(vAbove.begin(), vAbove.end(),
              [](const CBlockIndex* a, const CBlockIndex* b) { return a->nHeight < b->nHeight; });

    // The entries without data, and their descendants: none of them can be connected before the
    // missing block is fetched again.
    std::set<const CBlockIndex*> setCut;
    for (CBlockIndex* pindex : vAbove) {
        if ((pindex->nStatus & BLOCK_FAILED_MASK) != 0) continue;
        // With nLastFile 7, an entry in file 6 skips the costly read, while one in file 7 is read.
        if ((pindex->nStatus & BLOCK_HAVE_DATA) != 0 && pindex->nFile >= nLastFile &&
            !DataReadsBack(pindex, consensusParams)) {
            // Logged before the fields are reset, since the message names the file from the
            // entry's position.
            LogPrintf("%s: %s cannot be read back; the block is taken as not stored and fetched again\n",
                      "LoadBlockIndexDB", Named(pindex, "data", "blk", pindex->GetBlockPos()));
            pindex->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_MASK);
            LowerValidity(pindex, BLOCK_VALID_TREE);
            pindex->nTx = 0;
            pindex->nFile = 0;
            pindex->nDataPos = 0;
            pindex->nUndoPos = 0;
            setDirtyBlockIndex.insert(pindex);
            setCut.insert(pindex);
            continue;
        }
        // Unlike the data, an undo record is read back whatever file it lies in.
        if ((pindex->nStatus & BLOCK_HAVE_UNDO) != 0 && !UndoReadsBack(pindex)) {
            LogPrintf("%s: %s cannot be read back; it is written again when the block is connected\n",
                      "LoadBlockIndexDB", Named(pindex, "undo data", "rev", pindex->GetUndoPos()));
            pindex->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_UNDO);
            pindex->nUndoPos = 0;
            setDirtyBlockIndex.insert(pindex);
        }
        if (pindex->pprev != nullptr && setCut.count(pindex->pprev) != 0) {
            LowerValidity(pindex, BLOCK_VALID_TRANSACTIONS);
            // Adding the entry carries the cut one height further: data lost at 101 lowers a
            // stored child at 102, which in turn lowers its stored child at 103.
            setCut.insert(pindex);
        }
    }
}
