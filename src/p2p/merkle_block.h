// Partial merkle trees and merkle blocks: a proof that some transaction ids belong to a block,
// made of the block's transaction count, one flag bit per visited node of its merkle tree (depth
// first; 1 = the node is a matched leaf or lies above one) and the hashes of the subtrees that hold
// no match. A merkle block puts the block header in front. Value types without locks.
//
// Wire form of CPartialMerkleTree: uint32 transaction count, the hashes as a vector of 32-byte
// values, then the flag bits packed least significant first into a byte vector (the unused high
// bits of the last byte zero). A merkle block is the block header (with its merged-mining record
// when the header carries the flag) followed by the tree.
#ifndef ZORVANE_P2P_MERKLE_BLOCK_H
#define ZORVANE_P2P_MERKLE_BLOCK_H

#include "primitives/block.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CBloomFilter;

// The most transactions a proof may claim: more than a block of the largest size can hold.
inline constexpr uint32_t MAX_PARTIAL_MERKLE_TRANSACTIONS = 33333;

class CPartialMerkleTree
{
public:
    // The empty tree: no transactions, and marked bad, so nothing can be extracted from it.
    CPartialMerkleTree();
    // The proof of the matched ids among vTxid (block order); vMatch holds one flag per id.
    // Requires vMatch.size() == vTxid.size(). Without ids the tree stays empty (and unusable).
    CPartialMerkleTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);

    // The merkle root the proof commits to, with the matched ids in block order in vMatch; the
    // zero hash when the proof is inconsistent (the caller compares the root with the header's).
    // A tree found bad stays bad until it is read again.
    uint256 ExtractMatches(std::vector<uint256>& vMatch);

    uint32_t GetNumTransactions() const { return nTransactions; }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        std::vector<unsigned char> vBytes((vBits.size() + 7) / 8, 0);
        for (size_t p = 0; p < vBits.size(); p++) {
            vBytes[p / 8] |= static_cast<unsigned char>(vBits[p]) << (p % 8);
        }
        ::Serialize(s, nTransactions);
        ::Serialize(s, vHash);
        ::Serialize(s, vBytes);
    }
    // Every bit of the byte vector is taken, padding included; the bad mark is cleared.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        std::vector<unsigned char> vBytes;
        ::Unserialize(s, nTransactions);
        ::Unserialize(s, vHash);
        ::Unserialize(s, vBytes);
        vBits.assign(vBytes.size() * 8, false);
        for (size_t p = 0; p < vBits.size(); p++) vBits[p] = (vBytes[p / 8] & (1 << (p % 8))) != 0;
        fBad = false;
    }
    uint64_t GetSerializeSize(int nType, int nVersion) const
    {
        CSizeComputer sc(nType, nVersion);
        Serialize(sc);
        return sc.size();
    }

    // The width of the tree's level at height (0 = the leaves).
    uint64_t CalcTreeWidth(int height) const;

protected:
    // The hash of the node at (height, pos): the id itself at height 0, else the double SHA-256
    // of the two children, the left one twice where the right one does not exist.
    uint256 CalcHash(int height, uint64_t pos, const std::vector<uint256>& vTxid) const;
    void TraverseAndBuild(int height, uint64_t pos, const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);
    uint256 TraverseAndExtract(int height, uint64_t pos, size_t& nBitsUsed, size_t& nHashUsed,
                               std::vector<uint256>& vMatch);
    // The least height whose width is 1 (0 for one transaction).
    int TreeHeight() const;

    uint32_t nTransactions;
    std::vector<bool> vBits;
    std::vector<uint256> vHash;
    bool fBad; // memory only
};

class CMerkleBlock
{
public:
    CMerkleBlock() = default;
    // Matches each transaction of the block in order against the filter, which may add outpoints
    // as it goes (so later transactions can match through earlier ones); fills vMatchedTxn.
    // Requires the caller to hold the lock of the peer whose filter it is.
    CMerkleBlock(const CBlock& block, CBloomFilter& filter);
    // Matches the transactions whose ids are in txids; vMatchedTxn stays empty.
    CMerkleBlock(const CBlock& block, const std::set<uint256>& txids);

    CBlockHeader header;
    CPartialMerkleTree txn;
    // (position in the block, id) of each match of the filter; memory only, never sent.
    std::vector<std::pair<uint32_t, uint256>> vMatchedTxn;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(header, txn);
    }
};

#endif // ZORVANE_P2P_MERKLE_BLOCK_H
