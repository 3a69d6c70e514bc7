/*
 * Pins down when InlineVector keeps its elements inside the object and when it moves them to a
 * heap block, how large that block becomes, and which sizes it refuses. The fixed tests put a
 * vector into a chosen state, often by crossing the 28-byte limit, and then look at mode, capacity
 * and contents. The last test applies the same random operations to an InlineVector and a
 * std::vector and compares the two after each step, which catches errors that need a certain
 * history of mode changes.
 */
#include "serialize/inline_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a preprocessor without __has_feature could not parse it in the same
// condition as defined().
#define ZORVANE_TEST_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZORVANE_TEST_ASAN 1
#endif
#ifndef ZORVANE_TEST_ASAN
#define ZORVANE_TEST_ASAN 0
#endif

namespace {

using ScriptBytes = InlineVector<28, unsigned char>;

static_assert(sizeof(ScriptBytes) == 32, "size word plus the 28-byte inline area, packed");

// Counts up from first in unsigned char, so long runs wrap from 255 to 0.
std::vector<unsigned char> Iota(size_t n, unsigned char first = 1)
{
    std::vector<unsigned char> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<unsigned char> Elements(const ScriptBytes& v)
{
    return std::vector<unsigned char>(v.begin(), v.end());
}

TEST(InlineVectorTest, SwitchesToTheHeapBeyondTheInlineArea)
{
    ScriptBytes v;
    EXPECT_TRUE(v.is_inline());
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 28u);
    for (unsigned char b : Iota(28)) v.push_back(b);
    EXPECT_TRUE(v.is_inline());
    EXPECT_EQ(v.size(), 28u);

    v.push_back(29); // new size 29 -> capacity 29 + 29 / 2
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.size(), 29u);
    EXPECT_EQ(v.capacity(), 43u);
    EXPECT_EQ(Elements(v), Iota(29));

    // Shrinking keeps the block; the vector stays in heap mode even when empty.
    v.resize(0);
    EXPECT_FALSE(v.is_inline());
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 43u);
}

TEST(InlineVectorTest, ResizeAndConstructionSizeExactly)
{
    const std::vector<unsigned char> ten = Iota(10);
    ScriptBytes v(ten.begin(), ten.end());
    ScriptBytes r = v;
    // resize allocates exactly what is asked for, unlike push_back, which adds half the new size.
    // The added elements are zero and the old ones are kept.
    r.resize(29);
    EXPECT_EQ(r.capacity(), 29u);
    EXPECT_EQ(r[28], 0);
    EXPECT_EQ(r[9], 10);
    r.resize(40);
    EXPECT_EQ(r.capacity(), 40u);
    EXPECT_EQ(r[39], 0);

    const std::vector<unsigned char> forty = Iota(40), twenty_eight = Iota(28);
    const ScriptBytes from40(forty.begin(), forty.end());
    EXPECT_EQ(from40.capacity(), 40u);
    EXPECT_EQ(Elements(from40), forty);
    const ScriptBytes from28(twenty_eight.begin(), twenty_eight.end());
    EXPECT_TRUE(from28.is_inline());

    const ScriptBytes copy = from40;
    EXPECT_EQ(copy.capacity(), 40u);
    EXPECT_EQ(copy, from40);
}

TEST(InlineVectorTest, AssignmentReturnsToInlineStorage)
{
    const std::vector<unsigned char> hundred = Iota(100), ten = Iota(10, 200);
    ScriptBytes big(hundred.begin(), hundred.end());
    const ScriptBytes small(ten.begin(), ten.end());
    // Assignment from a short vector gives up the heap block, whereas resize(0) keeps it.
    big = small;
    EXPECT_TRUE(big.is_inline());
    EXPECT_EQ(Elements(big), ten);

    ScriptBytes heap(hundred.begin(), hundred.end());
    ScriptBytes& self = heap;
    // Self-assignment has to leave both the elements and the block as they are.
    heap = self;
    EXPECT_EQ(Elements(heap), hundred);
    EXPECT_EQ(heap.capacity(), 100u);

    ScriptBytes moved(std::move(heap));
    EXPECT_EQ(Elements(moved), hundred);
    // The moved-from vector is read on purpose: it must be empty and back in inline mode, without
    // a claim on the block that moved now uses.
    EXPECT_TRUE(heap.empty());
    EXPECT_TRUE(heap.is_inline());
}

