// The checks a header and a block must pass on their own, before their place in the chain is
// known: proof of work and clock, size, coinbase placement, merkle root, transactions, signature
// operations and SwiftLock conflicts.
//
// Failures return false with state set (REJECT_INVALID, the DoS score of the rule) and write the
// rule's text to the debug log through error(). Callers hold cs_main.
#ifndef ZORVANE_CHAIN_BLOCK_CHECK_H
#define ZORVANE_CHAIN_BLOCK_CHECK_H

class CBlock;
class CBlockHeader;
class CValidationState;

// With fCheckPOW, the proof of work of the header's algorithm or its merged-mining proof against
// the selected network's parameters ("high-hash", DoS 50); and a header time at most 7200 seconds
// past the network-adjusted time ("time-too-new", no score).
bool CheckBlockHeader(const CBlockHeader& block, CValidationState& state, bool fCheckPOW = true);

// CheckBlockHeader, then (with fCheckMerkleRoot) the merkle root and an unmutated transaction
// list (both with the corruption flag: another copy may be intact), the size and sigop bounds that
// any context admits, one coinbase and only first, no input locked by SwiftLock to another
// transaction (while SPORK_3_SWIFTLOCK_BLOCK_FILTERING is active; such a block is recorded in
// mapRejectedBlocks, taking cs_main) and CheckTransaction of every transaction. A block that
// passed with both flags is marked fChecked and passes again at once. Without fCheckLocks the
// lock conflicts are not looked at (and the block is not marked fChecked).
bool CheckBlock(const CBlock& block, CValidationState& state, bool fCheckPOW = true, bool fCheckMerkleRoot = true,
                bool fCheckLocks = true);

// CheckBlock for a block the node accepted and stored before (connected, also again after a
// restart): every check but the header's time against the clock, which belongs to a block's
// arrival. A clock that was ahead when the block came and is right now must not turn an accepted
// block into a failed one. A block that passes is not marked fChecked.
bool CheckStoredBlock(const CBlock& block, CValidationState& state, bool fCheckPOW = true,
                      bool fCheckMerkleRoot = true);

// Whether a non-coinbase input of the block is locked by SwiftLock to another transaction, while
// SPORK_3_SWIFTLOCK_BLOCK_FILTERING is active. Quiet: records and logs nothing.
bool ConflictsWithLock(const CBlock& block);

// Whether the state is CheckBlock's refusal for a lock conflict ("conflict-tx-lock").
bool IsLockConflict(const CValidationState& state);

// Whether state is CheckBlock's lock-conflict refusal of the block and the block passes every
// other check of CheckBlock (proof of work and merkle root included): refused for the lock alone,
// which says nothing against the block once the lock is gone.
bool RefusedOnlyForLock(const CBlock& block, const CValidationState& state);

#endif // ZORVANE_CHAIN_BLOCK_CHECK_H
