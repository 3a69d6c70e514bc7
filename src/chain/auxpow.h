// The merged-mining proof: the check that a parent chain's block commits to one of this chain's
// block hashes. The block hash must be a leaf of a chain merkle tree whose root sits in the
// parent coinbase's first input script at the right place, and that coinbase must be in the parent
// block's transaction tree. The parent header's proof of work and version are checked by the
// proof-of-work code (chain/pow.h), not here.
//
// Commitment in the parent coinbase's input script, at some offset p:
//   p-4  4   fa be 6d 6d, the merged-mining header (optional; without it p must be at most 20)
//   p    32  the chain merkle root, bytes reversed (the order in which a hash is shown in hex)
//   p+32 4   the chain merkle tree size, little-endian: 2 to the power of the chain branch length
//   p+36 4   the merkle nonce, little-endian, which with the chain id fixes this chain's slot
//
// Pure functions of their arguments; nothing throws.
#ifndef ZORVANE_CHAIN_AUXPOW_H
#define ZORVANE_CHAIN_AUXPOW_H

#include "primitives/block.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

// The merged-mining header that marks the commitment.
inline constexpr unsigned char pchMergedMiningHeader[] = {0xfa, 0xbe, 0x6d, 0x6d};

// The longest chain merkle branch a proof may carry.
inline constexpr size_t MAX_CHAIN_MERKLE_BRANCH = 30;

// The root of the tree in which hash sits at nIndex with the given branch; the zero hash for an
// index of -1. At each level an odd index puts the branch entry on the left; the index then moves
// right one bit (arithmetically, so a negative index stays negative).
uint256 CheckMerkleBranch(const uint256& hash, const std::vector<uint256>& vMerkleBranch, int nIndex);

// The slot a chain with this id must occupy in a chain merkle tree of height h under nonce:
// r = nonce * 1103515245 + 12345, r += chain id, r = r * 1103515245 + 12345 (unsigned 32-bit,
// wrapping), and the low h bits of r.
int getExpectedIndex(uint32_t nNonce, int nChainId, unsigned h);

// Whether auxpow proves hashAuxBlock (the header's own hash, which never covers the proof) for
// the chain nChainId. On failure strReason is set to the first rule broken and false returned;
// on success strReason is left as it was.
bool CheckAuxPow(const CAuxPow& auxpow, const uint256& hashAuxBlock, int nChainId, std::string& strReason);

#endif  // ZORVANE_CHAIN_AUXPOW_H
