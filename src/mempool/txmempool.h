// The pool of unconfirmed transactions: one entry per transaction in four orderings (by hash,
// descendant score, entry time and mining score), the in-pool parent and child links of every
// entry, the spender of every outpoint that a pool transaction spends, operator prioritisation,
// the running totals the size limit works on, the rolling minimum fee, the optional address and
// spent indexes, and the fee estimator the pool owns.
//
// Lock: cs, recursive. Every member and every entry field is read and written under it. Lock
// order: cs_main before cs. Entry iterators, link sets and spender references stay valid only
// while cs is held. Operations documented "takes cs" lock it themselves; those documented
// "requires cs" expect the caller to hold it.
//
// Broken internal invariants are assertions that stop the program with their text.
#ifndef ZORVANE_MEMPOOL_TXMEMPOOL_H
#define ZORVANE_MEMPOOL_TXMEMPOOL_H

#include "mempool/address_index_records.h"
#include "mempool/fee_estimator_interface.h"
#include "mempool/mempool_orderings.h"
#include "mempool/mempool_walk_mark.h"
#include "mempool/txmempool_entry.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "util/sync.h"

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CAutoFile;
class CCoinsViewCache;

// The spender of an outpoint: a transaction inside its pool entry and the spending input.
struct CInPoint {
    const CTransaction* ptx = nullptr;
    uint32_t n = 0;
};

class CTxMemPool
{
public:
    using txiter = indexed_transaction_set::nth_index<0>::type::const_iterator;

    struct CompareIteratorByHash {
        bool operator()(const txiter& a, const txiter& b) const { return a->GetTx().GetHash() < b->GetTx().GetHash(); }
    };
    // Entries ordered by their transaction hash; walks take the lowest hash first.
    using setEntries = std::set<txiter, CompareIteratorByHash>;

    struct TxMemPoolLinks {
        setEntries parents;
        setEntries children;
    };

    // Estimated heap costs per record of the containers, in the memory estimate.
    static constexpr size_t ENTRY_USAGE = 336;
    static constexpr size_t NEXT_TX_USAGE = 112;
    static constexpr size_t DELTA_USAGE = 96;
    static constexpr size_t LINKS_USAGE = 160;
    static constexpr size_t LINK_MEMBER_USAGE = 64;

    // Builds an empty pool whose fee floor for free transactions is minReasonableRelayFee and
    // whose estimator is MakeFeeEstimator's (or the given one). Reads no option, writes no log.
    explicit CTxMemPool(const CFeeRate& minReasonableRelayFee);
    CTxMemPool(const CFeeRate& minReasonableRelayFee, std::unique_ptr<CFeeEstimatorInterface> estimator);
    ~CTxMemPool();
    CTxMemPool(const CTxMemPool&) = delete;
    CTxMemPool& operator=(const CTxMemPool&) = delete;

    // The pool lock. The three containers below are read by other layers under it, and changed
    // only through the operations of this class.
    mutable CCriticalSection cs;
    indexed_transaction_set mapTx;
    // Each outpoint a pool transaction spends, with its spender.
    std::map<COutPoint, CInPoint> mapNextTx;
    // Operator prioritisation by hash: (priority delta, fee delta), whether or not in the pool.
    std::map<uint256, std::pair<double, CAmount>> mapDeltas;

    // ---- Queries (each takes cs) ----

    unsigned long Size() const;
    uint64_t GetTotalTxSize() const;
    bool HasTransaction(const uint256& hash) const;
    // Copies the transaction; false (tx untouched) when it is not in the pool.
    bool LookupTransaction(const uint256& hash, CTransaction& tx) const;
    // Every transaction hash, ascending; vtxid is emptied first.
    void QueryHashes(std::vector<uint256>& vtxid) const;
    // The hashes of the entries placed since mark, in entry-time order: every one that entered
    // since, and those of the last second it saw that changed since. For a default mark, or one
    // from before the clock was set back, every hash, ascending. vtxid is emptied first; mark
    // moves to now. The walk costs the entries since the mark's second, not the pool.
    void QueryHashesSince(MempoolWalkMark& mark, std::vector<uint256>& vtxid) const;
    // 336 per entry + 112 per spent outpoint + 96 per prioritisation record + 160 per links
    // record + the entries' heap usage and 64 per link. The address and spent indexes are not
    // counted.
    size_t MemoryUsage() const;
    unsigned int GetTransactionsUpdated() const;
    // Adds n to the change counter (wrapping).
    void BumpTransactionsUpdated(unsigned int n);
    const CFeeRate& GetMinReasonableRelayFee() const { return minReasonableRelayFee; }
    // How often the consistency check runs: when a fast random draw is below it (0 = never).
    void SetCheckFrequency(uint32_t nFrequency);
    uint32_t GetCheckFrequency() const;

