// The optional full consistency check of the pool against the chain state ("-checkmempool").
#include "mempool/txmempool.h"

#include "chain/check_inputs.h"
#include "chain/update_coins.h"
#include "chain/validation_state.h"
#include "primitives/coins.h"
#include "script/script_flags.h"
#include "util/log.h"
#include "util/random.h"

#include <cassert>
#include <list>

namespace {
// The largest "-checkmempool" ratio: one check per million calls.
constexpr int64_t MAX_CHECK_RATIO = 1000000;
// The height at which the check applies pool transactions to its private view: above any real
// one, so that no pool output counts as immature there.
constexpr int CHECK_SPEND_HEIGHT = 1000000;
} // namespace

// Maps a ratio onto the 32-bit scale that CheckConsistency compares with a random draw. Ratio 100
// gives 42949672, so about one draw in a hundred falls below it; ratio 1 gives 4294967295, which
// only the highest draw fails to get under. The cap keeps the result above 0, since ratio 1000000
// still gives 4294.
uint32_t CheckFrequencyFromRatio(int64_t nRatio)
{
    // Zero and negative ratios turn the check off, and leaving here also avoids dividing by zero.
    if (nRatio <= 0) return 0;
    if (nRatio > MAX_CHECK_RATIO) nRatio = MAX_CHECK_RATIO;
    return static_cast<uint32_t>((1.0 / static_cast<double>(nRatio)) * 4294967295.0);
}

// Works in three passes under the lock. The first compares each entry with its links, spends and
// totals, and applies to the private view those without pool parents. The second applies the
// others once their inputs exist there. The third walks mapNextTx the other way, to find records
// that no entry accounts for. A mismatch ends in a failed assertion, not in a return value.
void CTxMemPool::CheckConsistency(CCoinsViewCache& view) const
{
    // The check reads view through a private cache, so that it never changes what it checks.
    CCoinsViewCache mempoolDuplicate(&view);
    uint64_t checkTotal = 0;
    uint64_t innerUsage = 0;

    LOCK(cs);
    if (nCheckFrequency == 0 || FastRand32() >= nCheckFrequency) return;
    LogPrint("mempool", "Checking mempool with %u transactions and %u inputs\n", mapTx.size(), mapNextTx.size());

    std::list<txiter> waitingOnDependants;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        checkTotal += it->GetTxSize();
        innerUsage += it->GetUsageSize();
        const CTransaction& tx = it->GetTx();
        const auto linksiter = mapLinks.find(it);
        assert(linksiter != mapLinks.end());
        const TxMemPoolLinks& links = linksiter->second;
        // A parent and child pair is charged twice, once in each entry's link set, and
        // cachedInnerUsage must have been kept the same way.
        innerUsage += LINK_MEMBER_USAGE * (links.parents.size() + links.children.size());

        bool fDependsWait = false;
        setEntries setParentCheck;
        for (uint32_t i = 0; i < tx.vin.size(); i++) {
            const CTxIn& txin = tx.vin[i];
            const txiter it2 = mapTx.find(txin.prevout.hash);
            if (it2 != mapTx.end()) {
                const CTransaction& tx2 = it2->GetTx();
                assert(tx2.vout.size() > txin.prevout.n && !tx2.vout[txin.prevout.n].IsNull());
                fDependsWait = true;
                setParentCheck.insert(it2);
            } else {
                assert(view.HaveCoin(txin.prevout));
            }
            const auto it3 = mapNextTx.find(txin.prevout);
            assert(it3 != mapNextTx.end());
            // Compares addresses, not hashes: the record must point at the very transaction object
            // held in the entry, so a pointer to a copy fails.
            assert(it3->second.ptx == &tx);
            assert(it3->second.n == i);
        }
        assert(setParentCheck == GetMemPoolParents(it));

        setEntries setChildrenCheck;
        uint64_t childSizes = 0;
        // Records are ordered by transaction hash and then output index, so starting at output 0
        // and stopping at the first other hash covers the spends of tx.
        for (auto iter = mapNextTx.lower_bound(COutPoint(tx.GetHash(), 0));
             iter != mapNextTx.end() && iter->first.hash == tx.GetHash(); ++iter) {
            const txiter childit = mapTx.find(iter->second.ptx->GetHash());
            assert(childit != mapTx.end());
            // A child spending several outputs of tx shows up several times but is added once.
            if (setChildrenCheck.insert(childit).second) childSizes += childit->GetTxSize();
        }
        assert(setChildrenCheck == GetMemPoolChildren(it));
        if (!it->IsDirty()) {
            // Only a lower bound, because childSizes leaves out deeper descendants. With an entry
            // of 200, a child of 300 and a grandchild of 400 the total is 900, while this asks for
            // at least 500.
            assert(it->GetSizeWithDescendants() >= childSizes + it->GetTxSize());
        } else {
            assert(it->GetSizeWithDescendants() == it->GetTxSize());
            assert(it->GetModFeesWithDescendants() == it->GetModifiedFee());
        }

        // The checks run inside the assertions, as assertions are never compiled out here.
        if (fDependsWait) {
            // The order of mapTx need not put parents before children, so the outputs this entry
            // spends may not be in mempoolDuplicate yet.
            waitingOnDependants.push_back(it);
        } else {
            CValidationState state;
            assert(CheckInputs(tx, state, mempoolDuplicate, false, SCRIPT_ENABLE_SIGHASH_FORKID, false, nullptr));
            // Must follow CheckInputs, which needs the inputs still unspent; it also supplies the
            // outputs that waiting entries look for.
            UpdateCoins(tx, mempoolDuplicate, CHECK_SPEND_HEIGHT);
        }
    }

    unsigned int stepsSinceLastRemove = 0;
    while (!waitingOnDependants.empty()) {
        const txiter entry = waitingOnDependants.front();
        waitingOnDependants.pop_front();
        CValidationState state;
        if (!mempoolDuplicate.HaveInputs(entry->GetTx())) {
            waitingOnDependants.push_back(entry);
            stepsSinceLastRemove++;
            // Fails once a whole round passes without progress, which would mean a cycle or an
            // input nobody provides. With three entries waiting, the third postponement in a row
            // compares 3 with 3.
            assert(stepsSinceLastRemove < waitingOnDependants.size());
        } else {
            assert(CheckInputs(entry->GetTx(), state, mempoolDuplicate, false, SCRIPT_ENABLE_SIGHASH_FORKID, false, nullptr));
            UpdateCoins(entry->GetTx(), mempoolDuplicate, CHECK_SPEND_HEIGHT);
            stepsSinceLastRemove = 0;
        }
    }

    for (auto it = mapNextTx.cbegin(); it != mapNextTx.cend(); ++it) {
        const uint256& hash = it->second.ptx->GetHash();
        const txiter it2 = mapTx.find(hash);
        assert(it2 != mapTx.end());
        const CTransaction& tx = it2->GetTx();
        assert(&tx == it->second.ptx);
        assert(tx.vin.size() > it->second.n);
        assert(it->first == it->second.ptx->vin[it->second.n].prevout);
    }

    assert(totalTxSize == checkTotal);
    assert(innerUsage == cachedInnerUsage);
}
