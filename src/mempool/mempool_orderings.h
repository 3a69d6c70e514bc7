// The four orderings of the pool's entries and the container that keeps them all sorted.
// Fee rates are compared by cross-multiplying in double precision, never by dividing.
#ifndef ZORVANE_MEMPOOL_MEMPOOL_ORDERINGS_H
#define ZORVANE_MEMPOOL_MEMPOOL_ORDERINGS_H

#include "mempool/txmempool_entry.h"
#include "serialize/uint256.h"

#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

// The key of the hash ordering.
struct MempoolEntryTxid {
    using result_type = uint256;
    const uint256& operator()(const CTxMemPoolEntry& entry) const { return entry.GetTx().GetHash(); }
};

// Lowest descendant score first: the first entry is the first to be evicted. An entry is scored
// by its package's rate when that beats its own rate, else by its own. Among equal scores the
// later entry time goes first, and among equal times the latest placed.
class CompareTxMemPoolEntryByDescendantScore
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const;
    // The (fee, size) pair an entry is scored by.
    static void GetScore(const CTxMemPoolEntry& entry, double& fee, double& size);
};

// Oldest entry time first; entries of equal time in the order they entered.
class CompareTxMemPoolEntryByEntryTime
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const { return a.GetTime() < b.GetTime(); }
};

// Highest modified fee rate first; among equal rates the higher transaction hash.
class CompareTxMemPoolEntryByScore
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const;
};

struct descendant_score {};
struct entry_time {};
struct mining_score {};

using indexed_transaction_set = boost::multi_index_container<
    CTxMemPoolEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<MempoolEntryTxid>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<descendant_score>,
                                               boost::multi_index::identity<CTxMemPoolEntry>,
                                               CompareTxMemPoolEntryByDescendantScore>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<entry_time>,
                                               boost::multi_index::identity<CTxMemPoolEntry>,
                                               CompareTxMemPoolEntryByEntryTime>,
        boost::multi_index::ordered_unique<boost::multi_index::tag<mining_score>,
                                           boost::multi_index::identity<CTxMemPoolEntry>,
                                           CompareTxMemPoolEntryByScore>>>;

#endif // ZORVANE_MEMPOOL_MEMPOOL_ORDERINGS_H
