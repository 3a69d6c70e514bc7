// Size-limited caches of the governance layer: items newest first in a list, an ordered index
// over them, and a capacity (0: never evicts). When full, the oldest item goes first. The index
// is never stored or copied; copies and reads rebuild it over their own list. No lock: the owner
// guards them.
//
// Stored form: the capacity (uint32), the current size (uint32), then the items as a compact-size
// count and each key and value, front to back. A stored size that differs from the item count is
// replaced by the count, so eviction never meets an empty list. A stored capacity is taken when it
// is smaller than the one the cache was made with, or when that one is 0.
#ifndef ZORVANE_GOVERNANCE_LIMITED_CACHE_H
#define ZORVANE_GOVERNANCE_LIMITED_CACHE_H

#include "serialize/serialize.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace limited_cache_detail {

template <typename Stream, typename Item>
void WriteItems(Stream& s, uint32_t nCapacity, uint32_t nCurrentSize, const std::list<Item>& listItems)
{
    ::Serialize(s, nCapacity);
    ::Serialize(s, nCurrentSize);
    WriteCompactSize(s, listItems.size());
    for (const Item& item : listItems) {
        ::Serialize(s, item.first);
        ::Serialize(s, item.second);
    }
}

template <typename Stream, typename Item>
void ReadItems(Stream& s, uint32_t& nCapacity, uint32_t& nCurrentSize, std::list<Item>& listItems)
{
    uint32_t nCapacityRead = 0;
    uint32_t nSizeRead = 0;
    ::Unserialize(s, nCapacityRead);
    ::Unserialize(s, nSizeRead);
    const uint64_t nCount = ReadCompactSize(s);
    std::list<Item> listRead;
    for (uint64_t i = 0; i < nCount; i++) {
        Item item;
        ::Unserialize(s, item.first);
        ::Unserialize(s, item.second);
        listRead.push_back(std::move(item));
    }
    // The capacity the cache was made with stays the upper limit: a stored 0 (none) or a larger
    // number would let the cache grow beyond it.
    if (nCapacity == 0 || (nCapacityRead != 0 && nCapacityRead < nCapacity)) nCapacity = nCapacityRead;
    nCurrentSize = static_cast<uint32_t>(listRead.size());
    listItems.swap(listRead);
}

} // namespace limited_cache_detail

// One value per key.
template <typename K, typename V>
class CLimitedCacheMap
{
public:
    using Item = std::pair<K, V>;
    using ItemList = std::list<Item>;

    explicit CLimitedCacheMap(uint32_t nCapacityIn = 0) : nCapacity(nCapacityIn) {}
    CLimitedCacheMap(const CLimitedCacheMap& other)
        : nCapacity(other.nCapacity), nCurrentSize(other.nCurrentSize), listItems(other.listItems)
    {
        RebuildIndex();
    }
    CLimitedCacheMap& operator=(const CLimitedCacheMap& other)
    {
        if (this == &other) return *this;
        nCapacity = other.nCapacity;
        nCurrentSize = other.nCurrentSize;
        listItems = other.listItems;
        RebuildIndex();
        return *this;
    }

    // A known key has its value replaced in place (no move, no eviction).
    void Insert(const K& key, const V& value)
    {
        const auto it = mapIndex.find(key);
        if (it != mapIndex.end()) {
            it->second->second = value;
            return;
        }
        if (nCapacity != 0 && nCurrentSize >= nCapacity && !listItems.empty()) EvictOldest();
        listItems.emplace_front(key, value);
        mapIndex[key] = listItems.begin();
        ++nCurrentSize;
    }
    bool Contains(const K& key) const { return mapIndex.count(key) != 0; }
    bool Get(const K& key, V& valueRet) const
    {
        const auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return false;
        valueRet = it->second->second;
        return true;
    }
    void Erase(const K& key)
    {
        const auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        listItems.erase(it->second);
        mapIndex.erase(it);
        --nCurrentSize;
    }
    void EvictOldest()
    {
        if (listItems.empty()) return;
        const auto itLast = std::prev(listItems.end());
        const auto itIndex = mapIndex.find(itLast->first);
        if (itIndex != mapIndex.end() && itIndex->second == itLast) mapIndex.erase(itIndex);
        listItems.erase(itLast);
        --nCurrentSize;
    }
    // Newest first; a scan that erases takes the next item first.
    const ItemList& Items() const { return listItems; }
    uint32_t Size() const { return nCurrentSize; }
    uint32_t GetMaxSize() const { return nCapacity; }
    void Clear()
    {
        mapIndex.clear();
        listItems.clear();
        nCurrentSize = 0;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        limited_cache_detail::WriteItems(s, nCapacity, nCurrentSize, listItems);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        limited_cache_detail::ReadItems(s, nCapacity, nCurrentSize, listItems);
        RebuildIndex();
    }

private:
    uint32_t nCapacity;
    uint32_t nCurrentSize = 0;
    ItemList listItems;
    std::map<K, typename ItemList::iterator> mapIndex;

