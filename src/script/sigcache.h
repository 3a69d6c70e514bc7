// The signature cache: remembers elliptic-curve verifications that succeeded, so that a
// transaction checked on mempool entry is not verified again when its block connects.
//
// An entry is the SHA-256 of a per-process random nonce, the signed digest, the public key and
// the signature (without its hash-type byte). Entries live in memory only, within the budget
// "-maxsigcachesize" (MiB, default 40, read anew at each insertion); eviction is random.
// One cache serves the whole process. So that the script-check threads do not all meet on one
// lock, the set is split into SHARDS independently locked shards chosen by the entry's hash;
// each holds an equal share of the budget and evicts only its own entries. Within a shard,
// lookups share a reader/writer lock, insertions and erasures hold it exclusively, and
// verification itself runs outside any lock.
#ifndef ZORVANE_SCRIPT_SIGCACHE_H
#define ZORVANE_SCRIPT_SIGCACHE_H

#include "key/pubkey.h"
#include "script/interpreter.h"
#include "serialize/uint256.h"

#include <boost/unordered_set.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <vector>

static const int64_t DEFAULT_MAX_SIG_CACHE_SIZE = 40;

class CSignatureCache
{
public:
    // Number of independently locked parts of the set.
    static constexpr unsigned SHARD_BITS = 5;
    static constexpr size_t SHARDS = size_t{1} << SHARD_BITS;

    // Draws the nonce from the strong random generator.
    CSignatureCache();
    CSignatureCache(const CSignatureCache&) = delete;
    CSignatureCache& operator=(const CSignatureCache&) = delete;

    // The entry of one check. sig excludes the hash-type byte.
    uint256 ComputeEntry(const uint256& hash, const std::vector<unsigned char>& sig, const CPubKey& pubkey) const;

    // Whether entry is cached; with erase, a present entry is also removed.
    bool Get(const uint256& entry, bool erase);
    // Inserts entry within the budget of "-maxsigcachesize".
    void Set(const uint256& entry);
    // Inserts entry, first evicting random entries of its shard while the shard's accounted
    // memory exceeds its share of budgetBytes (budgetBytes / SHARDS, rounded up); when the
    // budget is lower than at the previous insertion every shard is brought within its share
    // first. A budget of 0 stores nothing. Eviction stops when a shard is empty; when a shard's
    // bucket array alone exceeds its share the shard is emptied and shrunk at once.
    void SetWithBudget(const uint256& entry, size_t budgetBytes);

    // The verification result for entry: a hit answers true without calling verify (and, unless
    // store, removes the entry); a miss calls verify() and, when it succeeds and store is set,
    // records the entry. A failed verification is never recorded.
    template <typename Verify>
    bool CheckCached(const uint256& entry, bool store, Verify&& verify)
    {
        if (Get(entry, !store)) return true;
        if (!verify()) return false;
        if (store) Set(entry);
        return true;
    }

    // Totals over the shards, each read under its own lock: exact when no other thread is
    // inserting or erasing, a close estimate otherwise.
    size_t Size() const;
    // Per shard, 64 bytes per entry plus its bucket array, ((8 * buckets + 31) / 16) * 16 bytes.
    size_t DynamicMemoryUsage() const;

    // "-maxsigcachesize" (MiB) as bytes: negatives count as 0, values whose byte count leaves
    // the range of size_t as the largest representable whole MiB.
    static size_t BudgetBytes(int64_t mebibytes);

private:
    // Entries are uniformly random already: their first 8 bytes are a good hash.
    struct EntryHasher {
        size_t operator()(const uint256& entry) const { return static_cast<size_t>(entry.GetUint64(0)); }
    };
    using EntrySet = boost::unordered_set<uint256, EntryHasher>;

    // One cache line or more each, so that threads locking neighbouring shards do not contend
    // for the same line.
    struct alignas(64) Shard {
        mutable std::shared_mutex cs_shard;
        EntrySet setValid; // guarded by cs_shard
    };

    Shard& ShardOf(const uint256& entry);
    // Requires shard.cs_shard held (shared or exclusive).
    static size_t MemoryUsageLocked(const Shard& shard);
    // Evicts random entries of shard until its accounted memory is within shareBytes or it is
    // empty. Requires shard.cs_shard held exclusively.
    static void EvictLocked(Shard& shard, size_t shareBytes);

    uint256 nonce;
    std::array<Shard, SHARDS> shards;
    // The budget of the latest insertion, to notice when it is lowered.
    std::atomic<size_t> lastBudget{0};
};

// The process-wide cache, created (with its nonce) on first use; thread-safe.
CSignatureCache& GetSignatureCache();

// The checker the script checks hand to VerifyScript: verifications go through the process-wide
// cache, and store says whether a success is recorded. txToIn must outlive the checker.
class CachingTransactionSignatureChecker : public TransactionSignatureChecker
{
    bool store;

public:
    CachingTransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn, bool storeIn,
                                       const SigHashCache* sighashCacheIn = nullptr)
        : TransactionSignatureChecker(txToIn, nInIn, sighashCacheIn), store(storeIn)
    {
    }

    bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& vchPubKey,
                         const uint256& sighash) const override;
};

#endif // ZORVANE_SCRIPT_SIGCACHE_H
