// Writing the in-memory chain state down: the changed block-file statistics and block-index
// entries into the block-tree database, the coins cache into the coins database, and pruning
// when it is due. Entries leave the dirty sets, and coins the cache, only once their write has
// succeeded, so a failed write loses nothing and the next flush tries again; the coins are never
// written in a flush whose index write failed, so the coins' best block never runs ahead of the
// stored index.
#ifndef ZORVANE_CHAIN_FLUSH_STATE_H
#define ZORVANE_CHAIN_FLUSH_STATE_H

#include <cstdint>
#include <functional>

class CValidationState;

enum FlushStateMode {
    FLUSH_STATE_NONE = 0,
    FLUSH_STATE_IF_NEEDED = 1,
    FLUSH_STATE_PERIODIC = 2,
    FLUSH_STATE_ALWAYS = 3,
};

// Block index and file statistics are written at least this often (periodic mode), the coins at
// least this often, and the best chain is announced at least this often; seconds.
inline constexpr int64_t DATABASE_WRITE_INTERVAL = 60 * 60;
inline constexpr int64_t DATABASE_FLUSH_INTERVAL = 24 * 60 * 60;
inline constexpr int64_t BEST_CHAIN_NOTIFY_INTERVAL = 60 * 60;
// Disk reserved per cached coin before the coins are written.
inline constexpr uint64_t COINS_FLUSH_DISK_PER_COIN = 192;
// The coins cache counts at this many times its measured memory use.
inline constexpr uint64_t DB_PEAK_USAGE_FACTOR = 2;
// Headroom kept below the coins budget in periodic mode (20 MiB).
inline constexpr int64_t MAX_BLOCK_COINSDB_USAGE = 0x1400000;

// Flushes what mode asks for: NONE only what a due prune needs; IF_NEEDED when the coins cache is
// over nCoinCacheUsage; PERIODIC when the cache nears its budget (counting what the pool leaves
// free) or an interval has passed; ALWAYS everything. Returns false with state in error mode when
// the disk is low ("out of disk space") or a write fails (through AbortNode). Reads the pool's
// memory use, then takes cs_main and cs_LastBlockFile; requires pblocktree and pcoinsTip.
[[nodiscard]] bool FlushStateToDisk(CValidationState& state, FlushStateMode mode);
// Writes the dirty block-file statistics and block-index entries, with the last file number, in
// one batch; the dirty sets lose exactly what was written, and only once it was. Without fSync
// the batch survives the process being killed, not a power loss: a stored block calls it so, and
// the next flush syncs it (it syncs the block files first). A write failure throws
// dbwrapper_error with both sets as they were. Requires cs_main and pblocktree; takes
// cs_LastBlockFile.
[[nodiscard]] bool WriteDirtyIndex(bool fSync);
// Writes everything now, the coins before the block index: for a tip moved back onto blocks the
// stored index already holds as valid (a block invalidated by hand), so that a kill between the
// two writes leaves the chain state on such a block, never on one the stored index holds as
// failed (which the next start refuses). Fails like FlushStateToDisk. Takes cs_main and
// cs_LastBlockFile; requires pblocktree and pcoinsTip.
[[nodiscard]] bool FlushCoinsThenIndex(CValidationState& state);
// Syncs the block and undo files, then writes and syncs the dirty block-index entries and file
// statistics: what stored and connected blocks need to outlast a power cut, without the coins
// (a start connects the blocks the coins lag behind again). Fails like FlushStateToDisk. Takes
// cs_main and cs_LastBlockFile; requires pblocktree.
[[nodiscard]] bool SyncBlocksAndIndex(CValidationState& state);
// FLUSH_STATE_ALWAYS with a scratch state (shutdown, a full write asked by the RPC layer).
void FlushStateToDisk();
// Makes a prune check due and flushes in NONE mode (start-up in prune mode).
void PruneAndFlush();

// The clock of the flush intervals, in microseconds; GetTimeMicroseconds (which ignores mock
// time) unless a test installs its own. An empty function restores it.
void SetFlushClock(std::function<int64_t()> clock);
// Forgets what the flush remembers between calls, as at start-up: when the state was last
// written, flushed and announced (the next call starts the intervals anew), and the files chosen
// for pruning whose deletion still waits for a successful index write. For unloading the index.
void ResetFlushState();

#endif // ZORVANE_CHAIN_FLUSH_STATE_H
