// Sums and differences of 64-bit times (seconds) where one side comes from a peer or a file and
// may be anywhere in the int64 range. They never overflow: a result that int64 can hold is exact,
// one beyond it is clamped to INT64_MAX or INT64_MIN. So comparing the result with any bound
// strictly inside the range (an age limit, a timeout) gives what unbounded integers would give.
#ifndef ZORVANE_UTIL_SATURATING_H
#define ZORVANE_UTIL_SATURATING_H

#include <cstdint>
#include <limits>

// a - b, clamped to the int64 range.
constexpr int64_t SaturatingSub(int64_t a, int64_t b)
{
    int64_t nResult = 0;
    if (__builtin_sub_overflow(a, b, &nResult)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return nResult;
}

// a + b, clamped to the int64 range.
constexpr int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t nResult = 0;
    if (__builtin_add_overflow(a, b, &nResult)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return nResult;
}

#endif // ZORVANE_UTIL_SATURATING_H
