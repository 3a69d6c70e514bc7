// Insertion, removal, package limits and prioritisation: every change keeps the orderings, the
// links, the spends map, the ancestors' descendant totals, the usage totals, the change counter,
// the estimator and the indexes in step.
#include "mempool/txmempool.h"

#include "mempool/mempool_limits.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/time.h"

#include <cassert>

// Two graph walks carry the work: CollectAncestors climbs parent links, CalculateDescendants
// follows child links, and both leave the pool unchanged. AddUnchecked adds the new entry's size,
// modified fee and count to the ancestor set passed in, which must be complete because nothing
// here checks it. A removal first picks its set of entries, then RemoveStaged corrects the totals
// and links of their relatives before it erases anything. Prioritisation moves the same totals by
// a fee difference. Calls that hold cs enter others that take it again, so the lock must stay
// recursive.
bool CTxMemPool::AddUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, setEntries& setAncestors,
                              bool fCurrentEstimate)
{
    LOCK(cs);
    CTxMemPoolEntry placed(entry);
    placed.SetPlacement(++nPlacementCounter);
    if (placed.GetTime() < nLatestEntryTime) ++nEntryClockEpoch;
    nLatestEntryTime = placed.GetTime();
    const txiter newit = mapTx.insert(std::move(placed)).first;
    mapLinks.insert(std::make_pair(newit, TxMemPoolLinks()));

    // A delta recorded before the transaction arrived applies now; its priority part only ever
    // reaches block assembly through ApplyDeltas.
    const auto pos = mapDeltas.find(hash);
    // This must come before UpdateAncestorsOf, which passes on the modified fee: with a fee of
    // 1000 and a recorded delta of 500, the ancestors gain 1500.
    if (pos != mapDeltas.end() && pos->second.second != 0) {
        const CAmount nFeeDelta = pos->second.second;
        ModifyEntry(newit, [nFeeDelta](CTxMemPoolEntry& e) { e.SetFeeDelta(nFeeDelta); });
    }

    cachedInnerUsage += newit->GetUsageSize();

    const CTransaction& tx = newit->GetTx();
    std::set<uint256> setParentTransactions;
    for (uint32_t i = 0; i < tx.vin.size(); i++) {
        // The spends map points at the transaction inside the pool entry, not at the caller's
        // copy, so these records must go before the entry does.
        mapNextTx[tx.vin[i].prevout] = CInPoint{&tx, i};
        // A set, so two inputs that spend the same parent give one link.
        setParentTransactions.insert(tx.vin[i].prevout.hash);
    }
    // Pool transactions that already spend this one's outputs are not linked here: after a block
    // is disconnected the reorganisation repair links them.
    for (const uint256& phash : setParentTransactions) {
        const auto pit = mapTx.find(phash);
        if (pit != mapTx.end()) UpdateParent(newit, pit, true);
    }
    // Needs the parent links set just above: it reads them to add the matching child links.
    UpdateAncestorsOf(true, newit, setAncestors);

    nTransactionsUpdated++;
    totalTxSize += newit->GetTxSize();
    feeEstimator->ProcessTransaction(*newit, fCurrentEstimate);
    return true;
}

