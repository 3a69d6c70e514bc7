// CRollingBloomFilter: a set of recently seen items in fixed memory. It always holds the most
// recent nElements items (and up to twice as many); older ones fade out as the two halves are
// cleared in turn. Each peer keeps one for the addresses and one for the inventory it knows.
// No locks of its own: the owner guards it.
#ifndef ZORVANE_NET_ROLLING_BLOOM_FILTER_H
#define ZORVANE_NET_ROLLING_BLOOM_FILTER_H

#include "net/bloom_filter.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRollingBloomFilter
{
public:
    // Two halves, each a filter for 2 * nElements items at rate fpRate, without the size caps of
    // a loaded filter; then Reset. Requires nElements < 2^31.
    CRollingBloomFilter(unsigned int nElements, double fpRate);

    void Insert(const std::vector<unsigned char>& vKey);
    void Insert(const uint256& hash);
    bool Contains(const std::vector<unsigned char>& vKey) const;
    bool Contains(const uint256& hash) const;

    // Forgets everything and draws a new tweak for both halves.
    void Reset();

private:
    // Clears the half due for it before the insertion that starts each half-cycle.
    void BeginInsert();
    void EndInsert();
    const CBloomFilter& HalfToAsk() const;

    unsigned int nBloomCapacity;
    unsigned int nInsertions;
    CBloomFilter filterA;
    CBloomFilter filterB;
};

// A CRollingBloomFilter of the given shape whose memory is taken at its first insertion. Until
// then it holds nothing and every lookup answers false, exactly as a new filter does; the random
// tweak is drawn when the memory is taken. A peer that never learns an item costs no filter.
// No locks of its own: the owner guards it.
class CLazyRollingBloomFilter
{
public:
    CLazyRollingBloomFilter(unsigned int nElementsIn, double fpRateIn) : nElements(nElementsIn), fpRate(fpRateIn) {}

    void Insert(const std::vector<unsigned char>& vKey) { Filter().Insert(vKey); }
    void Insert(const uint256& hash) { Filter().Insert(hash); }
    bool Contains(const std::vector<unsigned char>& vKey) const { return filter && filter->Contains(vKey); }
    bool Contains(const uint256& hash) const { return filter && filter->Contains(hash); }

    // Forgets everything and draws a new tweak (at once, or when the memory is taken).
    void Reset();
    bool IsAllocated() const { return filter != nullptr; }

private:
    CRollingBloomFilter& Filter();

    const unsigned int nElements;
    const double fpRate;
    std::unique_ptr<CRollingBloomFilter> filter;
};

#endif // ZORVANE_NET_ROLLING_BLOOM_FILTER_H
