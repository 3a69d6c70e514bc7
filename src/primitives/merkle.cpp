/*
 * Computes Merkle roots and branches in one pass over the leaves. MerkleComputation does the work
 * for both; the Compute wrappers pass null for the outputs they do not want, and the Block
 * functions first collect the transaction hashes in block order. ComputeMerkleRootFromBranch goes
 * the other way, folding a leaf upward with its siblings, so it relies on the branch being ordered
 * from the leaf level up.
 */
#include "primitives/merkle.h"

#include "crypto/sha256.h"

#include <cstring>

uint256 MerkleParent(const uint256& left, const uint256& right)
{
    unsigned char buf[64];
    std::memcpy(buf, left.begin(), 32);
    std::memcpy(buf + 32, right.begin(), 32);
    uint256 result;
    SHA256D64(result.begin(), buf, 1);
    return result;
}

namespace {
std::vector<uint256> TransactionHashes(const CBlock& block)
{
    std::vector<uint256> leaves;
    leaves.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx) leaves.push_back(tx.GetHash());
    return leaves;
}
} // namespace

void MerkleComputation(const std::vector<uint256>& leaves, uint256* proot, bool* pmutated, uint32_t branchpos,
                       std::vector<uint256>* pbranch)
{
    // Cleared before the empty check, so that a reused vector does not keep an old branch when
    // there are no leaves.
    if (pbranch) pbranch->clear();
    if (leaves.empty()) {
        if (pmutated) *pmutated = false;
        if (proot) *proot = uint256();
        return;
    }
    bool mutated = false;
    // inner[k]: the root of a finished subtree of 2^k leaves waiting for its right neighbour.
    uint256 inner[32];
    // Bit k of count is set exactly when inner[k] is pending. After 5 leaves (binary 101) inner[0]
    // holds the fifth leaf and inner[2] the root of the first four.
    uint32_t count = 0;
    // The level of the pending subtree that holds the wanted leaf; -1 while there is none.
    int matchlevel = -1;

    while (count < leaves.size()) {
        uint256 h = leaves[count];
        bool matchh = count == branchpos;
        count++;
        int level;
        // Combine with every pending subtree of the same size: one per trailing zero of count.
        for (level = 0; !(count & ((static_cast<uint32_t>(1)) << level)); level++) {
            if (pbranch) {
                // If h covers the wanted leaf, its sibling is the pending left subtree. If the
                // pending subtree covers it, the sibling is h, and the merged node covers the leaf
                // from then on.
                if (matchh) {
                    pbranch->push_back(inner[level]);
                } else if (matchlevel == level) {
                    pbranch->push_back(h);
                    matchh = true;
                }
            }
            // Compared before h is replaced by the parent, while both children are still at hand.
            mutated |= (inner[level] == h);
            h = MerkleParent(inner[level], h);
        }
        inner[level] = h;
        if (matchh) matchlevel = level;
    }

    // Finish the tree: the lowest pending subtree pairs with itself until it reaches the size of
    // the next one up, which it then joins.
    int level = 0;
    while (!(count & ((static_cast<uint32_t>(1)) << level))) level++;
    uint256 h = inner[level];
    bool matchh = matchlevel == level;
    // h is the root once count is a single bit at its level. With 3 leaves, the third pairs with
    // itself, count becomes 4, and the result joins inner[1] to give the root at level 2.
    while (count != ((static_cast<uint32_t>(1)) << level)) {
        if (pbranch && matchh) pbranch->push_back(h);
        h = MerkleParent(h, h);
        // Counts the duplicated leaves as if they were real. The carry clears the bits of the
        // pending subtrees that h must now join.
        count += ((static_cast<uint32_t>(1)) << level);
        level++;
        while (!(count & ((static_cast<uint32_t>(1)) << level))) {
            if (pbranch) {
                if (matchh) {
                    pbranch->push_back(inner[level]);
                } else if (matchlevel == level) {
                    pbranch->push_back(h);
                    matchh = true;
                }
            }
            h = MerkleParent(inner[level], h);
            level++;
        }
    }
    if (pmutated) *pmutated = mutated;
    if (proot) *proot = h;
}

uint256 ComputeMerkleRoot(const std::vector<uint256>& leaves, bool* mutated)
{
    uint256 hash;
    MerkleComputation(leaves, &hash, mutated, static_cast<uint32_t>(-1), nullptr);
    return hash;
}

std::vector<uint256> ComputeMerkleBranch(const std::vector<uint256>& leaves, uint32_t position)
{
    std::vector<uint256> ret;
    MerkleComputation(leaves, nullptr, nullptr, position, &ret);
    return ret;
}

uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& vMerkleBranch, uint32_t nIndex)
{
    uint256 hash = leaf;
    for (const uint256& sibling : vMerkleBranch) {
        // For index 2 (binary 10) the hash is the left child at the leaf level and the right child
        // one level up.
        hash = (nIndex & 1) ? MerkleParent(sibling, hash) : MerkleParent(hash, sibling);
        nIndex >>= 1;
    }
    return hash;
}

uint256 BlockMerkleRoot(const CBlock& block, bool* mutated) { return ComputeMerkleRoot(TransactionHashes(block), mutated); }

std::vector<uint256> BlockMerkleBranch(const CBlock& block, uint32_t position)
{
    return ComputeMerkleBranch(TransactionHashes(block), position);
}
