// A set of hashes that holds at most its capacity: a new hash in a full set pushes the oldest out.
// No lock: the owner guards it.
#ifndef ZORVANE_GOVERNANCE_BOUNDED_HASH_SET_H
#define ZORVANE_GOVERNANCE_BOUNDED_HASH_SET_H

#include "serialize/uint256.h"

#include <cstddef>
#include <list>
#include <map>

class CBoundedHashSet
{
public:
    explicit CBoundedHashSet(size_t nCapacityIn) : nCapacity(nCapacityIn) {}

    // False when the hash was there already (it keeps its age).
    bool Insert(const uint256& hash)
    {
        if (mapIndex.count(hash) != 0) return false;
        if (nCapacity != 0 && mapIndex.size() >= nCapacity) {
            mapIndex.erase(listOrder.front());
            listOrder.pop_front();
        }
        listOrder.push_back(hash);
        mapIndex.emplace(hash, std::prev(listOrder.end()));
        return true;
    }
    // Removes the hash; whether it was there.
    bool Take(const uint256& hash)
    {
        const auto it = mapIndex.find(hash);
        if (it == mapIndex.end()) return false;
        listOrder.erase(it->second);
        mapIndex.erase(it);
        return true;
    }
    bool Contains(const uint256& hash) const { return mapIndex.count(hash) != 0; }
    size_t Size() const { return mapIndex.size(); }
    void Clear()
    {
        mapIndex.clear();
        listOrder.clear();
    }

private:
    size_t nCapacity;
    std::list<uint256> listOrder; // oldest first
    std::map<uint256, std::list<uint256>::iterator> mapIndex;
};

#endif // ZORVANE_GOVERNANCE_BOUNDED_HASH_SET_H
