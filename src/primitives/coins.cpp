#include "primitives/coins.h"

#include "primitives/memusage.h"
#include "primitives/short_hashes.h"
#include "serialize/version.h"
#include "util/random.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace {
// Estimated cost of one map node (key, entry, links) in the cache's memory accounting.
constexpr size_t kCacheEntryUsage = 128;

// The larger of the two block-size limits, in bytes.
constexpr size_t kMaxBlockSerializedSize = 2000000;

// No block can hold more outputs of one transaction than fit its size with null outputs.
const size_t MAX_OUTPUTS_PER_BLOCK =
    kMaxBlockSerializedSize / ::GetSerializeSize(CTxOut(), SER_NETWORK, PROTOCOL_VERSION);
} // namespace

const Coin coinEmpty;

size_t Coin::DynamicMemoryUsage() const
{
    return InlineVectorUsage(out.scriptPubKey);
}

SaltedOutpointHasher::SaltedOutpointHasher()
    : k0(GetRand(std::numeric_limits<uint64_t>::max())), k1(GetRand(std::numeric_limits<uint64_t>::max()))
{
}

size_t SaltedOutpointHasher::operator()(const COutPoint& id) const
{
    return static_cast<size_t>(SipHashUint256Extra(k0, k1, id.hash, id.n));
}

bool CCoinsView::GetCoin(const COutPoint&, Coin&) const { return false; }

bool CCoinsView::HaveCoin(const COutPoint& outpoint) const
{
    Coin coin;
    return GetCoin(outpoint, coin);
}

bool CCoinsView::HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const
{
    for (const uint32_t n : outputs) {
        if (HaveCoin(COutPoint(txid, n))) return true;
    }
    return false;
}

uint256 CCoinsView::GetBestBlock() const { return uint256(); }

bool CCoinsView::BatchWrite(CCoinsMap&, const uint256&) { return false; }

std::unique_ptr<CCoinsViewCursor> CCoinsView::Cursor() const { return nullptr; }

CCoinsViewCache::CCoinsViewCache(CCoinsView* baseIn) : CCoinsViewBacked(baseIn) {}

CCoinsMap::iterator CCoinsViewCache::FetchCoin(const COutPoint& outpoint) const
{
    auto it = cacheCoins.find(outpoint);
    if (it != cacheCoins.end()) return it;
    Coin tmp;
    if (!base->GetCoin(outpoint, tmp)) return cacheCoins.end();
    it = cacheCoins.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(outpoint),
                                 std::forward_as_tuple(std::move(tmp)));
    if (it->second.coin.IsSpent()) {
        // The parent holds only a spent record: nothing below needs to hear of this outpoint.
        it->second.flags = CCoinsCacheEntry::FRESH;
    }
    cachedCoinsUsage += it->second.coin.DynamicMemoryUsage();
    return it;
}

bool CCoinsViewCache::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    const auto it = FetchCoin(outpoint);
    if (it == cacheCoins.end()) return false;
    coin = it->second.coin;
    return !coin.IsSpent();
}

bool CCoinsViewCache::HaveCoin(const COutPoint& outpoint) const
{
    const auto it = FetchCoin(outpoint);
    return it != cacheCoins.end() && !it->second.coin.IsSpent();
}

bool CCoinsViewCache::HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const
{
    size_t nUnknown = 0;
    for (const uint32_t n : outputs) {
        const auto it = cacheCoins.find(COutPoint(txid, n));
        if (it == cacheCoins.end()) {
            outputs[nUnknown++] = n;
        } else if (!it->second.coin.IsSpent()) {
            return true;
        }
    }
    outputs.resize(nUnknown);
    return nUnknown > 0 && base->HaveAnyCoin(txid, outputs);
}

bool CCoinsViewCache::HaveCoinInCache(const COutPoint& outpoint) const
{
    const auto it = cacheCoins.find(outpoint);
    return it != cacheCoins.end() && !it->second.coin.IsSpent();
}

const Coin& CCoinsViewCache::AccessCoin(const COutPoint& outpoint) const
{
    const auto it = FetchCoin(outpoint);
    return it == cacheCoins.end() ? coinEmpty : it->second.coin;
}

