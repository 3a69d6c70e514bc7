// The choice of pool transactions for a block template. One walk over the pool's mining-score
// ordering, preceded by a high-priority area: while the area is open the candidates come from a
// heap of coin-age priorities, afterwards by modified fee rate. A transaction whose in-pool parent
// is not yet in the block waits and is considered again right after its last parent is taken.
#ifndef ZORVANE_MINING_TX_SELECTION_H
#define ZORVANE_MINING_TX_SELECTION_H

#include "mining/template_options.h"
#include "util/amount.h"

#include <cstdint>

class CTxMemPool;
struct CBlockTemplate;

// The priority at which a transaction counts as high-priority: one coin aged 144 blocks in a
// 250-byte transaction.
inline constexpr double HIGH_PRIORITY_THRESHOLD = 57600000.0;

// The running counters of a template: its size starts with room for the header and the
// coinbase, its signature operations with room for the coinbase's.
struct TemplateTotals {
    uint64_t nBlockSize = 1000;
    uint64_t nBlockTx = 0;
    int64_t nBlockSigOps = 100;
    CAmount nFees = 0;
};

// Appends the chosen transactions of pool to tmpl (block.vtx, vTransactionFees with each fee
// without prioritisation, vTransactionSigOps) and adds them to totals. nHeight is the new block's
// height, nLockTimeCutoff the time its lock times are judged at; a transaction paying less than
// minRelayFee for its size ends the fee-rate walk once the block reached options.nBlockMinSize.
// Requires pool.cs.
void AddPoolTransactions(const CTxMemPool& pool, int nHeight, int64_t nLockTimeCutoff,
                         const BlockTemplateOptions& options, const CFeeRate& minRelayFee, CBlockTemplate& tmpl,
                         TemplateTotals& totals);

#endif // ZORVANE_MINING_TX_SELECTION_H