    // The estimator's answers, under cs.
    CFeeRate EstimateFee(int nBlocks) const;
    double EstimatePriority(int nBlocks) const;
    CFeeRate EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks = nullptr) const;
    double EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks = nullptr) const;
    // The estimator's statistics to and from "fee_estimates.dat" (doc/fee_estimates_format.md);
    // take cs around the estimator's part. False on any failure, logged as non-fatal: a read
    // that fails part-way keeps what it had already replaced (see CFeeEstimator::Read).
    bool WriteFeeEstimates(CAutoFile& fileout) const;
    bool ReadFeeEstimates(CAutoFile& filein);

    // The link sets of an entry. Requires cs. The entry must be in the pool ("entry !=
    // mapTx.end()") with a links record ("it != mapLinks.end()"), else the program stops.
    const setEntries& GetMemPoolParents(txiter entry) const;
    const setEntries& GetMemPoolChildren(txiter entry) const;

    // ---- Insertion, removal and package limits (each takes cs) ----

    // Inserts entry; the caller guarantees that the hash is not in the pool and that
    // setAncestors holds all its in-pool ancestors. A recorded fee delta is applied. The new
    // entry gets no child links. Always true.
    bool AddUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, setEntries& setAncestors,
                      bool fCurrentEstimate = true);
    // Removes tx (when in the pool) with all its in-pool descendants when fRecursive; without
    // it tx alone, its children losing the link. Not in the pool: with fRecursive its in-pool
    // spenders and their descendants go. Copies of the removed transactions go to removed.
    void RemoveRecursive(const CTransaction& tx, std::list<CTransaction>& removed, bool fRecursive = true);
    // Removes every other pool spender of tx's inputs with its descendants and clears their
    // prioritisation; tx itself stays.
    void RemoveConflicts(const CTransaction& tx, std::list<CTransaction>& removed);
    // A block at nBlockHeight holding vtx was connected: its transactions leave the pool (their
    // children stay), conflicts go to conflicts, their prioritisation is cleared, the estimator
    // learns the block and the rolling minimum fee starts to decay.
    void RemoveForBlock(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                        std::list<CTransaction>& conflicts, bool fCurrentEstimate = true);
    // Empties the pool; prioritisation, the address and spent indexes and the check frequency
    // stay.
    void Clear();
    // Same; requires cs.
    void ClearUnlocked();

    // Adds the deltas to the hash's prioritisation record (made when absent) and re-sorts the
    // entry and its ancestors when it is in the pool; logs the change after releasing cs. False,
    // with nothing changed, when the fee delta would carry the record's total, the entry's
    // modified fee or the modified package fees of the entry or of an ancestor beyond MAX_MONEY
    // either way.
    bool PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                               const CAmount& nFeeDelta);
    // Adds the hash's recorded deltas to dPriorityDelta and nFeeDelta; unchanged without a record.
    void ApplyDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const;
    void ClearPrioritisation(const uint256& hash);

    // ---- Package walks and staged removal (each requires cs) ----

    // Collects entry's in-pool ancestors into setAncestors while checking the package limits.
    // With fSearchForParents the parents are found through entry's inputs (entry need not be in
    // the pool); without it through its parent links. On a passed limit: false with the reason
    // in errString (untouched on success) and setAncestors holding what was collected so far.
    bool CollectAncestors(const CTxMemPoolEntry& entry, setEntries& setAncestors, uint64_t limitAncestorCount,
                          uint64_t limitAncestorSize, uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                          std::string& errString, bool fSearchForParents = true) const;
    // Adds entryit and all its in-pool descendants to setDescendants; members already there are
    // not walked again.
    void CalculateDescendants(txiter entryit, setEntries& setDescendants) const;
    // Removes the set, updating the descendant totals of the ancestors and the parent links of
    // the children that stay.
    void RemoveStaged(setEntries& stage);
    // Removes one entry, whose links the caller has already undone.
    void RemoveUnchecked(txiter entry);
    // Adds (fAdd) or erases the parent or child link, with its 64 bytes of usage.
    void UpdateParent(txiter entry, txiter parent, bool fAdd);
    void UpdateChild(txiter entry, txiter child, bool fAdd);
    // Links or unlinks entry to its parents' child sets and adds or takes its size, modified fee
    // and count to or from every ancestor's totals.
    void UpdateAncestorsOf(bool fAdd, txiter entry, const setEntries& setAncestors);
    void UpdateChildrenForRemoval(txiter entry);
    void UpdateForRemoveFromMempool(const setEntries& entriesToRemove);

    // Applies f to the entry inside the container, re-sorting it in every ordering.
    template <typename F>
    void ModifyEntry(txiter it, F&& f)
    {
        const uint64_t nPlacement = ++nPlacementCounter;
        mapTx.modify(it, [&](CTxMemPoolEntry& entry) {
            f(entry);
            entry.SetPlacement(nPlacement);
        });
    }

    // ---- Size limit, expiry and the rolling minimum fee (each takes cs) ----

    // Removes the entries that entered before nTime (strictly) with all their descendants;
    // returns the number removed.
    int Expire(int64_t nTime);
    // Evicts the packages of lowest descendant score until MemoryUsage fits sizelimit (or the
    // pool is empty), raising the rolling minimum fee. With pvNoSpendsRemaining, the inputs of
    // the evicted transactions whose transaction is not left in the pool are appended to it.
    void TrimToSize(size_t sizelimit, std::vector<COutPoint>* pvNoSpendsRemaining = nullptr);
    // The fee rate a transaction must pay to enter a pool of this size limit: 0 until an
    // eviction, then the rolling fee (at least the floor), decaying once blocks arrive. Decays
    // the rolling state although it is a query.
    CFeeRate GetMinFee(size_t sizelimit) const;
    // Raises the rolling fee to rate when higher. Requires cs.
    void TrackPackageRemoved(const CFeeRate& rate);

    // ---- Coin queries and the optional indexes (each takes cs) ----

    // A pool transaction spends outpoint.
    bool IsSpent(const COutPoint& outpoint) const;
    // No input of tx spends a pool transaction; locks per input, so consistent only when the
    // caller holds cs.
    bool HasNoPoolInputs(const CTransaction& tx) const;
    // Record the entry's inputs (their coins read from view) and outputs paying key or script
    // hashes; records already there are kept.
    void AddAddressIndex(const CTxMemPoolEntry& entry, const CCoinsViewCache& view);
    bool RemoveAddressIndex(const uint256& txhash);
    // Appends every record of each (hash, type) address, grouped by address in the given order
    // and within one in key order. Always true.
    bool GetAddressIndex(const std::vector<std::pair<uint160, int>>& addresses,
                         std::vector<std::pair<MempoolAddressKey, MempoolAddressDelta>>& results) const;
    // Record which input of the entry spends each outpoint (block height -1, the coin's value and
    // address read from view); records already there are kept.
    void AddSpentIndex(const CTxMemPoolEntry& entry, const CCoinsViewCache& view);
    bool RemoveSpentIndex(const uint256& txhash);
    // The pool's record of the spent outpoint key; false (value untouched) when there is none.
    bool GetSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value) const;

    // ---- Reorganisation repair and the consistency check ----

    // After a block was disconnected and its transactions offered back to the pool: links each
    // of vHashesToUpdate (the block's transactions now in the pool, in block order) to the pool
    // transactions that already spent it, and adds those descendants to its totals. An entry
    // whose descendants do not count within DESCENDANT_UPDATE_VISIT_LIMIT visits, or that has a
    // dirty descendant, is flagged dirty. A spender missing from the pool stops the program
    // ("childIter != mapTx.end()"). Takes cs.
    void UpdateTransactionsFromBlock(const std::vector<uint256>& vHashesToUpdate);
    // Removes, with their descendants, the transactions that at the tip of the active chain are
    // no longer final for a block at nMemPoolHeight, fail their sequence locks (flags as for
    // CheckFinalTx), or spend a coin of view that is spent or a coinbase output younger than
    // COINBASE_MATURITY blocks. Lock points found stale are recomputed and stored. While checks
    // are enabled, a spent chain input stops the program ("!coin.IsSpent()"). Requires cs_main;
    // takes cs.
    void RemoveForReorg(CCoinsViewCache& view, unsigned int nMemPoolHeight, int flags);
    // The full consistency check against the chain-state view (on the fraction of calls the check
    // frequency asks for): every link, spend record, package total and usage total, and every
    // transaction's inputs re-applied in a private cache over view, whose best block must be in
    // the block index. A broken invariant stops the program with its text. Requires cs_main;
    // takes cs after its log line.
    void CheckConsistency(CCoinsViewCache& view) const;

    // The most descendants outside the block that one re-added transaction may count before it
    // is flagged dirty.
    static constexpr int DESCENDANT_UPDATE_VISIT_LIMIT = 100;

    // Only for tests and the consistency check: the totals behind MemoryUsage.
    uint64_t GetCachedInnerUsage() const;
    size_t GetLinksCount() const;

