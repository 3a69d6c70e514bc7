#include "chain/auxpow.h"

#include "compat/endian.h"
#include "primitives/merkle.h"

#include <algorithm>
#include <iterator>

namespace {
// A branch folds 32 levels per uint32 index; beyond that an arithmetic shift leaves only the sign.
constexpr size_t INDEX_BITS = 32;

bool Fail(std::string& strReason, const char* reason)
{
    strReason = reason;
    return false;
}
}  // namespace

uint256 CheckMerkleBranch(const uint256& hash, const std::vector<uint256>& vMerkleBranch, int nIndex)
{
    if (nIndex == -1) return uint256();
    if (vMerkleBranch.size() <= INDEX_BITS) {
        return ComputeMerkleRootFromBranch(hash, vMerkleBranch, static_cast<uint32_t>(nIndex));
    }
    uint256 root = hash;
    uint32_t bits = static_cast<uint32_t>(nIndex);
    for (size_t pos = 0; pos < vMerkleBranch.size(); pos += INDEX_BITS) {
        const auto first = vMerkleBranch.begin() + pos;
        const auto last = vMerkleBranch.begin() + std::min(pos + INDEX_BITS, vMerkleBranch.size());
        root = ComputeMerkleRootFromBranch(root, std::vector<uint256>(first, last), bits);
        bits = nIndex < 0 ? 0xffffffffu : 0u;
    }
    return root;
}

int getExpectedIndex(uint32_t nNonce, int nChainId, unsigned h)
{
    // Chosen by the chain id, so that several chains merged into one parent take different
    // slots, and by the nonce, so that a miner can move them apart when two collide.
    uint32_t rand = nNonce;
    rand = rand * 1103515245u + 12345u;
    rand += static_cast<uint32_t>(nChainId);
    rand = rand * 1103515245u + 12345u;
    if (h >= 32) return static_cast<int>(rand);
    return static_cast<int>(rand & ((uint32_t{1} << h) - 1));
}

bool CheckAuxPow(const CAuxPow& auxpow, const uint256& hashAuxBlock, int nChainId, std::string& strReason)
{
    if (auxpow.nCoinbaseIndex != 0) return Fail(strReason, "auxpow is not a generate");
    if (auxpow.txParentCoinbase.vin.empty()) return Fail(strReason, "auxpow coinbase has no inputs");
    if (auxpow.vChainBranch.size() > MAX_CHAIN_MERKLE_BRANCH) {
        return Fail(strReason, "auxpow chain merkle branch too long");
    }

    // The chain root as it appears in the script: bytes reversed.
    const uint256 hashChainRoot = CheckMerkleBranch(hashAuxBlock, auxpow.vChainBranch, auxpow.nChainBranchIndex);
    const std::vector<unsigned char> vchRootReversed(std::make_reverse_iterator(hashChainRoot.end()),
                                                     std::make_reverse_iterator(hashChainRoot.begin()));

    if (CheckMerkleBranch(auxpow.txParentCoinbase.GetHash(), auxpow.vCoinbaseBranch, auxpow.nCoinbaseIndex) !=
        auxpow.parentHeader.hashMerkleRoot) {
        return Fail(strReason, "auxpow merkle root incorrect");
    }

    const CScript& script = auxpow.txParentCoinbase.vin[0].scriptSig;
    const auto begin = script.begin();
    const auto end = script.end();
    const auto pcHead = std::search(begin, end, std::begin(pchMergedMiningHeader), std::end(pchMergedMiningHeader));
    const auto pc = std::search(begin, end, vchRootReversed.begin(), vchRootReversed.end());
    if (pc == end) return Fail(strReason, "auxpow missing chain merkle root in parent coinbase");

    if (pcHead != end) {
        // One header only: a second one could point a verifier at another commitment.
        if (std::search(pcHead + 1, end, std::begin(pchMergedMiningHeader), std::end(pchMergedMiningHeader)) != end) {
            return Fail(strReason, "multiple merged mining headers in coinbase");
        }
        if (pcHead + sizeof(pchMergedMiningHeader) != pc) {
            return Fail(strReason, "merged mining header is not just before chain merkle root");
        }
    } else if (pc - begin > 20) {
        // Without the header the root must come early, where a miner's own data cannot fake one.
        return Fail(strReason, "auxpow chain merkle root must start in the first 20 bytes of the parent coinbase");
    }

    const auto pcAfter = pc + vchRootReversed.size();
    if (end - pcAfter < 8) {
        return Fail(strReason, "auxpow missing chain merkle tree size and nonce in parent coinbase");
    }
    const uint32_t nSize = ReadLE32(pcAfter);
    const unsigned merkleHeight = static_cast<unsigned>(auxpow.vChainBranch.size());
    if (nSize != (uint32_t{1} << merkleHeight)) {
        return Fail(strReason, "auxpow merkle branch size does not match parent coinbase");
    }
    const uint32_t nNonce = ReadLE32(pcAfter + 4);
    if (auxpow.nChainBranchIndex != getExpectedIndex(nNonce, nChainId, merkleHeight)) {
        return Fail(strReason, "auxpow wrong index");
    }
    return true;
}
