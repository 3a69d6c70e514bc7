// Start-up step 7: the block database. The block index and chain-state databases are opened and
// loaded, the genesis block set up, the last blocks verified, and, when that fails, the user is
// asked whether to rebuild; then the fee estimates are read.
#ifndef ZORVANE_NODE_BLOCK_DATABASE_H
#define ZORVANE_NODE_BLOCK_DATABASE_H

#include <string>

class CChainParams;
struct CacheSizes;

// The outcome of one load attempt.
enum class BlockDatabaseLoad {
    LOADED,         // loaded and verified
    FAILED,         // the reason is in strLoadError; a rebuild may help
    INDEX_DAMAGED,  // the reason is in strLoadError; only rebuilding the block index (-reindex) mends it
    WRONG_NETWORK,  // the index holds blocks but not this network's genesis block
};

// One attempt of the load loop: unloads the index, opens the database stack anew (pblocktree,
// pcoinsdbview, pcoinscatcher, pcoinsprefetch, pcoinsTip; wiped as fReindex and fReindexChainState
// ask, the chain state first with a reindex), then marks or upgrades, loads the index, sets up the
// genesis block and verifies "-checkblocks" blocks at "-checklevel". A standard exception on the
// way is a failure ("Error opening block database", its text logged with -debug); one of the
// block-tree database while the index is read is INDEX_DAMAGED ("Corrupted block database
// detected", logged), and so are the failures that a chain state built anew from the same index
// would meet again: block files the index does not know and blocks or undo data that do not read
// back ("Corrupted block database detected"), and pruned files on an unpruned node. A shutdown
// request ends the attempt early as FAILED with an empty reason. On the start-up thread, before
// the import thread runs.
BlockDatabaseLoad LoadBlockDatabase(const CChainParams& chainparams, const CacheSizes& sizes, bool fReindexChainState,
                                    std::string& strLoadError);

// The whole step: the pool connected to the chain layer, -reindex and -reindex-chainstate, the old block files, the cache sizes, the load
// loop with its rebuild question, then "fee_estimates.dat". False after the reason was shown (an
// error, or the question the user declined, or "Shutdown requested. Exiting." in the log).
bool AppInitBlockDatabase(const CChainParams& chainparams);

#endif // ZORVANE_NODE_BLOCK_DATABASE_H
