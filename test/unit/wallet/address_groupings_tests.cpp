// Merging address groups into connected components.
#include "wallet/address_groupings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Small integers stand in for destinations, so a case can spell its groups as lists of numbers;
// input and expected output are built the same way, and the merged result is compared whole.
CTxDestination Dest(int n)
{
    uint160 id;
    *id.begin() = static_cast<unsigned char>(n);
    // Only one byte carries the number, so values 256 apart, such as 1 and 257, would give the
    // same destination.
    return CKeyID(id);
}

AddressGroup Group(const std::vector<int>& ns)
{
    AddressGroup group;
    for (int n : ns) group.insert(Dest(n));
    return group;
}

std::set<AddressGroup> Groups(const std::vector<std::vector<int>>& gs)
{
    // The set drops equal groups and orders the rest itself, so the order written in a case has no
    // effect.
    std::set<AddressGroup> groups;
    for (const auto& g : gs) groups.insert(Group(g));
    return groups;
}

TEST(AddressGroupingsTest, MergesConnectedGroups)
{
    struct Case {
        std::string name;
        std::vector<std::vector<int>> in, out;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"disjoint stay apart", {{1}, {2, 3}}, {{1}, {2, 3}}},
        {"a shared destination joins", {{1, 2}, {2, 3}}, {{1, 2, 3}}},
        {"chains of links join", {{1, 2}, {3, 4}, {2, 5, 3}, {6}}, {{1, 2, 3, 4, 5}, {6}}},
        {"a group linking two earlier merged ones", {{1, 2}, {3, 4}, {5, 6}, {2, 4, 6}}, {{1, 2, 3, 4, 5, 6}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergeAddressGroups(Groups(c.in)), Groups(c.out)) << c.name;
    }
}

} // namespace
