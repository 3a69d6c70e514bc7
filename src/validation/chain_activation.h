// Following the best chain: the active chain moves to the valid candidate with the most work,
// disconnecting what is not on its branch and connecting its blocks in batches, with ChainGuard
// asked before every switch. Blocks can be invalidated and reconsidered by hand, and blocks
// rejected recently for masternode-layer reasons replayed.
//
// Events: BlockChecked and SyncTransaction are raised with cs_main held; UpdatedBlockTip and the
// user-interface NotifyBlockTip after it is released.
#ifndef ZORVANE_VALIDATION_CHAIN_ACTIVATION_H
#define ZORVANE_VALIDATION_CHAIN_ACTIVATION_H

#include <functional>

class CBlock;
class CBlockIndex;
class CChainParams;
class CValidationState;

// The most blocks one round of activation connects while it holds cs_main.
inline constexpr int MAX_BLOCKS_PER_ACTIVATION_ROUND = 32;

// Moves the active chain to the best candidate, one round under cs_main at a time, announcing each
// new tip; pblock, when it is the chosen candidate's block, is used instead of reading it. A block
// that breaks a rule is marked failed and activation goes on with the next best candidate (still
// true); a candidate ChainGuard refuses, or one whose branch holds a block held back for a lock
// conflict, leaves the candidates without being marked. False with state set on a read,
// write, flush or disconnection failure (blocks already connected stay connected). Stops early,
// with the periodic flush's result, when a shutdown is requested. Must be called without cs_main.
bool ActivateBestChain(CValidationState& state, const CChainParams& chainparams, const CBlock* pblock = nullptr);

// Sets (or, with an empty function, clears) what ActivateBestChain calls when it has moved the tip
// and released cs_main, after its block-index check and flush: the peer logic wakes its message
// handler there, whose announcements of the new tip need cs_main. None at first. Setting waits
// for a call in progress, so that what the old hook used may go once this returns.
void SetTipReleasedHook(std::function<void()> hook);

// Calls the hook SetTipReleasedHook set, if any: also for when announcements that waited may go.
// Must be called without cs_main.
void CallTipReleasedHook();

// The best candidate whose branch down to the active chain has every block's data and no failed
// block; on the way, candidates above a failed block are marked BLOCK_FAILED_CHILD (and the best
// of them may become pindexBestInvalid), those above a block without data wait in
// mapBlocksUnlinked, and both leave the candidates. Null when no candidate is left. Requires
// cs_main.
CBlockIndex* FindMostWorkChain();

// Marks pindex BLOCK_FAILED_VALID and disconnects the active chain down to its parent (each
// disconnected block BLOCK_FAILED_CHILD), trims the pool, rebuilds the candidates and announces
// the parent as the tip; the caller then runs ActivateBestChain. False with state set when a
// disconnection fails. Requires cs_main.
bool InvalidateBlock(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex);

// Clears the failed bits of pindex, of every entry that descends from it and of its ancestors
// (all marked dirty); the descendants that can become the tip are candidates again. Always true.
// Requires cs_main.
bool ResetBlockFailureFlags(CBlockIndex* pindex);

// Disconnects up to nBlocks blocks from the tip of the selected network's chain; false as soon as
// one disconnection fails. Takes cs_main.
bool DisconnectBlocks(int nBlocks);

// Reconsiders the blocks of mapRejectedBlocks rejected in the last nBlocks * 300 seconds (and
// releases the blocks held back for a lock that no longer conflict with one), disconnects nBlocks
// blocks and activates the best chain again. Must be called without cs_main.
void ReprocessBlocks(int nBlocks);

// For when SwiftLock has let go of locks: the blocks held back for a lock conflict (see
// chain/lock_refused_blocks.h) that no longer conflict with a lock are released, every entry that
// may become the tip is a candidate again, and the best chain is activated. Nothing happens while
// every held-back block still conflicts. Must be called without cs_main (nor SwiftLock's lock).
void ReconsiderBlocksHeldBackForLock();

#endif // ZORVANE_VALIDATION_CHAIN_ACTIVATION_H
