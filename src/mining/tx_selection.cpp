/*
 * Fills a block template from the memory pool, first by priority and then by mining score, within
 * the size and signature-operation limits. A candidate whose pool parents are not all in the block
 * is parked and tried again when a parent is taken, so parents precede their children in the
 * block. The walk over the score ordering starts once the priority heap is no longer used, and it
 * passes over what the block already holds.
 */
#include "mining/tx_selection.h"

#include "chain/tx_finality.h"
#include "mempool/txmempool.h"
#include "mining/block_template.h"
#include "util/log.h"

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <utility>
#include <vector>

namespace {

using txiter = CTxMemPool::txiter;
using TxPriority = std::pair<double, txiter>;

// Heap order of the priority area: the higher priority on top, and among equal priorities the
// entry that comes first in the mining-score ordering.
struct TxPriorityCompare {
    bool operator()(const TxPriority& a, const TxPriority& b) const
    {
        // The operands are swapped because a standard heap keeps its greatest element on top, and
        // here that must be the one that comes first by score.
        if (a.first == b.first) return CompareTxMemPoolEntryByScore()(*b.second, *a.second);
        return a.first < b.first;
    }
};

// Heap order of the released queue: the entry first in the mining-score ordering on top.
struct ScoreCompare {
    bool operator()(const txiter& a, const txiter& b) const { return CompareTxMemPoolEntryByScore()(*b, *a); }
};

// ApplyDeltas adjusts a priority and a fee together; only the priority is wanted here, so the fee
// goes into a dummy.
double PriorityOf(const CTxMemPool& pool, txiter entry, int nHeight)
{
    double dPriority = entry->GetPriority(static_cast<unsigned int>(nHeight));
    CAmount nDummy = 0;
    pool.ApplyDeltas(entry->GetTx().GetHash(), dPriority, nDummy);
    return dPriority;
}

} // namespace

