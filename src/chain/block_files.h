// The block and undo files: "blk%05u.dat" and "rev%05u.dat" in the directory "blocks" of the
// network data directory, append-only, grown in large pre-allocated chunks (record layouts in
// doc/block_files.md). The block-tree database keeps only positions into them and the
// statistics per file.
//
// Locks: vinfoBlockFile, nLastBlockFile and setDirtyFileInfo are guarded by cs_LastBlockFile,
// which FindBlockPos, FindUndoPos and FlushBlockFile take themselves; their callers hold cs_main
// (taken first).
#ifndef ZORVANE_CHAIN_BLOCK_FILES_H
#define ZORVANE_CHAIN_BLOCK_FILES_H

#include "chain/block_file_info.h"
#include "chain/disk_block_pos.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CValidationState;

// A new block does not go into a file whose size would reach this (128 MiB).
inline constexpr unsigned int MAX_BLOCKFILE_SIZE = 0x8000000;
// blk files grow in steps of 16 MiB, rev files in steps of 1 MiB.
inline constexpr unsigned int BLOCKFILE_CHUNK_SIZE = 0x1000000;
inline constexpr unsigned int UNDOFILE_CHUNK_SIZE = 0x100000;
// Statistics per blk file, indexed by file number; guarded by cs_LastBlockFile.
extern std::vector<CBlockFileInfo> vinfoBlockFile;

// "blocks/<prefix><five-digit number>.dat" in the network data directory.
boost::filesystem::path GetBlockPosFilename(const CDiskBlockPos& pos, const char* prefix);

// The file of pos (created, with the "blocks" directory, when missing and not read-only; the
// directory of each new name synced), opened for reading and writing and positioned at pos.nPos.
// Null, with a log line, when pos is null or the file cannot be opened or seeked, or when the
// sync of a new name fails (a new file is removed again then). The caller owns the file (wrap it
// in a CAutoFile).
FILE* OpenDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fReadOnly);
FILE* OpenBlockFile(const CDiskBlockPos& pos, bool fReadOnly = false);
FILE* OpenUndoFile(const CDiskBlockPos& pos, bool fReadOnly = false);

// Commits the blk and rev files of nLastBlockFile to disk, and every other rev file that took undo
// data since its last commit (a block stored in an earlier file, connected later); with fFinalize
// first truncates the last file's two to their used sizes (the pre-allocated tail goes). When a
// file cannot be opened, flushed or synced the node stops (AbortNode with "Failed to flush block
// file blk00000.dat to disk", or "undo file rev00000.dat") and false returns with state in error
// mode; a failed flush or sync also makes the process end with a failure status
// (RequestFailureExit). After a failure every later call in the run fails the same way at once:
// nothing written later may count on these files. Takes cs_LastBlockFile.
[[nodiscard]] bool FlushBlockFile(CValidationState& state, bool fFinalize = false);

// Commits the block and undo files of the highest number in the "blocks" directory to disk: the
// files the blocks stored since the last flush went to, whose index entries were written unsynced.
// For the start, before the block index database is opened, as opening it makes those entries
// durable by itself (it turns the log it finds into a synced table): then no entry reaches the
// disk before the bytes it names. False, logged, when a file or the directory cannot be read or
// a file cannot be committed; nothing changes either way.
[[nodiscard]] bool CommitNewestBlockFiles();

// The kind ("blk" or "rev") and number of a block or undo file's name of five digits
// ("rev00012.dat": "rev", 12); false for any other name.
bool ParseBlockFileName(const std::string& name, std::string& prefix, int& nFile);

// Chooses where a block of nAddSize bytes (record header included) goes and counts it in the
// file's statistics. Normally the end of the current file, or of the next one when the current
// one would reach MAX_BLOCKFILE_SIZE; the first time in a run a file is chosen, a tail past its
// recorded size that holds data (blocks a cut index lost, a record cut short by a kill) is kept
// and skipped, logged: every block an import would read there (chain/block_record_scan.h), and
// the bytes up to the last one that is not zero behind them; a tail that cannot be read is kept
// whole. Pre-allocates 16 MiB chunks as the file crosses them. With
// fKnown the block already lies at pos (import, reindex) and only the statistics change.
// False with state "out of disk space" (and the node aborting) when the block, or the chunk it
// starts, would leave the volume less than MIN_DISK_SPACE, or when the file left behind cannot be
// committed (FlushBlockFile); the free-space probe's std::runtime_error passes through. Requires
// cs_main.
[[nodiscard]] bool FindBlockPos(CValidationState& state, CDiskBlockPos& pos, unsigned int nAddSize,
                                unsigned int nHeight, uint64_t nTime, bool fKnown = false);

// Forgets which files FindBlockPos has looked at and which earlier rev files FindUndoPos wrote to
// (for a block index loaded anew: the last flush of the old one committed them). Takes
// cs_LastBlockFile.
void ForgetCheckedBlockFiles();

// Where FindBlockPos would put a new block of nAddSize bytes, without choosing it or looking
// past the file's recorded size. Requires
// cs_main; takes cs_LastBlockFile.
CDiskBlockPos NextBlockPos(unsigned int nAddSize);

// Whether any of the nSize bytes of the blk file from pos on is not zero: something was written
// there (the unused, pre-allocated tail of a file reads as zeros). False for a missing file or a
// range past its end; true, logged, when the file exists but cannot be read.
bool BlockFileHoldsData(const CDiskBlockPos& pos, unsigned int nSize);

// Puts nAddSize bytes of undo data at the end of rev file nFile (pos receives the place) and
// pre-allocates 1 MiB chunks; fails like FindBlockPos. Requires cs_main.
[[nodiscard]] bool FindUndoPos(CValidationState& state, int nFile, CDiskBlockPos& pos, unsigned int nAddSize);

// Appends the network's start bytes, the block's size and the block to the blk file of pos and
// hands them to the system; pos.nPos receives the offset of the block itself. False (logged) when
// the file cannot be opened, its position read or its buffer flushed; a failed write throws
// std::ios_base::failure.
[[nodiscard]] bool WriteBlockToDisk(const CBlock& block, CDiskBlockPos& pos,
                                    const CChainParams::MessageStartChars& messageStart);

#endif // ZORVANE_CHAIN_BLOCK_FILES_H
