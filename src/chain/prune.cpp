/*
 * Frees disk space in two steps: the index entries and statistics of old files are first cleared
 * in memory, and the files themselves are removed later. FindFilesToPrune walks the files by
 * ascending number, lets PruneOneBlockFile clear each one it picks and collects the numbers, which
 * UnlinkPrunedFiles then takes. The dirty sets record what changed, so a caller can store it
 * before the files disappear.
 */
#include "chain/prune.h"

#include "chain/block_files.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

uint64_t CalculateCurrentUsage()
{
    uint64_t retval = 0;
    for (const CBlockFileInfo& file : vinfoBlockFile) retval += uint64_t{file.nSize} + file.nUndoSize;
    return retval;
}

void PruneOneBlockFile(int fileNumber)
{
    for (const auto& item : mapBlockIndex) {
        CBlockIndex* pindex = item.second.get();
        if (pindex->nFile != fileNumber) continue;
        pindex->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO);
        // 0 is also the number of a real file, so the status bits, not nFile, tell whether an
        // entry has data.
        pindex->nFile = 0;
        pindex->nDataPos = 0;
        pindex->nUndoPos = 0;
        setDirtyBlockIndex.insert(pindex);

        // Its data is gone, so it no longer waits for a parent's data either.
        auto range = mapBlocksUnlinked.equal_range(pindex->pprev);
        // Siblings share the parent as key, so only the pairs of this block may go. erase returns
        // the next iterator, which keeps the walk valid.
        while (range.first != range.second) {
            if (range.first->second == pindex) {
                range.first = mapBlocksUnlinked.erase(range.first);
            } else {
                ++range.first;
            }
        }
    }
    vinfoBlockFile[fileNumber].SetNull();
    setDirtyFileInfo.insert(fileNumber);
}

void FindFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight)
{
    LOCK2(cs_main, cs_LastBlockFile);
    const CBlockIndex* tip = chainActive.Tip();
    if (tip == nullptr || nPruneTarget == 0) return;
    if (static_cast<uint64_t>(tip->nHeight) <= nPruneAfterHeight) return;

    // Signed: below height 288 nothing may go.
    const int64_t nLastBlockWeCanPrune = int64_t{tip->nHeight} - MIN_BLOCKS_TO_KEEP;
    uint64_t nCurrentUsage = CalculateCurrentUsage();
    // With a target of 550 MiB, pruning starts at a usage of 533 MiB and stops once usage is below
    // that.
    const uint64_t nBuffer = BLOCKFILE_CHUNK_SIZE + UNDOFILE_CHUNK_SIZE;
    int count = 0;
    if (nCurrentUsage + nBuffer >= nPruneTarget) {
        const int nFiles = std::min<int>(nLastBlockFile, static_cast<int>(vinfoBlockFile.size()));
        for (int fileNumber = 0; fileNumber < nFiles; fileNumber++) {
            const CBlockFileInfo& info = vinfoBlockFile[fileNumber];
            // Read before PruneOneBlockFile, because info refers to the entry that call empties.
            const uint64_t nBytesToPrune = uint64_t{info.nSize} + info.nUndoSize;
            if (info.nSize == 0) continue;
            if (nCurrentUsage + nBuffer < nPruneTarget) break;
            // A tip at 1000 gives 712: a file whose highest block is 712 may go, one with 713
            // stays. The loop goes on, since a later file may hold only older blocks.
            if (int64_t{info.nHeightLast} > nLastBlockWeCanPrune) continue;
            PruneOneBlockFile(fileNumber);
            setFilesToPrune.insert(fileNumber);
            nCurrentUsage -= nBytesToPrune;
            count++;
        }
    }
    LogPrint("prune", "Prune: target=%dMiB actual=%dMiB diff=%dMiB max_prune_height=%d removed %d blk/rev pairs\n",
             nPruneTarget / 1024 / 1024, nCurrentUsage / 1024 / 1024,
             (static_cast<int64_t>(nPruneTarget) - static_cast<int64_t>(nCurrentUsage)) / 1024 / 1024,
             nLastBlockWeCanPrune, count);
}

void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune)
{
    for (const int fileNumber : setFilesToPrune) {
        const CDiskBlockPos pos(fileNumber, 0);
        boost::filesystem::remove(GetBlockPosFilename(pos, "blk"));
        boost::filesystem::remove(GetBlockPosFilename(pos, "rev"));
        LogPrintf("Prune: %s deleted blk/rev (%05u)\n", "UnlinkPrunedFiles", fileNumber);
    }
}