TEST(InlineVectorTest, InsertGrowsToOneAndAHalfTimesTheNewSize)
{
    const std::vector<unsigned char> thirty = Iota(30);
    ScriptBytes v(thirty.begin(), thirty.end());
    // The constructor sized the block exactly, so adding three elements forces a reallocation in
    // the middle of the insertion.
    ASSERT_EQ(v.capacity(), 30u);
    const unsigned char three[3] = {0xa0, 0xa1, 0xa2};
    v.insert(v.begin() + 5, three, three + 3);
    EXPECT_EQ(v.capacity(), 49u); // 33 + 16
    std::vector<unsigned char> expected = thirty;
    expected.insert(expected.begin() + 5, three, three + 3);
    EXPECT_EQ(Elements(v), expected);

    // A range taken from the vector itself survives the move of its storage.
    ScriptBytes w(thirty.begin(), thirty.end());
    w.insert(w.end(), w.begin(), w.end());
    std::vector<unsigned char> doubled = thirty;
    doubled.insert(doubled.end(), thirty.begin(), thirty.end());
    EXPECT_EQ(Elements(w), doubled);
}

TEST(InlineVectorTest, UnobtainableBlockThrowsBadAlloc)
{
#if ZORVANE_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer stops the process on an impossible allocation";
#endif
    struct Page {
        unsigned char bytes[65536];
    };
    InlineVector<1, Page> v;
    // 2^32 - 256 pages of 64 KiB: more than any address space, so the allocation must fail.
    EXPECT_THROW(v.reserve(0xFFFFFF00u), std::bad_alloc);
    // A failed reserve must leave the vector as it was.
    EXPECT_TRUE(v.is_inline());
    EXPECT_TRUE(v.empty());

    ScriptBytes s;
    // 0xFFFFFFE2 is the largest size whose word still fits, as adding 29 gives 0xFFFFFFFF. The
    // resize has to succeed, so this test needs almost 4 GiB; one more element is then refused.
    s.resize(0xFFFFFFFFu - 29);
    EXPECT_THROW(s.push_back(1), std::length_error);
}

// Sizes whose heap-mode size word (size + 29) would wrap into the inline range are refused before
// anything is allocated, so the vector never mistakes its block pointer for inline bytes.
TEST(InlineVectorTest, SizesTheSizeWordCannotHoldAreRefused)
{
    const std::vector<unsigned char> thirty = Iota(30);
    ScriptBytes v(thirty.begin(), thirty.end());
    // With 0xFFFFFFFF the word would wrap to 28, a full inline vector, and with 0xFFFFFFE3 to 0,
    // an empty one.
    for (const uint32_t n : {0xFFFFFFFFu, 0xFFFFFFE3u}) { // 0xFFFFFFE3 + 29 is 2^32
        EXPECT_THROW(v.resize(n), std::length_error) << n;
        EXPECT_THROW(ScriptBytes(n, 0x55), std::length_error) << n;
    }
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(Elements(v), thirty);
}

// Random operations on an InlineVector and a std::vector must keep them equal.
TEST(InlineVectorTest, MatchesStdVectorOnRandomOperations)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        ScriptBytes v;
        std::vector<unsigned char> model;
        for (int op = 0; op < 200; ++op) {
            const unsigned char value = static_cast<unsigned char>(rng());
            // Runs from 0 to the size inclusive, so insertions at the end are covered too.
            const size_t pos = model.empty() ? 0 : rng() % (model.size() + 1);
            switch (rng() % 10) {
            case 0:
            case 1:
                v.push_back(value);
                model.push_back(value);
                break;
            case 2:
                v.insert(v.begin() + pos, value);
                model.insert(model.begin() + pos, value);
                break;
            case 3: {
                // Up to 39 elements at once can cross the inline limit in a single insertion.
                const std::vector<unsigned char> range = Iota(rng() % 40, value);
                v.insert(v.begin() + pos, range.begin(), range.end());
                model.insert(model.begin() + pos, range.begin(), range.end());
                break;
            }
            case 4: {
                // last lies between pos and the size, so empty ranges are erased too.
                const size_t last = pos + (model.size() > pos ? rng() % (model.size() - pos + 1) : 0);
                v.erase(v.begin() + pos, v.begin() + last);
                model.erase(model.begin() + pos, model.begin() + last);
                break;
            }
            case 5: {
                const size_t n = rng() % 80;
                v.resize(n);
                model.resize(n);
                break;
            }
            case 6: {
                const ScriptBytes copy(v);
                v = copy;
                break;
            }
            case 7: {
                const std::vector<unsigned char> other = Iota(rng() % 60, value);
                v = ScriptBytes(other.begin(), other.end());
                model = other;
                break;
            }
            case 8:
                if (!model.empty()) {
                    v.pop_back();
                    model.pop_back();
                }
                break;
            case 9:
                // Clears in only one of eight draws, so that vectors live long enough to grow.
                if (rng() % 8 == 0) {
                    v.clear();
                    model.clear();
                }
                break;
            }
            ASSERT_EQ(v.size(), model.size());
            ASSERT_LE(v.size(), v.capacity());
            // Heap blocks hold at least 29 elements, so a capacity of 28 is exactly the sign of
            // inline mode.
            ASSERT_EQ(v.is_inline(), v.capacity() == 28u);
            ASSERT_EQ(Elements(v), model);
        }
    }
}

} // namespace
