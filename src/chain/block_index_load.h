// Loading the block index from the block-tree database at start-up, and tearing it down again.
#ifndef ZORVANE_CHAIN_BLOCK_INDEX_LOAD_H
#define ZORVANE_CHAIN_BLOCK_INDEX_LOAD_H

#include <stdexcept>
#include <string>

class CBlockIndex;
class CChainParams;
class uint256;

// The block-tree database failed while the index was read from it (a damaged table, an unreadable
// file): only rebuilding the index from the block files (-reindex) mends it.
class block_index_damaged : public std::runtime_error
{
public:
    explicit block_index_damaged(const std::string& what) : std::runtime_error(what) {}
};

// The entry of hash in mapBlockIndex, created with every field zero when new; null for the zero
// hash. Requires cs_main.
CBlockIndex* InsertBlockIndex(const uint256& hash);

// Nothing while a reindex is asked for (fReindex); otherwise LoadBlockIndexDB.
bool LoadBlockIndex(const CChainParams& chainparams);

// Reads every stored entry and links the index: chain work, chain transaction counts (entries
// whose parent's data is missing go to mapBlocksUnlinked), tip candidates, pindexBestInvalid,
// skip pointers and pindexBestHeader; then the block-file statistics, the pruned, reindexing and
// index flags (fReindex is set when a reindex was left unfinished; an index flag never written
// keeps its option value), and makes the coins database's best block the active tip when the
// index knows it; a chain state without a best block (a new one) leaves the chain empty. Before
// the entries are linked, the blocks above the chain state's best block are read back, and those
// a power cut took are taken as not stored (ForgetLostBlockData; not while a reindex is left
// unfinished). False, logged, when a record does not parse, a blk file that holds stored blocks
// cannot be opened, or the chain state's best block is unknown to the index
// (ChainStateBestBlockUnknown) or no candidate for the tip (the index and the chain state
// disagree); start-up then reports the database as corrupt. A failure of the block-tree database
// throws block_index_damaged, one of the chain state dbwrapper_error. An interruption point.
// Requires cs_main, pblocktree and pcoinsTip; the index must be empty.
bool LoadBlockIndexDB(const CChainParams& chainparams);

// Whether the coins database stands on a block that the loaded index does not hold: the index
// lost entries (a cut or damaged log), not a new node. Requires cs_main and pcoinsTip.
bool ChainStateBestBlockUnknown();

// Empties the block index and everything pointing into it: candidates, active chain, best
// header, best invalid entry and the large-fork record, the pool, the unlinked map, the block-file
// statistics and counters, the dirty sets, the version-bits caches, what the flush remembers, and
// the pruned flag. Takes cs_main.
void UnloadBlockIndex();

#endif // ZORVANE_CHAIN_BLOCK_INDEX_LOAD_H
