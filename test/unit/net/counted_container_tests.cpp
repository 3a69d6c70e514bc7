/*
 * Checks that totals shared by several counted containers stay right under thousands of random
 * inserts, erases, clears, destructions and rebuilds. Four sets share one total and four multimaps
 * another. After a change, a helper recounts the live containers from scratch and compares the
 * result with the running totals, so drift shows at the step that caused it.
 */
#include "net/counted_container.h"

#include "util/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using CountedSet = CountedContainer<std::set<int>>;
using CountedMultimap = CountedContainer<std::multimap<int64_t, int>>;

// The plain answer: the sizes summed, and the containers that hold any.
template <typename Containers>
void ExpectTotalsOf(const SharedCount& total, const Containers& containers)
{
    size_t nEntries = 0;
    size_t nHolders = 0;
    for (const auto& c : containers) {
        if (c == nullptr) continue;
        nEntries += c->size();
        // Sizes 3, 0 and 2 beside a null slot give 5 entries and 2 holders.
        nHolders += c->empty() ? 0 : 1;
    }
    EXPECT_EQ(total.nEntries, nEntries);
    EXPECT_EQ(total.nHolders, nHolders);
}

TEST(CountedContainer, RandomChangesKeepTheSharedTotalsThoseOfTheContainers)
{
    // Declared before the containers that update them, so the totals are destroyed last.
    SharedCount setTotal;
    SharedCount mapTotal;
    std::vector<std::unique_ptr<CountedSet>> sets;
    std::vector<std::unique_ptr<CountedMultimap>> maps;
    for (int i = 0; i < 4; ++i) {
        sets.push_back(std::make_unique<CountedSet>(setTotal));
        maps.push_back(std::make_unique<CountedMultimap>(mapTotal));
    }
    for (int step = 0; step < 5000; ++step) {
        const size_t n = GetRand(sets.size());
        const int key = static_cast<int>(GetRand(20));
        // The set and map of a slot are reset together, so one null check covers both.
        if (sets[n] == nullptr) {
            sets[n] = std::make_unique<CountedSet>(setTotal);
            maps[n] = std::make_unique<CountedMultimap>(mapTotal);
            continue;
        }
        CountedSet& set = *sets[n];
        CountedMultimap& map = *maps[n];
        switch (GetRand(8)) {
        case 0: set.insert(key); break; // a key already there changes nothing
        case 1: set.erase(key); break;
        case 2:
            if (!set.empty()) set.erase(set.begin());
            break;
        case 3: map.insert(std::make_pair(int64_t(key), step)); break;
        case 4: map.emplace(int64_t(key), step); break;
        case 5: {
            const auto range = map.equal_range(key);
            // Erases one entry by iterator; erasing by key would remove all its duplicates.
            if (range.first != range.second) map.erase(range.first);
            break;
        }
        case 6:
            // Clearing happens in about 1 step of 32, which lets entries build up in between.
            if (GetRand(4) == 0) {
                set.clear();
                map.clear();
            }
            break;
        case 7:
            // Destroyed with its entries: they leave the totals.
            if (GetRand(8) == 0) {
                sets[n].reset();
                maps[n].reset();
            }
            break;
        }
        ExpectTotalsOf(setTotal, sets);
        ExpectTotalsOf(mapTotal, maps);
        // The helper's EXPECT checks don't stop the loop, so this ends it at the first bad step.
        if (testing::Test::HasFailure()) FAIL() << "after step " << step;
    }
    // Destroys containers that may still hold entries, which must bring both totals back to zero.
    sets.clear();
    maps.clear();
    EXPECT_EQ(setTotal.nEntries, 0u);
    EXPECT_EQ(setTotal.nHolders, 0u);
    EXPECT_EQ(mapTotal.nEntries, 0u);
    EXPECT_EQ(mapTotal.nHolders, 0u);
}

} // namespace
