// Estimates of heap use, for the memory accounting of caches (the coins cache compares its
// estimate with the configured cache size to decide when to flush). Pure functions.
#ifndef ZORVANE_PRIMITIVES_MEMUSAGE_H
#define ZORVANE_PRIMITIVES_MEMUSAGE_H

#include <cstddef>

// What an allocation of n bytes costs the allocator: nothing for 0, else n plus its bookkeeping,
// rounded to the allocator's 16-byte granularity ((n + 31) rounded down to a multiple of 16).
inline constexpr size_t MallocUsage(size_t n)
{
    return n == 0 ? 0 : ((n + 31) >> 4) << 4;
}

#endif // ZORVANE_PRIMITIVES_MEMUSAGE_H
