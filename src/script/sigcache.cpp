#include "script/sigcache.h"

#include "crypto/sha256.h"
#include "util/arguments.h"
#include "util/random.h"

#include <limits>
#include <mutex>

namespace {

constexpr size_t ENTRY_BYTES = 64;
constexpr size_t MEBIBYTE = 1048576;

} // namespace

CSignatureCache::CSignatureCache()
{
    GetRandBytes(nonce.begin(), static_cast<int>(nonce.size()));
}

uint256 CSignatureCache::ComputeEntry(const uint256& hash, const std::vector<unsigned char>& sig,
                                      const CPubKey& pubkey) const
{
    uint256 entry;
    CSHA256()
        .Write(nonce.begin(), nonce.size())
        .Write(hash.begin(), hash.size())
        .Write(pubkey.begin(), pubkey.size())
        .Write(sig.data(), sig.size())
        .Finalize(entry.begin());
    return entry;
}

CSignatureCache::Shard& CSignatureCache::ShardOf(const uint256& entry)
{
    static_assert(SHARD_BITS > 0 && SHARD_BITS < 64, "the shard index is a slice of a 64-bit word");
    // Multiplicative mixing takes the shard from all 64 bits of the word the buckets use, so that
    // even entries differing only in their low bits spread over every shard.
    const uint64_t mixed = entry.GetUint64(0) * 0x9e3779b97f4a7c15ULL;
    return shards[static_cast<size_t>(mixed >> (64 - SHARD_BITS))];
}

bool CSignatureCache::Get(const uint256& entry, bool erase)
{
    Shard& shard = ShardOf(entry);
    {
        std::shared_lock<std::shared_mutex> lock(shard.cs_shard);
        if (shard.setValid.find(entry) == shard.setValid.end()) return false;
        if (!erase) return true;
    }
    // Another thread may have erased it in between; the caller's answer stays "found".
    std::unique_lock<std::shared_mutex> lock(shard.cs_shard);
    shard.setValid.erase(entry);
    return true;
}

size_t CSignatureCache::BudgetBytes(int64_t mebibytes)
{
    if (mebibytes <= 0) return 0;
    constexpr uint64_t maxMebibytes = std::numeric_limits<size_t>::max() / MEBIBYTE;
    if (static_cast<uint64_t>(mebibytes) > maxMebibytes) return static_cast<size_t>(maxMebibytes) * MEBIBYTE;
    return static_cast<size_t>(mebibytes) * MEBIBYTE;
}

void CSignatureCache::Set(const uint256& entry)
{
    SetWithBudget(entry, BudgetBytes(GetArgInt64("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE)));
}

size_t CSignatureCache::MemoryUsageLocked(const Shard& shard)
{
    const size_t buckets = shard.setValid.bucket_count();
    const size_t bucketBytes = buckets == 0 ? 0 : ((8 * buckets + 31) / 16) * 16;
    return ENTRY_BYTES * shard.setValid.size() + bucketBytes;
}

void CSignatureCache::EvictLocked(Shard& shard, size_t shareBytes)
{
    EntrySet& set = shard.setValid;
    while (MemoryUsageLocked(shard) > shareBytes && !set.empty()) {
        if (MemoryUsageLocked(shard) - ENTRY_BYTES * set.size() > shareBytes) {
            // The bucket array alone is over the share (the budget was lowered at run time): no
            // eviction can meet it, so start again from a small table.
            set.clear();
            set.rehash(0);
            return;
        }
        const size_t bucket = static_cast<size_t>(GetRand(set.bucket_count()));
        const auto it = set.begin(bucket);
        if (it != set.end(bucket)) {
            const uint256 victim = *it;
            set.erase(victim);
        }
    }
}

void CSignatureCache::SetWithBudget(const uint256& entry, size_t budgetBytes)
{
    if (budgetBytes == 0) return;
    // Rounded up, so that the smallest positive budget still stores the newest entry.
    const size_t shareBytes = budgetBytes / SHARDS + (budgetBytes % SHARDS != 0);

    // A lowered budget binds every shard at once, not only the shards that happen to receive the
    // next insertions. Budgets change rarely, so the common path is one shared atomic load.
    if (budgetBytes != lastBudget.load(std::memory_order_relaxed) &&
        budgetBytes < lastBudget.exchange(budgetBytes, std::memory_order_relaxed)) {
        for (Shard& other : shards) {
            std::unique_lock<std::shared_mutex> lock(other.cs_shard);
            EvictLocked(other, shareBytes);
        }
    }

    Shard& shard = ShardOf(entry);
    std::unique_lock<std::shared_mutex> lock(shard.cs_shard);
    EvictLocked(shard, shareBytes);
    shard.setValid.insert(entry);
}

size_t CSignatureCache::Size() const
{
    size_t total = 0;
    for (const Shard& shard : shards) {
        std::shared_lock<std::shared_mutex> lock(shard.cs_shard);
        total += shard.setValid.size();
    }
    return total;
}

size_t CSignatureCache::DynamicMemoryUsage() const
{
    size_t total = 0;
    for (const Shard& shard : shards) {
        std::shared_lock<std::shared_mutex> lock(shard.cs_shard);
        total += MemoryUsageLocked(shard);
    }
    return total;
}

CSignatureCache& GetSignatureCache()
{
    static CSignatureCache cache;
    return cache;
}

bool CachingTransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& vchSig,
                                                         const CPubKey& pubkey, const uint256& sighash) const
{
    CSignatureCache& cache = GetSignatureCache();
    return cache.CheckCached(cache.ComputeEntry(sighash, vchSig, pubkey), store,
                             [&] { return TransactionSignatureChecker::VerifySignature(vchSig, pubkey, sighash); });
}
