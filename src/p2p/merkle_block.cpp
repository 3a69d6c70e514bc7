#include "p2p/merkle_block.h"

#include "net/bloom_filter.h"
#include "primitives/merkle.h"

#include <algorithm>
#include <cassert>
#include <functional>

CPartialMerkleTree::CPartialMerkleTree() : nTransactions(0), fBad(true) {}

CPartialMerkleTree::CPartialMerkleTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch)
    : nTransactions(static_cast<uint32_t>(vTxid.size())), fBad(false)
{
    assert(vMatch.size() == vTxid.size());
    // A tree without leaves has no node to visit: the root's hash would be the missing first id.
    if (vTxid.empty()) return;
    TraverseAndBuild(TreeHeight(), 0, vTxid, vMatch);
}

uint64_t CPartialMerkleTree::CalcTreeWidth(int height) const
{
    return (static_cast<uint64_t>(nTransactions) + (uint64_t{1} << height) - 1) >> height;
}

int CPartialMerkleTree::TreeHeight() const
{
    int height = 0;
    while (CalcTreeWidth(height) > 1) height++;
    return height;
}

uint256 CPartialMerkleTree::CalcHash(int height, uint64_t pos, const std::vector<uint256>& vTxid) const
{
    if (height == 0) return vTxid[pos];
    const uint256 left = CalcHash(height - 1, pos * 2, vTxid);
    const uint256 right = pos * 2 + 1 < CalcTreeWidth(height - 1) ? CalcHash(height - 1, pos * 2 + 1, vTxid) : left;
    return MerkleParent(left, right);
}

void CPartialMerkleTree::TraverseAndBuild(int height, uint64_t pos, const std::vector<uint256>& vTxid,
                                          const std::vector<bool>& vMatch)
{
    bool fParentOfMatch = false;
    const uint64_t end = std::min<uint64_t>((pos + 1) << height, nTransactions);
    for (uint64_t p = pos << height; p < end && !fParentOfMatch; p++) fParentOfMatch = vMatch[p];
    vBits.push_back(fParentOfMatch);
    if (height == 0 || !fParentOfMatch) {
        vHash.push_back(CalcHash(height, pos, vTxid));
        return;
    }
    TraverseAndBuild(height - 1, pos * 2, vTxid, vMatch);
    if (pos * 2 + 1 < CalcTreeWidth(height - 1)) TraverseAndBuild(height - 1, pos * 2 + 1, vTxid, vMatch);
}

uint256 CPartialMerkleTree::TraverseAndExtract(int height, uint64_t pos, size_t& nBitsUsed, size_t& nHashUsed,
                                               std::vector<uint256>& vMatch)
{
    if (nBitsUsed >= vBits.size()) {
        fBad = true;
        return uint256();
    }
    const bool fParentOfMatch = vBits[nBitsUsed++];
    if (height == 0 || !fParentOfMatch) {
        if (nHashUsed >= vHash.size()) {
            fBad = true;
            return uint256();
        }
        const uint256& hash = vHash[nHashUsed++];
        if (height == 0 && fParentOfMatch) vMatch.push_back(hash);
        return hash;
    }
    const uint256 left = TraverseAndExtract(height - 1, pos * 2, nBitsUsed, nHashUsed, vMatch);
    uint256 right = left;
    if (pos * 2 + 1 < CalcTreeWidth(height - 1)) {
        right = TraverseAndExtract(height - 1, pos * 2 + 1, nBitsUsed, nHashUsed, vMatch);
        // Two equal existing children would let a proof repeat a transaction under the same root.
        if (right == left) fBad = true;
    }
    return MerkleParent(left, right);
}

uint256 CPartialMerkleTree::ExtractMatches(std::vector<uint256>& vMatch)
{
    vMatch.clear();
    if (nTransactions == 0 || nTransactions > MAX_PARTIAL_MERKLE_TRANSACTIONS) return uint256();
    // Each hash stands for at least one leaf, and each hash needs a bit.
    if (vHash.size() > nTransactions || vBits.size() < vHash.size()) return uint256();

    size_t nBitsUsed = 0;
    size_t nHashUsed = 0;
    const uint256 root = TraverseAndExtract(TreeHeight(), 0, nBitsUsed, nHashUsed, vMatch);
    if (fBad) return uint256();
    // Every flag byte but the padding of the last one must be used, and every hash.
    if ((nBitsUsed + 7) / 8 != (vBits.size() + 7) / 8) return uint256();
    if (nHashUsed != vHash.size()) return uint256();
    return root;
}

namespace {
// The tree over the block's ids with the flags isMatch gives, asked once per transaction in
// block order; each match's position and id goes to pMatched when given.
CPartialMerkleTree MatchTransactions(const CBlock& block, const std::function<bool(const CTransaction&)>& isMatch,
                                     std::vector<std::pair<uint32_t, uint256>>* pMatched)
{
    std::vector<uint256> vTxid;
    std::vector<bool> vMatch;
    vTxid.reserve(block.vtx.size());
    vMatch.reserve(block.vtx.size());
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const uint256& hash = block.vtx[i].GetHash();
        const bool fMatch = isMatch(block.vtx[i]);
        if (fMatch && pMatched) pMatched->emplace_back(static_cast<uint32_t>(i), hash);
        vTxid.push_back(hash);
        vMatch.push_back(fMatch);
    }
    return CPartialMerkleTree(vTxid, vMatch);
}
} // namespace

CMerkleBlock::CMerkleBlock(const CBlock& block, CBloomFilter& filter) : header(block)
{
    txn = MatchTransactions(
        block, [&filter](const CTransaction& tx) { return filter.IsRelevantAndUpdate(tx); }, &vMatchedTxn);
}

CMerkleBlock::CMerkleBlock(const CBlock& block, const std::set<uint256>& txids) : header(block)
{
    txn = MatchTransactions(
        block, [&txids](const CTransaction& tx) { return txids.count(tx.GetHash()) != 0; }, nullptr);
}
