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
// passed with both flags is marked fChecked and passes again at once.
bool CheckBlock(const CBlock& block, CValidationState& state, bool fCheckPOW = true, bool fCheckMerkleRoot = true);

#endif // ZORVANE_CHAIN_BLOCK_CHECK_H
