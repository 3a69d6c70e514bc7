/*
 * Runs the runtime self-checks twice over: against the real library, where they must pass, and
 * against deliberately faulty copies and lists, where they must fail. The faulty versions go in
 * through a function pointer or a template argument, so the same check code judges both.
 */
#include "util/sanity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>

namespace {

void* CopyShort(void* dest, const void* src, size_t n)
{
    // Needs n of at least 4, because a smaller n would wrap n - 4 to a huge size_t.
    return std::memcpy(dest, src, n - 4);
}

void* CopyBackwards(void* dest, const void* src, size_t n)
{
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < n; ++i) d[i] = s[n - 1 - i];
    return dest;
}

void* CopyOverlapping(void* dest, const void* src, size_t n)
{
    // The first 4 bytes again at the end, as a copy that lost one step would leave them.
    std::memcpy(dest, src, n);
    std::memcpy(static_cast<unsigned char*>(dest) + n - 4, src, 4);
    return dest;
}

// Lists whose bookkeeping is off in one place.
struct DroppingList : std::list<unsigned int> {
    // This hides the base method rather than overriding it, so the fault shows only to code that
    // uses the derived type itself, as the templated check does.
    void push_back(unsigned int v)
    {
        if (v != 50) std::list<unsigned int>::push_back(v);
    }
};
struct MiscountingList : std::list<unsigned int> {
    size_t size() const { return std::list<unsigned int>::size() + 1; }
};

} // namespace

TEST(Sanity, AConformingRuntimePassesEveryCheck)
{
    EXPECT_TRUE(CheckMemcpySanity());
    EXPECT_TRUE(CheckBaseRuntimeSanity());
    EXPECT_TRUE(CheckRangeErrorSanity());
    EXPECT_TRUE(CheckListSanity());
    EXPECT_TRUE(CheckStandardLibrarySanity());
}

TEST(Sanity, BrokenCopiesAreCaught)
{
    for (CopyFunction broken : {&CopyShort, &CopyBackwards, &CopyOverlapping}) {
        EXPECT_FALSE(CheckMemcpySanityWith(broken));
    }
    EXPECT_TRUE(CheckMemcpySanityWith(&::memmove));
}

TEST(Sanity, BrokenListsAreCaught)
{
    EXPECT_FALSE(CheckListSanity<DroppingList>());
    EXPECT_FALSE(CheckListSanity<MiscountingList>());
}
