/*
 * Puts each item into both halves but clears them half a cycle apart, so that one half refills
 * while the other still covers the recent past and answers the lookups. The insertion counter
 * alone decides which half is cleared and which is asked. The lazy variant forwards to such a
 * filter, built at the first insertion.
 */
#include "net/rolling_bloom_filter.h"

#include "util/random.h"

CRollingBloomFilter::CRollingBloomFilter(unsigned int nElements, double fpRate)
    : nBloomCapacity(nElements * 2),
      nInsertions(0),
      filterA(nElements * 2, fpRate, 0, BLOOM_UPDATE_NONE, false),
      filterB(nElements * 2, fpRate, 0, BLOOM_UPDATE_NONE, false)
{
    Reset();
}

void CRollingBloomFilter::BeginInsert()
{
    // With nElements 100 a cycle is 200 insertions: filterA is emptied before the 1st and filterB
    // before the 101st. Clearing after the insertion would lose the new item.
    if (nInsertions == 0) {
        filterA.Clear();
    } else if (nInsertions == nBloomCapacity / 2) {
        filterB.Clear();
    }
}

void CRollingBloomFilter::EndInsert()
{
    if (++nInsertions >= nBloomCapacity) nInsertions = 0;
}

// The half asked was cleared at least nElements insertions ago, so it holds every recent item.
const CBloomFilter& CRollingBloomFilter::HalfToAsk() const
{
    // With nElements 100, counts 0 to 99 ask filterB, which by then holds the last 100 to 199
    // items, once a first cycle has passed.
    return nInsertions < nBloomCapacity / 2 ? filterB : filterA;
}

void CRollingBloomFilter::Insert(const std::vector<unsigned char>& vKey)
{
    BeginInsert();
    filterA.Insert(vKey);
    filterB.Insert(vKey);
    EndInsert();
}

void CRollingBloomFilter::Insert(const uint256& hash)
{
    BeginInsert();
    filterA.Insert(hash);
    filterB.Insert(hash);
    EndInsert();
}

bool CRollingBloomFilter::Contains(const std::vector<unsigned char>& vKey) const
{
    return HalfToAsk().Contains(vKey);
}

bool CRollingBloomFilter::Contains(const uint256& hash) const { return HalfToAsk().Contains(hash); }

void CRollingBloomFilter::Reset()
{
    const uint32_t nNewTweak = static_cast<uint32_t>(GetRand(4294967295u));
    filterA.Reset(nNewTweak);
    filterB.Reset(nNewTweak);
    nInsertions = 0;
}

void CLazyRollingBloomFilter::Reset()
{
    if (filter) filter->Reset();
}

CRollingBloomFilter& CLazyRollingBloomFilter::Filter()
{
    if (!filter) filter = std::make_unique<CRollingBloomFilter>(nElements, fpRate);
    return *filter;
}
