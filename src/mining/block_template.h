// A candidate block for one proof-of-work algorithm, built from the active tip and the pool:
// pool transactions under the size and signature-operation limits (a high-priority area first,
// then by fee rate), the coinbase with the reward, the masternode-layer payments and the OZR bank
// share, the header and a full check of the result without proof of work.
#ifndef ZORVANE_MINING_BLOCK_TEMPLATE_H
#define ZORVANE_MINING_BLOCK_TEMPLATE_H

#include "primitives/block.h"
#include "primitives/script.h"
#include "util/amount.h"

#include <cstdint>
#include <memory>
#include <vector>

class CChainParams;

struct CBlockTemplate {
    // No merged-mining proof; hashMerkleRoot all zero until BumpExtraNonce sets it; the coinbase
    // first; txoutMasternode and voutSuperblock describe the masternode-layer payments.
    CBlock block;
    // Per transaction of block.vtx its fee without prioritisation; entry 0 is minus the sum of
    // the others.
    std::vector<CAmount> vTransactionFees;
    // Per transaction its pool entry's signature operations; entry 0 the coinbase's legacy count.
    std::vector<int64_t> vTransactionSigOps;
};

// Non-coinbase transactions and the size counter (it starts at 1000) of the last template built;
// the "currentblocktx" and "currentblocksize" of the mining information. Guarded by cs_main.
extern uint64_t nLastTemplateTxCount;
extern uint64_t nLastTemplateSize;

// The template of the next block on the active tip (which must exist) for algo 0 (SHA256D),
// 1 (scrypt), 2 (X11) or 3 (ALGO_AUXPOW: a merge-mined SHA256D block, its version flagged
// BLOCK_VERSION_AUXPOW with the chain ID in its upper half, its coinbase without the merged-mining
// share, its bits those of its version, and no proof yet), the coinbase's first output paying
// scriptPubKeyIn; null for any other algo ("CreateNewBlock: bad algo" is logged). Throws std::runtime_error
// "CreateNewBlock: TestBlockValidity failed: <state>" when the finished block fails its check.
// Takes cs_main, then the pool lock.
std::unique_ptr<CBlockTemplate> CreateNewBlock(const CChainParams& chainparams, const CScript& scriptPubKeyIn,
                                               int algo);

#endif // ZORVANE_MINING_BLOCK_TEMPLATE_H
