// Builds merged-mining proofs for tests: a parent coinbase whose first input script commits to a
// block hash through a chain merkle tree, placed in a parent block whose merkle root covers it.
// Each recipe field changes one thing, so that a test can break exactly one rule of the proof.
#ifndef ZORVANE_TEST_UNIT_CHAIN_AUXPOW_BUILDER_H
#define ZORVANE_TEST_UNIT_CHAIN_AUXPOW_BUILDER_H

#include "chain/auxpow.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace auxpowtest {

struct AuxPowRecipe {
    int nChainId = 8260;
    unsigned merkleHeight = 0;       // length of the chain branch
    uint32_t nMerkleNonce = 7;       // written after the tree size
    bool withHeader = true;          // the fa be 6d 6d header before the root
    std::vector<unsigned char> prefix = {0x03, 0x01, 0x02, 0x03};  // script bytes before it all
    std::vector<unsigned char> between;  // bytes between the header and the root
    std::vector<unsigned char> suffix = {0x00};  // after the nonce
    std::optional<int> chainIndex;   // the slot used; default: the expected one
    std::optional<uint32_t> treeSize;  // written in place of 2^merkleHeight
    bool truncateAfterSize = false;  // leave only 7 bytes after the root
    int parentSiblings = 2;          // other transactions of the parent block
    int32_t parentVersion = 2;
};

inline uint256 FillHash(unsigned char seed)
{
    uint256 h;
    for (int i = 0; i < 32; i++) h.begin()[i] = static_cast<unsigned char>(seed * 31 + i);
    return h;
}

inline void AppendLE32(std::vector<unsigned char>& v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// The coinbase's input script bytes that commit to the chain root.
inline std::vector<unsigned char> CommitmentScript(const uint256& chainRoot, const AuxPowRecipe& r)
{
    std::vector<unsigned char> script = r.prefix;
    if (r.withHeader) script.insert(script.end(), std::begin(pchMergedMiningHeader), std::end(pchMergedMiningHeader));
    script.insert(script.end(), r.between.begin(), r.between.end());
    script.insert(script.end(), std::make_reverse_iterator(chainRoot.end()),
                  std::make_reverse_iterator(chainRoot.begin()));
    AppendLE32(script, r.treeSize.value_or(uint32_t{1} << r.merkleHeight));
    if (r.truncateAfterSize) {
        script.insert(script.end(), {0x01, 0x02, 0x03});
        return script;
    }
    AppendLE32(script, r.nMerkleNonce);
    script.insert(script.end(), r.suffix.begin(), r.suffix.end());
    return script;
}

// Puts a coinbase with that input script into the parent block (at position 0, with siblings)
// and fills the coinbase branch and the parent header's merkle root.
inline void SetParentCoinbase(CAuxPow& auxpow, const std::vector<unsigned char>& scriptSig, int siblings,
                              int32_t parentVersion)
{
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript(scriptSig.begin(), scriptSig.end());
    coinbase.vout.resize(1);
    coinbase.vout[0].nValue = 5000000000;
    auxpow.txParentCoinbase = CTransaction(coinbase);

    std::vector<uint256> leaves{auxpow.txParentCoinbase.GetHash()};
    for (int i = 0; i < siblings; i++) leaves.push_back(FillHash(static_cast<unsigned char>(200 + i)));
    auxpow.vCoinbaseBranch = ComputeMerkleBranch(leaves, 0);
    auxpow.nCoinbaseIndex = 0;
    auxpow.parentHeader.nVersion = parentVersion;
    auxpow.parentHeader.hashPrevBlock = FillHash(99);
    auxpow.parentHeader.hashMerkleRoot = ComputeMerkleRoot(leaves);
    auxpow.parentHeader.nTime = 1600000000;
    auxpow.parentHeader.nBits = 0x207fffff;
    auxpow.hashParentBlock = auxpow.parentHeader.GetHash();
}

// A proof that commits to hashAuxBlock as the recipe says.
inline CAuxPow BuildAuxPow(const uint256& hashAuxBlock, const AuxPowRecipe& r = {})
{
    CAuxPow auxpow;
    for (unsigned i = 0; i < r.merkleHeight; i++) auxpow.vChainBranch.push_back(FillHash(static_cast<unsigned char>(i)));
    auxpow.nChainBranchIndex = r.chainIndex.value_or(getExpectedIndex(r.nMerkleNonce, r.nChainId, r.merkleHeight));
    const uint256 chainRoot = CheckMerkleBranch(hashAuxBlock, auxpow.vChainBranch, auxpow.nChainBranchIndex);
    SetParentCoinbase(auxpow, CommitmentScript(chainRoot, r), r.parentSiblings, r.parentVersion);
    return auxpow;
}

// Changes the parent header's nonce until its double SHA-256 meets the target of nBits (or, with
// meet false, fails it). Terminates quickly for targets that pass about half of all hashes.
inline void MineParent(CAuxPow& auxpow, uint32_t nBits, bool meet = true)
{
    arith_uint256 target;
    target.SetCompact(nBits);
    while ((UintToArith256(auxpow.parentHeader.GetHash()) <= target) != meet) auxpow.parentHeader.nNonce++;
    auxpow.hashParentBlock = auxpow.parentHeader.GetHash();
}

// A merged-mined header carrying the proof.
inline void AttachAuxPow(CBlockHeader& header, CAuxPow auxpow)
{
    header.auxpow = std::make_shared<const CAuxPow>(std::move(auxpow));
}

}  // namespace auxpowtest

#endif  // ZORVANE_TEST_UNIT_CHAIN_AUXPOW_BUILDER_H
