// Hand-built blocks for the block-check tests: a coinbase and any transactions, the merkle root
// filled in, and a nonce searched for (or against) the proof of work on easy targets.
#ifndef ZORVANE_TEST_UNIT_CHAIN_BLOCK_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_BLOCK_TEST_UTIL_H

#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "tx_test_util.h"

#include <string>
#include <vector>

namespace chaintest {

// The bits of regtest's limit: about half of all hashes meet it.
inline constexpr uint32_t EASY_BITS = 0x207fffff;

// A coinbase (input script "1 2", one output) followed by txs; merkle root set.
inline CBlock MakeBlock(const std::vector<CTransaction>& txs, uint32_t nTime, int32_t nVersion = 0x20000000,
                        uint32_t nBits = EASY_BITS)
{
    CBlock block;
    block.nVersion = nVersion;
    block.nTime = nTime;
    block.nBits = nBits;
    block.vtx.emplace_back(MakeCoinbase(CScript() << OP_1 << OP_2, 50));
    block.vtx.insert(block.vtx.end(), txs.begin(), txs.end());
    block.hashMerkleRoot = BlockMerkleRoot(block);
    return block;
}

// Steps the nonce until the proof of work of the selected network passes (fPass) or fails.
inline void SetNonce(CBlock& block, bool fPass = true)
{
    std::string strReason;
    for (block.nNonce = 0;; block.nNonce++) {
        if (CheckAuxPowProofOfWork(block, Params().GetConsensus(), strReason) == fPass) return;
    }
}

// Distinct spends of made-up outpoints, one OP_TRUE output each.
inline std::vector<CTransaction> Spends(int n, uint32_t first = 1000)
{
    std::vector<CTransaction> txs;
    for (int i = 0; i < n; i++) txs.emplace_back(MakeTx({COutPoint(TestHash(first + i), 0)}, {1}));
    return txs;
}

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_BLOCK_TEST_UTIL_H
