// Merkle trees over 32-byte hashes: the root (with the flag that reveals a duplicated pair), the
// branch of one leaf, and the fold of a leaf with its branch. The parent of a and b is the double
// SHA-256 of the 64 bytes a || b; the last node of an odd level pairs with itself. Pure functions
// of their arguments; none fails.
#ifndef ZORVANE_PRIMITIVES_MERKLE_H
#define ZORVANE_PRIMITIVES_MERKLE_H

#include "primitives/block.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

// Streams over the leaves once, keeping only the 32 pending subtree roots. Fills whichever
// outputs are given: the root (all zero for no leaves), the mutation flag (true when two equal
// nodes were paired; the self-pairing of an odd level never sets it) and the branch of leaf
// branchpos (pass 0xffffffff for none; a position beyond the leaves gives an empty branch).
// The parent of two nodes: the double SHA-256 of the 64 bytes left || right.
uint256 MerkleParent(const uint256& left, const uint256& right);

void MerkleComputation(const std::vector<uint256>& leaves, uint256* proot, bool* pmutated, uint32_t branchpos,
                       std::vector<uint256>* pbranch);

uint256 ComputeMerkleRoot(const std::vector<uint256>& leaves, bool* mutated = nullptr);
// Sibling hashes from the leaf's level up to below the root.
std::vector<uint256> ComputeMerkleBranch(const std::vector<uint256>& leaves, uint32_t position);
// Folds leaf with vMerkleBranch along nIndex (bit i: whether the leaf side is the right child at
// level i); bits above the branch length are ignored.
uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& vMerkleBranch, uint32_t nIndex);

// The root over the hashes of the block's transactions, in order. A set mutation flag means the
// transaction list repeats a pair without changing the root: validation refuses such a block.
uint256 BlockMerkleRoot(const CBlock& block, bool* mutated = nullptr);
std::vector<uint256> BlockMerkleBranch(const CBlock& block, uint32_t position);

#endif // ZORVANE_PRIMITIVES_MERKLE_H
