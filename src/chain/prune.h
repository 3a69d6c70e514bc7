// Pruning: deleting the oldest block and undo files until the files fit the target of "-prune",
// never touching the file being appended to or a file with any of the last MIN_BLOCKS_TO_KEEP
// blocks below the tip. The flush (chain/flush_state.h) decides when it runs.
#ifndef ZORVANE_CHAIN_PRUNE_H
#define ZORVANE_CHAIN_PRUNE_H

#include <cstdint>
#include <set>

// Files holding any of the last 288 blocks below the tip are kept.
inline constexpr unsigned int MIN_BLOCKS_TO_KEEP = 288;

// The used bytes of all blk and rev files. Requires cs_LastBlockFile.
uint64_t CalculateCurrentUsage();

// Marks every block of file fileNumber as without data or undo (positions 0, entries dirty,
// unlinked-block pairs removed) and empties the file's statistics (dirty). The files themselves
// stay until UnlinkPrunedFiles. Requires cs_main and cs_LastBlockFile.
void PruneOneBlockFile(int fileNumber);

// Prunes (PruneOneBlockFile) the oldest files that may go until usage plus a 17 MiB buffer is
// below nPruneTarget, adding their numbers to setFilesToPrune. Nothing without a tip, without a
// target, or while the tip is not above nPruneAfterHeight. Takes cs_main and cs_LastBlockFile.
void FindFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight);

// Deletes the blk and rev files of each number, in ascending order. A missing file is no error;
// one that cannot be deleted throws boost::filesystem::filesystem_error.
void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune);

#endif // ZORVANE_CHAIN_PRUNE_H