private:
    // Entries already updated in one UpdateTransactionsFromBlock call, with their descendants
    // outside the re-added transactions.
    using DescendantCache = std::map<txiter, setEntries, CompareIteratorByHash>;
    // Adds u's in-pool descendants, except the setExclude ones, to its totals and records them
    // in cache; false (nothing changed) when a descendant is dirty or more than nVisitLimit new
    // ones had to be visited. Requires cs.
    bool UpdateForDescendants(txiter u, int nVisitLimit, DescendantCache& cache, const std::set<uint256>& setExclude);

    // The links record of an entry ("it != mapLinks.end()").
    TxMemPoolLinks& LinksOf(txiter entry);
    // Adds or erases other in one link set, with its usage.
    void UpdateLinkSet(setEntries& links, txiter other, bool fAdd);

    uint32_t nCheckFrequency = 0;
    unsigned int nTransactionsUpdated = 0;
    std::unique_ptr<CFeeEstimatorInterface> feeEstimator;
    uint64_t totalTxSize = 0;
    uint64_t cachedInnerUsage = 0;
    const CFeeRate minReasonableRelayFee;
    mutable int64_t lastRollingFeeUpdate = 0;
    mutable bool blockSinceLastRollingFeeBump = false;
    mutable double rollingMinimumFeeRate = 0;
    uint64_t nPlacementCounter = 0;
    // The entry time of the last entry added, and how often one was added with an earlier time
    // than the one before it (a clock set back).
    int64_t nLatestEntryTime = std::numeric_limits<int64_t>::min();
    uint64_t nEntryClockEpoch = 0;

    std::map<txiter, TxMemPoolLinks, CompareIteratorByHash> mapLinks;

    std::map<MempoolAddressKey, MempoolAddressDelta, MempoolAddressKeyLess> mapAddress;
    std::map<uint256, std::vector<MempoolAddressKey>> mapAddressInserted;
    std::map<CSpentIndexKey, CSpentIndexValue, SpentIndexKeyLess> mapSpent;
    std::map<uint256, std::vector<CSpentIndexKey>> mapSpentInserted;
};

// The check frequency of a "-checkmempool" ratio (check one call in nRatio): 0 for a ratio of 0
// or less (never), else 4294967295 / nRatio truncated, the ratio capped at 1000000.
uint32_t CheckFrequencyFromRatio(int64_t nRatio);

// The node's pool, built at static initialisation with the floor of 1000 pilts per 1000 bytes.
extern CTxMemPool mempool;

#endif // ZORVANE_MEMPOOL_TXMEMPOOL_H
