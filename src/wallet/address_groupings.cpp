#include "wallet/address_groupings.h"

#include <map>
#include <memory>

std::set<AddressGroup> MergeAddressGroups(const std::set<AddressGroup>& groups)
{
    // Each destination points at the merged group it is in; a group absorbed into a new one is
    // dropped from the owners and all its destinations move over.
    std::set<std::shared_ptr<AddressGroup>> merged;
    std::map<CTxDestination, std::shared_ptr<AddressGroup>> groupOf;
    for (const AddressGroup& group : groups) {
        auto pNew = std::make_shared<AddressGroup>(group);
        for (const CTxDestination& dest : group) {
            const auto it = groupOf.find(dest);
            if (it == groupOf.end() || it->second == pNew) continue;
            const std::shared_ptr<AddressGroup> pOld = it->second;
            pNew->insert(pOld->begin(), pOld->end());
            merged.erase(pOld);
            for (const CTxDestination& moved : *pOld) groupOf[moved] = pNew;
        }
        merged.insert(pNew);
        for (const CTxDestination& dest : *pNew) groupOf[dest] = pNew;
    }

    std::set<AddressGroup> result;
    for (const auto& pGroup : merged) result.insert(*pGroup);
    return result;
}
