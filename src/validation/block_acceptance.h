// The door through which headers and blocks enter the node: header checks and entry into the
// block index, the decision whether a block's data is worth storing, its checks and storage, the
// hand-over to chain activation, and the full check of a block template on the tip.
//
// A block refused by ProcessNewBlock reports its reason to listeners through BlockChecked (the
// peer logic punishes the sender there), not to the caller.
#ifndef ZORVANE_VALIDATION_BLOCK_ACCEPTANCE_H
#define ZORVANE_VALIDATION_BLOCK_ACCEPTANCE_H

#include <vector>

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CChainParams;
class CValidationState;
struct CDiskBlockPos;

// An unrequested block more than this many blocks above the active tip is not stored.
inline constexpr int MAX_UNREQUESTED_BLOCKS_AHEAD = 288;

// Admits the header into the block index: a known header is answered at once (refused as
// "duplicate", code 0, when marked failed), the genesis header without any check; otherwise the
// header checks, a known and valid parent ("bad-prevblk": code 0 score 10 when missing, code 16
// score 100 when failed), the checkpoints and the checks against the parent. Raises
// AcceptedBlockHeader for a header it entered (and for the genesis header each time). *ppindex
// (when given) receives the entry. Requires cs_main.
bool AcceptBlockHeader(const CBlockHeader& block, CValidationState& state, const CChainParams& chainparams,
                       CBlockIndex** ppindex = nullptr);

// AcceptBlockHeader for each header in order, stopping at the first refusal (then false and no
// header-tip notification); *ppindex ends on the last header's entry. Takes cs_main for the
// headers, then runs NotifyHeaderTip without it.
bool ProcessNewBlockHeaders(const std::vector<CBlockHeader>& headers, CValidationState& state,
                            const CChainParams& chainparams, CBlockIndex** ppindex = nullptr);

// Announces pindexBestHeader (user-interface NotifyHeaderTip, then the validation event) when it
// differs from the one last announced. Takes cs_main briefly; must be called without it.
void NotifyHeaderTip();
// Forgets the header last announced, so that the next call announces whatever is best. For
// unloading the block index, whose entries the remembered pointer may name.
void ResetNotifiedHeaderTip();

// Admits the block's header, then stores the block unless it already has data or, when not
// fRequested, it was stored once (pruned), has no more work than the tip or lies more than
// MAX_UNREQUESTED_BLOCKS_AHEAD above it. A stored block passed the block checks and, between
// MULTI_ALGO_WORK_HEIGHT and nQVXOHeight, the streak rule ("algo-toomany", code 16, score 100,
// without marking it failed); a block failing the checks (corruption not possible) is marked
// BLOCK_FAILED_VALID. A block refused only for spending a coin SwiftLock locked to another
// transaction is not marked: it is stored and held back (see chain/lock_refused_blocks.h), and
// the answer is still false with the lock's refusal in state. dbp, when given, is where the block already lies (import, reindex): only its
// position is recorded. *fNewBlock (when given) becomes true when the block went through the
// checks. A stored block's index entry and file statistics are in the block-tree database (an
// unsynced batch: they survive the process being killed) when it returns. A storage failure
// aborts the node (state in error mode). Requires cs_main and pblocktree.
bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams,
                 CBlockIndex** ppindex, bool fRequested, const CDiskBlockPos* dbp, bool* fNewBlock);

// AcceptBlock under cs_main (a refusal raises BlockChecked and returns false), then
// NotifyHeaderTip and ActivateBestChain with the block, both without cs_main. fForceProcessing
// stores the block even when unrequested. True when the block was accepted (or already known)
// and activation succeeded. Must be called without cs_main.
bool ProcessNewBlock(const CChainParams& chainparams, const CBlock* pblock, bool fForceProcessing,
                     const CDiskBlockPos* dbp, bool* fNewBlock);

// Runs every check of block as the next block on pindexPrev, which must be the active tip
// (assertion "pindexPrev && pindexPrev == chainActive.Tip()"): checkpoints, the header and block
// checks (the proof of work and the merkle root as asked) and the connection against a throw-away
// view of the chain state. Stores nothing, raises nothing, leaves the chain state as it was.
// Requires cs_main.
bool TestBlockValidity(CValidationState& state, const CChainParams& chainparams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW = true, bool fCheckMerkleRoot = true);

#endif // ZORVANE_VALIDATION_BLOCK_ACCEPTANCE_H
