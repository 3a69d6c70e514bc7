// Repairing the pool after the active chain lost blocks: linking re-added block transactions to
// the pool transactions that already spent them, and dropping what the lower tip no longer admits.
#include "mempool/txmempool.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/sequence_locks.h"
#include "chain/tx_finality.h"
#include "mempool/mempool_sequence_locks.h"
#include "primitives/coins.h"

#include <cassert>
#include <list>

// Expects the hashes in block order, parents before children, since the walk runs backwards. Take
// A, B spending A, and a pool transaction C spending B: B is linked to C first and gains C's
// totals, then A reaches C through B and gains them too. Hashes that did not get back into the
// pool are skipped.
void CTxMemPool::UpdateTransactionsFromBlock(const std::vector<uint256>& vHashesToUpdate)
{
    LOCK(cs);
    DescendantCache cache;
    const std::set<uint256> setAlreadyIncluded(vHashesToUpdate.begin(), vHashesToUpdate.end());

    // Later block transactions first, so that each one's cache record is there when an earlier
    // sibling reaches it.
    for (auto hashIt = vHashesToUpdate.rbegin(); hashIt != vHashesToUpdate.rend(); ++hashIt) {
        const txiter it = mapTx.find(*hashIt);
        if (it == mapTx.end()) continue;

        setEntries setChildren;
        auto iter = mapNextTx.lower_bound(COutPoint(*hashIt, 0));
        for (; iter != mapNextTx.end() && iter->first.hash == *hashIt; ++iter) {
            const txiter childIter = mapTx.find(iter->second.ptx->GetHash());
            assert(childIter != mapTx.end());
            // Siblings from the same block were linked when the second of them was added.
            if (setChildren.insert(childIter).second && setAlreadyIncluded.count(childIter->GetTx().GetHash()) == 0) {
                // Both directions are set, as CheckConsistency compares both, and before
                // UpdateForDescendants, which starts from these child links.
                UpdateChild(it, childIter, true);
                UpdateParent(childIter, it, true);
            }
        }
        if (!UpdateForDescendants(it, DESCENDANT_UPDATE_VISIT_LIMIT, cache, setAlreadyIncluded)) {
            // The entry then stands for itself alone. Ancestors handled later meet it as dirty and
            // give up as well.
            ModifyEntry(it, [](CTxMemPoolEntry& entry) { entry.FlagDirty(); });
        }
    }
}

// Collects the descendants of u and adds those outside setExclude to its totals. Returns false on
// a dirty descendant or too long a walk, in both cases before u or cache has been touched.
bool CTxMemPool::UpdateForDescendants(txiter u, int nVisitLimit, DescendantCache& cache,
                                      const std::set<uint256>& setExclude)
{
    const auto excluded = [&setExclude](txiter e) { return setExclude.count(e->GetTx().GetHash()) != 0; };

    setEntries stage = GetMemPoolChildren(u);
    setEntries setAllDescendants;
    int nVisited = 0;
    while (!stage.empty()) {
        const txiter c = *stage.begin();
        if (c->IsDirty()) return false;
        setAllDescendants.insert(c);
        stage.erase(stage.begin());
        for (const txiter& g : GetMemPoolChildren(c)) {
            // Only entries finished by this function are keys, so a cached g is itself one of the
            // block's transactions. It would be left out of the sums anyway and need not be
            // staged.
            const auto cacheIt = cache.find(g);
            if (cacheIt != cache.end()) {
                // Already counted from an earlier hash: take its record without walking again.
                for (const txiter& e : cacheIt->second) {
                    if (setAllDescendants.insert(e).second && !excluded(e) && stage.count(e) == 0) nVisited++;
                }
            } else if (setAllDescendants.count(g) == 0) {
                if (stage.insert(g).second && !excluded(g)) nVisited++;
            }
            // Counts what is reached through the direct children; those children and excluded
            // entries do not use up the limit.
            if (nVisited > nVisitLimit) return false;
        }
    }

    int64_t nSizeSum = 0;
    CAmount nFeeSum = 0;
    int64_t nCountSum = 0;
    setEntries& record = cache[u];
    for (const txiter& d : setAllDescendants) {
        // Block transactions are walked through but not added. Two others of sizes 250 and 400 add
        // 650 to the size and 2 to the count.
        if (excluded(d)) continue;
        nSizeSum += static_cast<int64_t>(d->GetTxSize());
        nFeeSum += d->GetModifiedFee();
        nCountSum++;
        record.insert(d);
    }
    ModifyEntry(u, [&](CTxMemPoolEntry& entry) { entry.AdjustDescendantTotals(nSizeSum, nFeeSum, nCountSum); });
    return true;
}

void CTxMemPool::RemoveForReorg(CCoinsViewCache& view, unsigned int nMemPoolHeight, int flags)
{
    LOCK(cs);
    // Holds copies and defers removal, because removing entries inside the loop could invalidate
    // its iterator and would destroy the transactions referred to.
    std::list<CTransaction> transactionsToRemove;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        const CTransaction& tx = it->GetTx();
        // A working copy: when it is no longer valid, CheckSequenceLocks gets it by pointer, and
        // it is stored back at the end of the pass.
        LockPoints lp = it->GetLockPoints();
        const bool validLP = TestLockPointValidity(lp);
        if (!CheckFinalTx(tx, flags) || !CheckSequenceLocks(tx, flags, &lp, validLP, chainActive, view, *this)) {
            transactionsToRemove.push_back(tx);
        } else if (it->GetSpendsCoinbase()) {
            for (const CTxIn& txin : tx.vin) {
                // Outputs of pool parents are not in the chain, so they have no coin to test for
                // maturity.
                if (mapTx.find(txin.prevout.hash) != mapTx.end()) continue;
                const Coin& coin = view.AccessCoin(txin.prevout);
                if (nCheckFrequency != 0) assert(!coin.IsSpent());
                // A coinbase from height 1000 seen at pool height 1050 has depth 50, and the entry
                // goes if that is below COINBASE_MATURITY. The signed casts keep a coin above the
                // pool height negative instead of wrapping to a huge depth.
                if (coin.IsSpent() ||
                    (coin.IsCoinBase() &&
                     static_cast<int32_t>(nMemPoolHeight) - static_cast<int32_t>(coin.nHeight) < COINBASE_MATURITY)) {
                    transactionsToRemove.push_back(tx);
                    // One failing input is enough; going on could queue tx twice.
                    break;
                }
            }
        }
        // The lock points do not take part in any ordering: no re-sort needed.
        if (!validLP) mapTx.modify(it, [&lp](CTxMemPoolEntry& entry) { entry.SetLockPoints(lp); });
    }
    std::list<CTransaction> removed;
    for (const CTransaction& tx : transactionsToRemove) RemoveRecursive(tx, removed);
}
