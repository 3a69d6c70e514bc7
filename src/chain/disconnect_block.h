// Taking a block back out of a coins view with its undo record: the reverse of block connection.
#ifndef ZORVANE_CHAIN_DISCONNECT_BLOCK_H
#define ZORVANE_CHAIN_DISCONNECT_BLOCK_H

class CBlock;
class CBlockIndex;
class CCoinsViewCache;
class COutPoint;
class CValidationState;
class Coin;

enum class DisconnectOutcome {
    Clean = 0,    // everything matched
    Unclean = 1,  // undone, but some coin was missing, different or already present
    Failed = 2,   // not undone
};

// Puts a coin from undo data back at out. Unclean when the view already had an unspent coin
// there (it is replaced); Failed when undo carries height 0 (older undo data kept the height and
// coinbase flag only with a transaction's last spent output) and no unspent output of the same
// transaction is left to take them from.
DisconnectOutcome RestoreSpentCoin(Coin&& undo, CCoinsViewCache& view, const COutPoint& out);

// Undoes block, whose entry is pindex, in view, whose best block must be the entry's hash
// (asserted "pindex->GetBlockHash() == view.GetBestBlock()"): spends the block's outputs, puts back
// the coins its inputs spent (from the undo record, read with its checksum) and moves the best
// block to the parent, also when the result is Unclean. With "-addressindex" and "-spentindex" on
// it erases the block's records of those indexes. Failed, logged, when there is no undo data, it
// cannot be read or does not match the block (view untouched), when a coin cannot be restored
// (view partly changed), or when an index write fails (the node aborts; state in error mode).
// The caller drops the view on anything but Clean, or counts the Unclean. Requires cs_main and,
// with the indexes on, pblocktree.
DisconnectOutcome DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex,
                                  CCoinsViewCache& view);

#endif // ZORVANE_CHAIN_DISCONNECT_BLOCK_H
