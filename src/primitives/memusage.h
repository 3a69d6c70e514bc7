// Estimates of heap use, for the memory accounting of caches (the coins cache compares its
// estimate with the configured cache size to decide when to flush). Pure functions.
#ifndef ZORVANE_PRIMITIVES_MEMUSAGE_H
#define ZORVANE_PRIMITIVES_MEMUSAGE_H

#include <cstddef>
#include <vector>

// What an allocation of n bytes costs the allocator: nothing for 0, else n plus its bookkeeping,
// rounded to the allocator's 16-byte granularity ((n + 31) rounded down to a multiple of 16).
inline constexpr size_t MallocUsage(size_t n)
{
    return n == 0 ? 0 : ((n + 31) >> 4) << 4;
}

// The heap block of a std::vector: its capacity in bytes.
template <typename T, typename A>
size_t VectorUsage(const std::vector<T, A>& v)
{
    return MallocUsage(v.capacity() * sizeof(T));
}

// The heap block of a vector that keeps small contents inline (CScript): nothing while inline.
template <typename V>
size_t InlineVectorUsage(const V& v)
{
    return v.is_inline() ? 0 : MallocUsage(static_cast<size_t>(v.capacity()) * sizeof(typename V::value_type));
}

#endif // ZORVANE_PRIMITIVES_MEMUSAGE_H