void AddPoolTransactions(const CTxMemPool& pool, int nHeight, int64_t nLockTimeCutoff,
                         const BlockTemplateOptions& options, const CFeeRate& minRelayFee, CBlockTemplate& tmpl,
                         TemplateTotals& totals)
{
    bool fPriorityBlock = options.nBlockPrioritySize > 0;
    std::vector<TxPriority> vecPriority;
    if (fPriorityBlock) {
        vecPriority.reserve(pool.mapTx.size());
        for (txiter it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
            vecPriority.emplace_back(PriorityOf(pool, it, nHeight), it);
        }
        std::make_heap(vecPriority.begin(), vecPriority.end(), TxPriorityCompare());
    }

    CTxMemPool::setEntries inBlock;
    // Entries that came up too early in the score walk wait in waitSet. Those from the priority
    // heap wait in waitPriMap with their priority, so that it need not be computed again.
    CTxMemPool::setEntries waitSet;
    std::map<txiter, double, CTxMemPool::CompareIteratorByHash> waitPriMap;
    std::priority_queue<txiter, std::vector<txiter>, ScoreCompare> clearedTxs;
    const auto& byScore = pool.mapTx.get<mining_score>();
    auto mi = byScore.begin();
    double actualPriority = -1;
    int nLastFewTxs = 0;

    // Released entries can remain after the score walk has reached its end, so both sources must
    // be empty.
    while (mi != byScore.end() || !clearedTxs.empty()) {
        bool fPriorityTx = false;
        txiter iter;
        if (fPriorityBlock && !vecPriority.empty()) {
            fPriorityTx = true;
            std::pop_heap(vecPriority.begin(), vecPriority.end(), TxPriorityCompare());
            actualPriority = vecPriority.back().first;
            iter = vecPriority.back().second;
            vecPriority.pop_back();
        } else if (clearedTxs.empty()) {
            // Turns the score iterator into one of the primary index, the kind that the sets and
            // the pool's parent and child lookups use.
            iter = pool.mapTx.project<0>(mi);
            ++mi;
        } else {
            iter = clearedTxs.top();
            clearedTxs.pop();
        }

        // The score walk also meets entries that were already taken through the priority heap.
        if (inBlock.count(iter)) continue;

        const CTxMemPool::setEntries& parents = pool.GetMemPoolParents(iter);
        const bool fWaiting = std::any_of(parents.begin(), parents.end(),
                                          [&](const txiter& parent) { return !inBlock.count(parent); });
        if (fWaiting) {
            if (fPriorityTx) {
                waitPriMap.emplace(iter, actualPriority);
            } else {
                waitSet.insert(iter);
            }
            continue;
        }

        const uint64_t nTxSize = iter->GetTxSize();
        // The candidate that closes the area is not dropped but goes on through the checks below.
        // With the default of 10000 and a counter that starts at 1000, a first transaction of 9000
        // bytes closes it.
        if (fPriorityBlock &&
            (totals.nBlockSize + nTxSize >= options.nBlockPrioritySize || !(actualPriority > HIGH_PRIORITY_THRESHOLD))) {
            fPriorityBlock = false;
            // Nothing is lost by this, since the score walk covers those entries as well.
            waitPriMap.clear();
        }
        // Ends the walk instead of skipping, because the candidates that follow are ordered behind
        // this one by score. Entries from the priority heap are exempt from the fee test.
        if (!fPriorityTx && iter->GetModifiedFee() < minRelayFee.GetFee(nTxSize) &&
            totals.nBlockSize >= options.nBlockMinSize) {
            break;
        }
        // A full block is not searched for ever. With the default maximum of 750000, a transaction
        // that does not fit ends the walk at once above 749900 bytes. Above 749000 bytes 51 such
        // misses are counted and the next one ends it; below that they are skipped uncounted.
        if (totals.nBlockSize + nTxSize >= options.nBlockMaxSize) {
            if (totals.nBlockSize > options.nBlockMaxSize - 100 || nLastFewTxs > 50) break;
            if (totals.nBlockSize > options.nBlockMaxSize - 1000) nLastFewTxs++;
            continue;
        }
        const CTransaction& tx = iter->GetTx();
        // A transaction skipped here never enters inBlock, so its descendants in the pool stay out
        // of the block too.
        if (!IsFinalTx(tx, nHeight, nLockTimeCutoff)) continue;
        const int64_t nTxSigOps = iter->GetSigOpCount();
        if (totals.nBlockSigOps + nTxSigOps >= options.nMaxBlockSigOps) {
            // With a limit of 20000 the total stays at 19999 or less, and the walk ends only when
            // it has reached 19999.
            if (totals.nBlockSigOps > options.nMaxBlockSigOps - 2) break;
            continue;
        }

        tmpl.block.vtx.push_back(tx);
        tmpl.vTransactionFees.push_back(iter->GetFee());
        tmpl.vTransactionSigOps.push_back(nTxSigOps);
        totals.nBlockSize += nTxSize;
        totals.nBlockTx++;
        totals.nBlockSigOps += nTxSigOps;
        totals.nFees += iter->GetFee();

        if (options.fPrintPriority) {
            LogPrintf("priority %.1f fee %s txid %s\n", PriorityOf(pool, iter, nHeight),
                      CFeeRate(iter->GetModifiedFee(), nTxSize).ToString(), tx.GetHash().ToString());
        }

        inBlock.insert(iter);
        // One taken parent is enough to release a child. It then passes the parent test above
        // again and is parked once more if another parent is still missing.
        for (const txiter& child : pool.GetMemPoolChildren(iter)) {
            if (fPriorityBlock) {
                auto waiting = waitPriMap.find(child);
                if (waiting != waitPriMap.end()) {
                    vecPriority.emplace_back(waiting->second, child);
                    std::push_heap(vecPriority.begin(), vecPriority.end(), TxPriorityCompare());
                    waitPriMap.erase(waiting);
                }
            } else if (waitSet.erase(child)) {
                clearedTxs.push(child);
            }
        }
    }
}
