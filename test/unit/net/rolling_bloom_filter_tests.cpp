#include "net/rolling_bloom_filter.h"

#include "util/random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A distinct 4-byte key per number.
Bytes KeyOf(uint32_t i)
{
    return Bytes{static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i >> 16),
                 0x5a};
}

// The strong source replaced by a fixed byte sequence, so the tweaks (and with them any false
// positive) are the same on every run.
int FixedBytes(unsigned char* buf, int num)
{
    static unsigned char next = 1;
    for (int i = 0; i < num; ++i) buf[i] = next++;
    return 1;
}

class RollingBloomFilterTest : public testing::Test
{
protected:
    void SetUp() override { SetStrongRandomFunctionForTesting(&FixedBytes); }
    void TearDown() override { SetStrongRandomFunctionForTesting(nullptr); }
};

TEST_F(RollingBloomFilterTest, TwoItemFilterForgetsByHalves)
{
    CRollingBloomFilter filter(2, 0.000001);
    const Bytes a = KeyOf(1), b = KeyOf(2), c = KeyOf(3), d = KeyOf(4), e = KeyOf(5);
    EXPECT_FALSE(filter.Contains(a));
    filter.Insert(a);
    EXPECT_TRUE(filter.Contains(a));
    filter.Insert(b);
    filter.Insert(c);
    filter.Insert(d);
    EXPECT_FALSE(filter.Contains(a));
    EXPECT_FALSE(filter.Contains(b));
    EXPECT_TRUE(filter.Contains(c));
    EXPECT_TRUE(filter.Contains(d));
    filter.Insert(e);
    EXPECT_TRUE(filter.Contains(c));
    EXPECT_TRUE(filter.Contains(d));
    EXPECT_TRUE(filter.Contains(e));
}

TEST_F(RollingBloomFilterTest, RecentItemsStayOldOnesFade)
{
    const unsigned int n = 100;
    CRollingBloomFilter filter(n, 0.001);
    unsigned int oldFound = 0, oldAsked = 0;
    for (uint32_t i = 0; i < 20 * n; ++i) {
        filter.Insert(KeyOf(i));
        // Every one of the last n insertions is always there.
        for (uint32_t back = 0; back < n && back <= i; back += 7) {
            ASSERT_TRUE(filter.Contains(KeyOf(i - back))) << i << " " << back;
        }
        // Anything inserted 2n or more insertions ago has been cleared from the half asked.
        if (i >= 2 * n) {
            ++oldAsked;
            oldFound += filter.Contains(KeyOf(i - 2 * n));
        }
    }
    // Only false positives remain, at about the rate asked for.
    EXPECT_LT(oldFound, oldAsked / 100);
}

TEST_F(RollingBloomFilterTest, HashesAreTheirBytesAndResetForgets)
{
    CRollingBloomFilter filter(50, 0.000001);
    uint256 hash;
    hash.begin()[0] = 0x42;
    filter.Insert(hash);
    EXPECT_TRUE(filter.Contains(Bytes(hash.begin(), hash.end())));
    filter.Insert(KeyOf(9));
    EXPECT_TRUE(filter.Contains(KeyOf(9)));
    filter.Reset();
    EXPECT_FALSE(filter.Contains(hash));
    EXPECT_FALSE(filter.Contains(KeyOf(9)));
}

TEST_F(RollingBloomFilterTest, ALazyFilterTakesItsMemoryAtTheFirstInsertion)
{
    CLazyRollingBloomFilter filter(2, 0.000001);
    uint256 hash;
    hash.begin()[0] = 0x42;
    // Nothing held: every lookup answers false, as a new filter's does, and takes no memory.
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_FALSE(filter.Contains(KeyOf(i)));
    EXPECT_FALSE(filter.Contains(hash));
    filter.Reset();
    EXPECT_FALSE(filter.IsAllocated());

    // From the first insertion on it is the rolling filter of its shape.
    filter.Insert(hash);
    EXPECT_TRUE(filter.IsAllocated());
    EXPECT_TRUE(filter.Contains(hash));
    for (uint32_t i = 1; i <= 3; ++i) filter.Insert(KeyOf(i));
    EXPECT_FALSE(filter.Contains(hash));
    EXPECT_FALSE(filter.Contains(KeyOf(1)));
    EXPECT_TRUE(filter.Contains(KeyOf(2)));
    EXPECT_TRUE(filter.Contains(KeyOf(3)));
    filter.Reset();
    EXPECT_FALSE(filter.Contains(KeyOf(3)));
    EXPECT_TRUE(filter.IsAllocated());
}

} // namespace
