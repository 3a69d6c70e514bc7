// Self-tests of the runtime and standard libraries that start-up runs once. Each returns only
// its result and writes nothing; start-up turns false into its own error.
#ifndef ZORVANE_UTIL_SANITY_H
#define ZORVANE_UTIL_SANITY_H

#include <cstddef>
#include <list>

// CheckMemcpySanity.
bool CheckBaseRuntimeSanity();
// Copies the 4100 bytes of the numbers 0 ... 1024 (32-bit) with memcpy and compares.
bool CheckMemcpySanity();
// As above with another copy function of memcpy's shape (tests pass broken ones).
typedef void* (*CopyFunction)(void* dest, const void* src, size_t n);
bool CheckMemcpySanityWith(CopyFunction copy);

// The char facet's widen/narrow round trip, then CheckListSanity, then CheckRangeErrorSanity;
// the first failure ends the run.
bool CheckStandardLibrarySanity();
// True when reading position 1 of an empty string through at() throws std::out_of_range;
// any other exception gives false and none escapes.
bool CheckRangeErrorSanity();

// Appends 1 ... 100 to an empty list, expects size 100, then pops from the back expecting each
// last element to equal the size. List is a std::list of an unsigned type or a stand-in.
template <typename List = std::list<unsigned int>>
bool CheckListSanity()
{
    List list;
    for (unsigned int i = 1; i <= 100; ++i) list.push_back(i);
    if (list.size() != 100) return false;
    while (!list.empty()) {
        if (list.back() != list.size()) return false;
        list.pop_back();
    }
    return true;
}

#endif // ZORVANE_UTIL_SANITY_H
