/*
 * Rebuilds a block's coinbase around a growing counter, restarting the count when the previous
 * block changes.
 */
#include "mining/extra_nonce.h"

#include "chain/chain.h"
#include "mining/coinbase_flags.h"
#include "primitives/merkle.h"
#include "primitives/script_num.h"

#include <cassert>

namespace {
// Guarded by cs_main.
uint256 hashPrevBlockOfExtraNonce;
} // namespace

void BumpExtraNonce(CBlock& block, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    if (hashPrevBlockOfExtraNonce != block.hashPrevBlock) {
        nExtraNonce = 0;
        hashPrevBlockOfExtraNonce = block.hashPrevBlock;
    }
    ++nExtraNonce;
    const int nHeight = pindexPrev->nHeight + 1;
    // Edited as a mutable copy, then stored back as a new transaction.
    CMutableTransaction txCoinbase(block.vtx[0]);
    CScript& scriptSig = txCoinbase.vin[0].scriptSig;
    scriptSig = CScript() << nHeight << CScriptNum(nExtraNonce);
    scriptSig.insert(scriptSig.end(), coinbaseFlags.begin(), coinbaseFlags.end());
    // Consensus allows a coinbase input script at most 100 bytes.
    assert(txCoinbase.vin[0].scriptSig.size() <= 100);
    block.vtx[0] = CTransaction(txCoinbase);
    // Must follow the coinbase replacement, because the root covers its hash.
    block.hashMerkleRoot = BlockMerkleRoot(block);
}
