// LimitedMap: a map with a maximum size that, when full, drops the entry with the lowest value.
// A reverse index from value to entry finds that entry at once. Not thread-safe: its users guard
// it (or keep it to one thread).
#ifndef ZORVANE_NET_LIMITED_MAP_H
#define ZORVANE_NET_LIMITED_MAP_H

#include <cassert>
#include <cstddef>
#include <map>
#include <utility>

template <typename K, typename V>
class LimitedMap
{
public:
    using map_type = std::map<K, V>;
    using const_iterator = typename map_type::const_iterator;

    // nMaxSizeIn must be at least 1.
    explicit LimitedMap(size_t nMaxSizeIn) : nMaxSize(nMaxSizeIn) { assert(nMaxSize > 0); }

    const_iterator begin() const { return map.begin(); }
    const_iterator end() const { return map.end(); }
    const_iterator find(const K& key) const { return map.find(key); }
    size_t size() const { return map.size(); }
    size_t max_size() const { return nMaxSize; }

    // Adds a new key; an existing key keeps its value. When the map then holds more than the
    // maximum, the entry with the lowest value goes first (of equal values the one indexed
    // earliest); the new entry is indexed after that, so it is never the one dropped.
    void insert(const std::pair<K, V>& entry)
    {
        const auto inserted = map.insert(entry);
        if (!inserted.second) return;
        if (map.size() > nMaxSize) {
            assert(!rmap.empty());
            map.erase(rmap.begin()->second);
            rmap.erase(rmap.begin());
        }
        rmap.insert(std::make_pair(entry.second, inserted.first));
    }

    void erase(const K& key)
    {
        const auto it = map.find(key);
        if (it == map.end()) return;
        EraseIndex(it);
        map.erase(it);
    }

    // Changes the value of an entry of this map and re-indexes it.
    void update(const_iterator itIn, const V& value)
    {
        const auto it = map.erase(itIn, itIn); // the same entry, as a mutable iterator
        EraseIndex(it);
        it->second = value;
        rmap.insert(std::make_pair(value, it));
    }

private:
    using map_iterator = typename map_type::iterator;

    // The reverse-index record of the entry, found among the records with its value.
    void EraseIndex(map_iterator it)
    {
        auto range = rmap.equal_range(it->second);
        for (auto itr = range.first; itr != range.second; ++itr) {
            if (itr->second == it) {
                rmap.erase(itr);
                return;
            }
        }
        assert(false && "LimitedMap: entry missing from the reverse index");
    }

    map_type map;
    std::multimap<V, map_iterator> rmap;
    const size_t nMaxSize;
};

#endif // ZORVANE_NET_LIMITED_MAP_H