void CCoinsViewCache::AddCoin(const COutPoint& outpoint, Coin&& coin, bool possible_overwrite)
{
    assert(!coin.IsSpent());
    if (coin.out.scriptPubKey.IsUnspendable()) return;
    const auto [it, inserted] = cacheCoins.try_emplace(outpoint);
    CCoinsCacheEntry& entry = it->second;
    bool fresh = false;
    if (!possible_overwrite) {
        if (!entry.coin.IsSpent()) {
            // Thrown before the usage is touched, so the accounting stays exact.
            throw std::logic_error("Adding new coin that replaces non-pruned entry");
        }
        // A spent entry that is not DIRTY matches the parent, which therefore has no unspent
        // coin here; a DIRTY spent one still has to reach the parent.
        fresh = !(entry.flags & CCoinsCacheEntry::DIRTY);
    }
    if (!inserted) cachedCoinsUsage -= entry.coin.DynamicMemoryUsage();
    entry.coin = std::move(coin);
    entry.flags |= CCoinsCacheEntry::DIRTY | (fresh ? CCoinsCacheEntry::FRESH : 0);
    cachedCoinsUsage += entry.coin.DynamicMemoryUsage();
}

bool CCoinsViewCache::SpendCoin(const COutPoint& outpoint, Coin* moveto)
{
    const auto it = FetchCoin(outpoint);
    if (it == cacheCoins.end()) return false;
    if (SpendEntry(it->second, moveto)) cacheCoins.erase(it);
    return true;
}

// An entry is reached from the coin FetchInputs handed out: the coin is its first member.
static_assert(std::is_standard_layout_v<CCoinsCacheEntry> && offsetof(CCoinsCacheEntry, coin) == 0);

void CCoinsViewCache::SpendFetchedCoin(const COutPoint& outpoint, const Coin& fetched, Coin* moveto)
{
    // Only a coin created in this cache costs a lookup, to erase its entry.
    if (SpendEntry(*reinterpret_cast<CCoinsCacheEntry*>(const_cast<Coin*>(&fetched)), moveto)) {
        cacheCoins.erase(outpoint);
    }
}

bool CCoinsViewCache::SpendEntry(CCoinsCacheEntry& entry, Coin* moveto)
{
    cachedCoinsUsage -= entry.coin.DynamicMemoryUsage();
    if (moveto) *moveto = std::move(entry.coin);
    if (entry.flags & CCoinsCacheEntry::FRESH) return true;
    entry.flags |= CCoinsCacheEntry::DIRTY;
    entry.coin.Clear();
    return false;
}

uint256 CCoinsViewCache::GetBestBlock() const
{
    if (hashBlock.IsNull()) hashBlock = base->GetBestBlock();
    return hashBlock;
}

void CCoinsViewCache::SetBestBlock(const uint256& hashBlockIn) { hashBlock = hashBlockIn; }

bool CCoinsViewCache::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlockIn)
{
    for (auto it = mapCoins.begin(); it != mapCoins.end();) {
        const auto next = std::next(it);
        if (MergeChildEntry(it->first, it->second)) {
            // The child's node moves over whole: no allocation here, no free there.
            cacheCoins.insert(mapCoins.extract(it));
        } else {
            mapCoins.erase(it);
        }
        it = next;
    }
    hashBlock = hashBlockIn;
    return true;
}

bool CCoinsViewCache::MergeChildEntry(const COutPoint& outpoint, CCoinsCacheEntry& child)
{
    if (!(child.flags & CCoinsCacheEntry::DIRTY)) return false;
    const bool childFresh = child.flags & CCoinsCacheEntry::FRESH;
    const auto itUs = cacheCoins.find(outpoint);
    if (itUs == cacheCoins.end()) {
        // Created and spent above us without ever existing below: nothing to keep.
        if (childFresh && child.coin.IsSpent()) return false;
        child.flags = CCoinsCacheEntry::DIRTY | (childFresh ? CCoinsCacheEntry::FRESH : 0);
        cachedCoinsUsage += child.coin.DynamicMemoryUsage();
        return true;
    }
    CCoinsCacheEntry& entry = itUs->second;
    if (childFresh && !entry.coin.IsSpent()) {
        throw std::logic_error("FRESH flag misapplied to cache entry for base transaction with spendable outputs");
    }
    if ((entry.flags & CCoinsCacheEntry::FRESH) && child.coin.IsSpent()) {
        // Our parent never had it: the spend cancels the creation.
        cachedCoinsUsage -= entry.coin.DynamicMemoryUsage();
        cacheCoins.erase(itUs);
    } else {
        // The child's FRESH is not carried over: a spent record here may still have to reach
        // our parent.
        cachedCoinsUsage -= entry.coin.DynamicMemoryUsage();
        entry.coin = std::move(child.coin);
        cachedCoinsUsage += entry.coin.DynamicMemoryUsage();
        entry.flags |= CCoinsCacheEntry::DIRTY;
    }
    return false;
}

