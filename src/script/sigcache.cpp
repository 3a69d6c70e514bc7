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

bool CSignatureCache::Get(const uint256& entry, bool erase)
{
    {
        std::shared_lock<std::shared_mutex> lock(cs_sigcache);
        if (setValid.find(entry) == setValid.end()) return false;
        if (!erase) return true;
    }
    // Another thread may have erased it in between; the caller's answer stays "found".
    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    setValid.erase(entry);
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

size_t CSignatureCache::MemoryUsageLocked() const
{
    const size_t buckets = setValid.bucket_count();
    const size_t bucketBytes = buckets == 0 ? 0 : ((8 * buckets + 31) / 16) * 16;
    return ENTRY_BYTES * setValid.size() + bucketBytes;
}

void CSignatureCache::SetWithBudget(const uint256& entry, size_t budgetBytes)
{
    if (budgetBytes == 0) return;

    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    while (MemoryUsageLocked() > budgetBytes && !setValid.empty()) {
        if (MemoryUsageLocked() - ENTRY_BYTES * setValid.size() > budgetBytes) {
            // The bucket array alone is over the budget (it was lowered at run time): no eviction
            // can meet it, so start again from a small table.
            setValid.clear();
            setValid.rehash(0);
            break;
        }
        const size_t bucket = static_cast<size_t>(GetRand(setValid.bucket_count()));
        const auto it = setValid.begin(bucket);
        if (it != setValid.end(bucket)) {
            const uint256 victim = *it;
            setValid.erase(victim);
        }
    }
    setValid.insert(entry);
}

size_t CSignatureCache::Size() const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return setValid.size();
}

size_t CSignatureCache::DynamicMemoryUsage() const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return MemoryUsageLocked();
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