// Walks upwards breadth by breadth from the parents, checking the limits as it goes. On failure
// setAncestors holds only what was visited so far, so it is of no use to the caller.
bool CTxMemPool::CollectAncestors(const CTxMemPoolEntry& entry, setEntries& setAncestors,
                                  uint64_t limitAncestorCount, uint64_t limitAncestorSize,
                                  uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                                  std::string& errString, bool fSearchForParents) const
{
    setEntries toVisit;
    const CTransaction& tx = entry.GetTx();

    if (fSearchForParents) {
        for (const CTxIn& txin : tx.vin) {
            const auto piter = mapTx.find(txin.prevout.hash);
            if (piter == mapTx.end()) continue;
            toVisit.insert(piter);
            // The extra 1 is the entry itself: with a limit of 25, 24 distinct pool parents pass
            // and the 25th fails.
            if (toVisit.size() + 1 > limitAncestorCount) {
                errString = FormatToString("too many unconfirmed parents [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    } else {
        // The entry is in the pool: its parents are its links.
        toVisit = GetMemPoolParents(mapTx.find(tx.GetHash()));
    }

    uint64_t totalSizeWithAncestors = entry.GetTxSize();
    while (!toVisit.empty()) {
        const txiter stageit = *toVisit.begin();
        setAncestors.insert(stageit);
        toVisit.erase(toVisit.begin());
        totalSizeWithAncestors += stageit->GetTxSize();

        // Asks whether this ancestor's package could take the entry as well. For an entry already
        // in the pool its size is in that total already; the calls in this file for such entries
        // pass NO_PACKAGE_LIMIT.
        if (stageit->GetSizeWithDescendants() + entry.GetTxSize() > limitDescendantSize) {
            errString = FormatToString("exceeds descendant size limit for tx %s [limit: %u]",
                                       stageit->GetTx().GetHash().ToString(), limitDescendantSize);
            return false;
        }
        if (stageit->GetCountWithDescendants() + 1 > limitDescendantCount) {
            errString = FormatToString("too many descendants for tx %s [limit: %u]",
                                       stageit->GetTx().GetHash().ToString(), limitDescendantCount);
            return false;
        }
        if (totalSizeWithAncestors > limitAncestorSize) {
            errString = FormatToString("exceeds ancestor size limit [limit: %u]", limitAncestorSize);
            return false;
        }

        for (const txiter& phash : GetMemPoolParents(stageit)) {
            if (setAncestors.count(phash) == 0) toVisit.insert(phash);
            // Visited ancestors, those still waiting and the entry itself are counted together, so
            // a large family is refused before it is walked to the end. An ancestor reached by two
            // paths counts once.
            if (toVisit.size() + setAncestors.size() + 1 > limitAncestorCount) {
                errString = FormatToString("too many unconfirmed ancestors [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    }
    return true;
}

// The entry must have its record in mapLinks, which exists from insertion until RemoveUnchecked.
CTxMemPool::TxMemPoolLinks& CTxMemPool::LinksOf(txiter entry)
{
    const auto it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second;
}

// Memory is charged only when the set really changes, so adding a link twice or erasing an absent
// one leaves cachedInnerUsage right.
void CTxMemPool::UpdateLinkSet(setEntries& links, txiter other, bool fAdd)
{
    if (fAdd) {
        if (links.insert(other).second) cachedInnerUsage += LINK_MEMBER_USAGE;
    } else if (links.erase(other) != 0) {
        cachedInnerUsage -= LINK_MEMBER_USAGE;
    }
}

// Writes one side of a link only; the parent's child set is the business of UpdateChild, and both
// sides have to be changed for the graph to agree.
void CTxMemPool::UpdateParent(txiter entry, txiter parent, bool fAdd)
{
    UpdateLinkSet(LinksOf(entry).parents, parent, fAdd);
}

void CTxMemPool::UpdateChild(txiter entry, txiter child, bool fAdd)
{
    UpdateLinkSet(LinksOf(entry).children, child, fAdd);
}

// Child links change on the direct parents only, while the totals change on every ancestor given.
// Removing an entry of size 250 and modified fee 1500 applies -250, -1500 and -1 to each.
void CTxMemPool::UpdateAncestorsOf(bool fAdd, txiter entry, const setEntries& setAncestors)
{
    const setEntries parents = GetMemPoolParents(entry);
    for (const txiter& parent : parents) UpdateChild(parent, entry, fAdd);

    const int64_t nSign = fAdd ? 1 : -1;
    const int64_t nSize = nSign * static_cast<int64_t>(entry->GetTxSize());
    const CAmount nFee = nSign * entry->GetModifiedFee();
    for (const txiter& ancestor : setAncestors) {
        ModifyEntry(ancestor, [&](CTxMemPoolEntry& e) { e.AdjustDescendantTotals(nSize, nFee, nSign); });
    }
}

// Children that stay in the pool lose this parent, as when a block confirms the parent alone.
void CTxMemPool::UpdateChildrenForRemoval(txiter entry)
{
    const setEntries children = GetMemPoolChildren(entry);
    for (const txiter& child : children) UpdateParent(child, entry, false);
}

void CTxMemPool::UpdateForRemoveFromMempool(const setEntries& entriesToRemove)
{
    // Ancestors are found along the parent links, so every entry's ancestors are updated before
    // any parent link of the set is undone.
    for (const txiter& removeIt : entriesToRemove) {
        setEntries setAncestors;
        std::string dummy;
        // The search uses links rather than inputs and has no limits, so it cannot fail and the
        // error text is unused.
        CollectAncestors(*removeIt, setAncestors, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                         NO_PACKAGE_LIMIT, dummy, false);
        UpdateAncestorsOf(false, removeIt, setAncestors);
    }
    for (const txiter& removeIt : entriesToRemove) UpdateChildrenForRemoval(removeIt);
}

// Call only after UpdateForRemoveFromMempool has run for the whole set, because the relatives are
// not touched here.
void CTxMemPool::RemoveUnchecked(txiter it)
{
    // A copy, since the estimator and the indexes need the hash after the entry is gone.
    const uint256 hash = it->GetTx().GetHash();
    for (const CTxIn& txin : it->GetTx().vin) mapNextTx.erase(txin.prevout);

    totalTxSize -= it->GetTxSize();
    cachedInnerUsage -= it->GetUsageSize();
    // Takes off the link members still in this entry's own two sets. When parent and child leave
    // together, the child's parent set may still name the parent, and only its size is read here.
    cachedInnerUsage -= LINK_MEMBER_USAGE * (GetMemPoolParents(it).size() + GetMemPoolChildren(it).size());
    // The links are keyed by the pool iterator, so they go while it is still valid.
    mapLinks.erase(it);
    mapTx.erase(it);
    nTransactionsUpdated++;

    feeEstimator->RemoveTransaction(hash);
    RemoveAddressIndex(hash);
    RemoveSpentIndex(hash);
}

void CTxMemPool::RemoveStaged(setEntries& stage)
{
    UpdateForRemoveFromMempool(stage);
    for (const txiter& it : stage) RemoveUnchecked(it);
}

// Entries already in setDescendants are taken as fully explored and are not expanded again. One
// set can therefore gather several packages over repeated calls, but an entry put in by hand would
// hide its descendants.
void CTxMemPool::CalculateDescendants(txiter entryit, setEntries& setDescendants) const
{
    setEntries stage;
    if (setDescendants.count(entryit) == 0) stage.insert(entryit);
    while (!stage.empty()) {
        const txiter it = *stage.begin();
        setDescendants.insert(it);
        stage.erase(stage.begin());
        for (const txiter& childit : GetMemPoolChildren(it)) {
            if (setDescendants.count(childit) == 0) stage.insert(childit);
        }
    }
}

void CTxMemPool::RemoveRecursive(const CTransaction& origTx, std::list<CTransaction>& removed, bool fRecursive)
{
    LOCK(cs);
    setEntries txToRemove;
    const auto origit = mapTx.find(origTx.GetHash());
    if (origit != mapTx.end()) {
        txToRemove.insert(origit);
    } else if (fRecursive) {
        // Not in the pool (a block's transaction after a disconnect, say): its in-pool spenders go.
        for (uint32_t i = 0; i < origTx.vout.size(); i++) {
            const auto it = mapNextTx.find(COutPoint(origTx.GetHash(), i));
            if (it == mapNextTx.end()) continue;
            const auto nextit = mapTx.find(it->second.ptx->GetHash());
            assert(nextit != mapTx.end());
            txToRemove.insert(nextit);
        }
    }

    // Kept apart from txToRemove because CalculateDescendants skips entries already in its result:
    // starting from the filled set would find no descendants.
    setEntries setAllRemoves;
    if (fRecursive) {
        for (const txiter& it : txToRemove) CalculateDescendants(it, setAllRemoves);
    } else {
        setAllRemoves.swap(txToRemove);
    }
    // The copies are made before the entries are destroyed. origTx may itself live in one of them,
    // so nothing may read it after RemoveStaged.
    for (const txiter& it : setAllRemoves) removed.push_back(it->GetTx());
    RemoveStaged(setAllRemoves);
}

void CTxMemPool::RemoveConflicts(const CTransaction& tx, std::list<CTransaction>& removed)
{
    LOCK(cs);
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapNextTx.find(txin.prevout);
        if (it == mapNextTx.end()) continue;
        const CTransaction& txConflict = *it->second.ptx;
        // The pool's own copy of tx spends the same outputs and is no conflict.
        if (txConflict.GetHash() == tx.GetHash()) continue;
        // The spender's copy goes with its entry: keep its hash first.
        const uint256 hashConflict = txConflict.GetHash();
        RemoveRecursive(txConflict, removed);
        ClearPrioritisation(hashConflict);
    }
}

void CTxMemPool::RemoveForBlock(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                                std::list<CTransaction>& conflicts, bool fCurrentEstimate)
{
    LOCK(cs);
    // Copies, because the entries leave the pool before ProcessBlock receives them.
    std::vector<CTxMemPoolEntry> entries;
    for (const CTransaction& tx : vtx) {
        const auto it = mapTx.find(tx.GetHash());
        if (it != mapTx.end()) entries.push_back(*it);
    }
    for (const CTransaction& tx : vtx) {
        std::list<CTransaction> dummy;
        // Only the confirmed transaction goes and its in-pool children stay; the list is dropped,
        // as the caller is told of conflicts only.
        RemoveRecursive(tx, dummy, false);
        RemoveConflicts(tx, conflicts);
        ClearPrioritisation(tx.GetHash());
    }
    feeEstimator->ProcessBlock(nBlockHeight, entries, fCurrentEstimate);
    // Starts the decay clock at this block and allows GetMinFee to lower the rolling fee. If usage
    // is under a quarter of the limit, the half-life is 3 hours, so a rate of 8000 read 3 hours
    // later has fallen to 4000.
    lastRollingFeeUpdate = GetTime();
    blockSinceLastRollingFeeBump = true;
}

void CTxMemPool::Clear()
{
    LOCK(cs);
    ClearUnlocked();
}

// Recorded prioritisation deltas are kept, so a transaction that returns gets its fee delta back
// in AddUnchecked. With the rolling rate at 0, GetMinFee gives 0 until the next eviction.
void CTxMemPool::ClearUnlocked()
{
    mapLinks.clear();
    mapTx.clear();
    mapNextTx.clear();
    totalTxSize = 0;
    cachedInnerUsage = 0;
    nTransactionsUpdated++;
    lastRollingFeeUpdate = GetTime();
    blockSinceLastRollingFeeBump = false;
    rollingMinimumFeeRate = 0;
}

namespace {

// a + b into sum when it stays within what a prioritised fee may reach: MAX_MONEY either way.
bool AddWithinMoneyRange(CAmount a, CAmount b, CAmount& sum)
{
    // The overflow test comes first, so the range is judged only on a true sum. The value in sum
    // means nothing when this returns false.
    return !__builtin_add_overflow(a, b, &sum) && sum >= -MAX_MONEY && sum <= MAX_MONEY;
}

} // namespace

// Every range check runs before the first write, so a refusal changes neither the record nor any
// entry. For a hash not in the pool, only the record is made, and it waits for insertion.
bool CTxMemPool::PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                                       const CAmount& nFeeDelta)
{
    {
        LOCK(cs);
        const auto itDeltas = mapDeltas.find(hash);
        const CAmount nOldDelta = itDeltas == mapDeltas.end() ? 0 : itDeltas->second.second;
        CAmount nTotalDelta = 0;
        CAmount unused = 0;
        if (!AddWithinMoneyRange(nOldDelta, nFeeDelta, nTotalDelta)) return false;
        const auto it = mapTx.find(hash);
        setEntries setAncestors;
        if (it != mapTx.end()) {
            if (!AddWithinMoneyRange(it->GetFee(), nTotalDelta, unused) ||
                !AddWithinMoneyRange(it->GetModFeesWithDescendants(), nFeeDelta, unused)) {
                return false;
            }
            std::string dummy;
            CollectAncestors(*it, setAncestors, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                             NO_PACKAGE_LIMIT, dummy, false);
            for (const txiter& ancestor : setAncestors) {
                if (!AddWithinMoneyRange(ancestor->GetModFeesWithDescendants(), nFeeDelta, unused)) return false;
            }
        }
        std::pair<double, CAmount>& deltas = mapDeltas[hash];
        deltas.first += dPriorityDelta;
        deltas.second = nTotalDelta;
        if (it != mapTx.end()) {
            // The entry takes the new total while its ancestors take only the difference: after an
            // old delta of 300, adding 200 sets 500 here and adds 200 to each ancestor's package.
            ModifyEntry(it, [nTotalDelta](CTxMemPoolEntry& e) { e.SetFeeDelta(nTotalDelta); });
            for (const txiter& ancestor : setAncestors) {
                ModifyEntry(ancestor, [nFeeDelta](CTxMemPoolEntry& e) { e.AdjustDescendantTotals(0, nFeeDelta, 0); });
            }
        }
    }
    LogPrintf("PrioritiseTransaction: %s priority += %f, fee += %d\n", strHash, dPriorityDelta,
              FormatAmount(nFeeDelta));
    return true;
}

// Adds to the caller's values rather than setting them, so they must be initialised; without a
// record they stay as they were.
void CTxMemPool::ApplyDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const
{
    LOCK(cs);
    const auto pos = mapDeltas.find(hash);
    if (pos == mapDeltas.end()) return;
    dPriorityDelta += pos->second.first;
    nFeeDelta += pos->second.second;
}

// Forgets the record only. An entry still in the pool keeps the fee delta already applied to it.
void CTxMemPool::ClearPrioritisation(const uint256& hash)
{
    LOCK(cs);
    mapDeltas.erase(hash);
}
