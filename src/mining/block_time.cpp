/*
 * Computes a new header's time and moves existing headers up to it.
 */
#include "mining/block_time.h"

#include "chain/chain.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"

#include <algorithm>

int64_t NextBlockTime(const CBlockIndex* pindexPrev)
{
    // The time must exceed the median: a median of 1000 and a clock of 990 give 1001.
    return std::max(pindexPrev->GetMedianTimePast() + 1, GetNetworkAdjustedTime());
}

int64_t UpdateTime(CBlockHeader* pblock, const Consensus::Params&, const CBlockIndex* pindexPrev)
{
    const int64_t nOldTime = pblock->nTime;
    const int64_t nNewTime = NextBlockTime(pindexPrev);
    if (nOldTime < nNewTime) pblock->nTime = static_cast<uint32_t>(nNewTime);
    return nNewTime - nOldTime;
}
