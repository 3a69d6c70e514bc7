#include "net/limited_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Map = LimitedMap<std::string, int>;

bool Has(const Map& map, const std::string& key) { return map.find(key) != map.end(); }

TEST(LimitedMapTest, AFullMapDropsTheLowestValueButNeverTheNewEntry)
{
    Map map(3);
    map.insert({"b", 20});
    map.insert({"a", 10});
    map.insert({"c", 30});
    map.insert({"a", 99}); // an existing key keeps its value
    EXPECT_EQ(map.find("a")->second, 10);
    EXPECT_EQ(map.size(), 3u);

    map.insert({"d", 40});
    EXPECT_FALSE(Has(map, "a"));
    EXPECT_EQ(map.size(), 3u);

    // The newcomer has the lowest value of all, and the lowest of the others goes instead.
    map.insert({"e", 1});
    EXPECT_TRUE(Has(map, "e"));
    EXPECT_FALSE(Has(map, "b"));
    EXPECT_TRUE(Has(map, "c"));
    EXPECT_TRUE(Has(map, "d"));
}

TEST(LimitedMapTest, OfEqualValuesTheFirstIndexedGoesFirst)
{
    Map map(2);
    map.insert({"z", 5});
    map.insert({"y", 5});
    map.insert({"x", 7});
    EXPECT_FALSE(Has(map, "z"));
    EXPECT_TRUE(Has(map, "y"));
}

TEST(LimitedMapTest, UpdateAndEraseKeepTheReverseIndex)
{
    Map map(2);
    map.insert({"a", 1});
    map.insert({"b", 2});
    map.update(map.find("a"), 50); // "b" is now the lowest
    EXPECT_EQ(map.find("a")->second, 50);
    map.insert({"c", 3});
    EXPECT_FALSE(Has(map, "b"));
    EXPECT_TRUE(Has(map, "a"));

    map.erase("a");
    map.erase("absent");
    EXPECT_EQ(map.size(), 1u);
    map.insert({"d", 0});
    map.insert({"e", 100}); // full again: "d" (0) goes, "c" stays
    EXPECT_FALSE(Has(map, "d"));
    EXPECT_TRUE(Has(map, "c"));
    EXPECT_TRUE(Has(map, "e"));
}

} // namespace
