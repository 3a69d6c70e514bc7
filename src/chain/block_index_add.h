// Growing the block index: a new header becomes an entry, and an entry learns that its block's
// data is stored.
#ifndef ZORVANE_CHAIN_BLOCK_INDEX_ADD_H
#define ZORVANE_CHAIN_BLOCK_INDEX_ADD_H

#include "chain/disk_block_pos.h"

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CValidationState;

// The entry of the header's hash; a known hash gives its entry unchanged. A new entry takes the
// header's fields, is linked to its parent when the parent is known (height, skip pointer), gets
// its chain work under the selected network's parameters and the tree validity level, becomes
// pindexBestHeader when it has more work, and is marked dirty. It records how late its header
// came (nLateBlocks: active height minus its height when it lies below the active tip, outside
// import and reindex; else 0). Requires cs_main; GetBlockWork's bignum_error passes through.
CBlockIndex* AddToBlockIndex(const CBlockHeader& block);

// Records the block's data as stored at pos: transaction count, position, BLOCK_HAVE_DATA and the
// transactions validity level. When every ancestor's data is there, the entry and the entries
// that waited for it in mapBlocksUnlinked get their chain transaction counts and arrival numbers,
// parents first, and become tip candidates unless they order before the tip; otherwise the entry
// waits in mapBlocksUnlinked. Always true. Requires cs_main; takes cs_nBlockSequenceId.
bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CDiskBlockPos& pos);

#endif // ZORVANE_CHAIN_BLOCK_INDEX_ADD_H