std::unique_ptr<CCoinsViewCursor> CCoinsViewCache::Cursor() const
{
    throw std::logic_error("CCoinsViewCache cursor iteration not supported.");
}

void CCoinsViewCache::RecountUsage()
{
    cachedCoinsUsage = 0;
    for (const auto& item : cacheCoins) cachedCoinsUsage += item.second.coin.DynamicMemoryUsage();
}

bool CCoinsViewCache::Flush()
{
    bool fOk = false;
    try {
        fOk = base->BatchWrite(cacheCoins, hashBlock);
    } catch (...) {
        // The parent took part of the map: keep the accounting true to what is left.
        RecountUsage();
        throw;
    }
    cacheCoins.clear();
    cachedCoinsUsage = 0;
    return fOk;
}

void CCoinsViewCache::Uncache(const COutPoint& outpoint)
{
    const auto it = cacheCoins.find(outpoint);
    if (it != cacheCoins.end() && it->second.flags == 0) {
        cachedCoinsUsage -= it->second.coin.DynamicMemoryUsage();
        cacheCoins.erase(it);
    }
}

size_t CCoinsViewCache::DynamicMemoryUsage() const
{
    return kCacheEntryUsage * cacheCoins.size() + MallocUsage(sizeof(void*) * cacheCoins.bucket_count()) +
           cachedCoinsUsage;
}

CAmount CCoinsViewCache::GetValueIn(const CTransaction& tx) const
{
    if (tx.IsCoinBase()) return 0;
    CAmount nResult = 0;
    for (const CTxIn& in : tx.vin) nResult += AccessCoin(in.prevout).out.nValue;
    return nResult;
}

bool CCoinsViewCache::HaveInputs(const CTransaction& tx) const
{
    if (tx.IsCoinBase()) return true;
    for (const CTxIn& in : tx.vin) {
        if (!HaveCoin(in.prevout)) return false;
    }
    return true;
}

bool CCoinsViewCache::FetchInputs(const CTransaction& tx, InputCoins& coins) const
{
    coins.clear();
    if (tx.IsCoinBase()) return true;
    coins.reserve(tx.vin.size());
    for (const CTxIn& in : tx.vin) {
        const auto it = FetchCoin(in.prevout);
        if (it == cacheCoins.end() || it->second.coin.IsSpent()) return false;
        coins.push_back(&it->second.coin);
    }
    return true;
}

double CCoinsViewCache::GetPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const
{
    inChainInputValue = 0;
    if (tx.IsCoinBase()) return 0.0;
    double dResult = 0.0;
    for (const CTxIn& in : tx.vin) {
        const Coin& coin = AccessCoin(in.prevout);
        if (coin.IsSpent()) continue;
        if (static_cast<int64_t>(coin.nHeight) <= nHeight) {
            inChainInputValue += coin.out.nValue;
            // value * age wraps in 64 bits; unsigned arithmetic gives the same bits without
            // signed overflow.
            const uint64_t age = static_cast<uint64_t>(static_cast<int64_t>(nHeight) - coin.nHeight);
            dResult += static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(coin.out.nValue) * age));
        }
    }
    return tx.ComputePriority(dResult);
}

void AddCoins(CCoinsViewCache& cache, const CTransaction& tx, int nHeight)
{
    const bool fCoinbase = tx.IsCoinBase();
    const uint256& txid = tx.GetHash();
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        cache.AddCoin(COutPoint(txid, static_cast<uint32_t>(i)), Coin(tx.vout[i], nHeight, fCoinbase), fCoinbase);
    }
}

const Coin& AccessByTxid(const CCoinsViewCache& cache, const uint256& txid)
{
    COutPoint iter(txid, 0);
    while (iter.n < MAX_OUTPUTS_PER_BLOCK) {
        const Coin& alternate = cache.AccessCoin(iter);
        if (!alternate.IsSpent()) return alternate;
        ++iter.n;
    }
    return coinEmpty;
}