    // A later item with the key of an earlier one takes its entry.
    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = listItems.begin(); it != listItems.end(); ++it) mapIndex[it->first] = it;
    }
};

// Several values per key, none two equivalent under ValueLess.
template <typename K, typename V, typename ValueLess = std::less<V>>
class CLimitedCacheMultiMap
{
public:
    using Item = std::pair<K, V>;
    using ItemList = std::list<Item>;

    explicit CLimitedCacheMultiMap(uint32_t nCapacityIn = 0) : nCapacity(nCapacityIn) {}
    CLimitedCacheMultiMap(const CLimitedCacheMultiMap& other)
        : nCapacity(other.nCapacity), nCurrentSize(other.nCurrentSize), listItems(other.listItems)
    {
        RebuildIndex();
    }
    CLimitedCacheMultiMap& operator=(const CLimitedCacheMultiMap& other)
    {
        if (this == &other) return *this;
        nCapacity = other.nCapacity;
        nCurrentSize = other.nCurrentSize;
        listItems = other.listItems;
        RebuildIndex();
        return *this;
    }

    // A full cache evicts first; then false (nothing stored) when the key holds an equivalent value.
    bool Insert(const K& key, const V& value)
    {
        if (nCapacity != 0 && nCurrentSize >= nCapacity && !listItems.empty()) EvictOldest();
        ValueIndex& values = mapIndex[key];
        if (values.count(value) != 0) return false;
        listItems.emplace_front(key, value);
        values[value] = listItems.begin();
        ++nCurrentSize;
        return true;
    }
    // Appends the key's values in value order.
    void GetValues(const K& key, std::vector<V>& valuesRet) const
    {
        const auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        for (const auto& entry : it->second) valuesRet.push_back(entry.second->second);
    }
    bool HasKey(const K& key) const { return mapIndex.count(key) != 0; }
    void Erase(const K& key, const V& value)
    {
        const auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        const auto itValue = it->second.find(value);
        if (itValue == it->second.end()) return;
        listItems.erase(itValue->second);
        it->second.erase(itValue);
        --nCurrentSize;
        if (it->second.empty()) mapIndex.erase(it);
    }
    void EvictOldest()
    {
        if (listItems.empty()) return;
        const auto itLast = std::prev(listItems.end());
        const auto it = mapIndex.find(itLast->first);
        if (it != mapIndex.end()) {
            const auto itValue = it->second.find(itLast->second);
            if (itValue != it->second.end() && itValue->second == itLast) it->second.erase(itValue);
            if (it->second.empty()) mapIndex.erase(it);
        }
        listItems.erase(itLast);
        --nCurrentSize;
    }
    const ItemList& Items() const { return listItems; }
    uint32_t Size() const { return nCurrentSize; }
    uint32_t GetMaxSize() const { return nCapacity; }
    void Clear()
    {
        mapIndex.clear();
        listItems.clear();
        nCurrentSize = 0;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        limited_cache_detail::WriteItems(s, nCapacity, nCurrentSize, listItems);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        limited_cache_detail::ReadItems(s, nCapacity, nCurrentSize, listItems);
        RebuildIndex();
    }

private:
    using ValueIndex = std::map<V, typename ItemList::iterator, ValueLess>;

    uint32_t nCapacity;
    uint32_t nCurrentSize = 0;
    ItemList listItems;
    std::map<K, ValueIndex> mapIndex;

    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = listItems.begin(); it != listItems.end(); ++it) mapIndex[it->first][it->second] = it;
    }
};

#endif // ZORVANE_GOVERNANCE_LIMITED_CACHE_H
