/*
 * Widens a block file's height and time ranges as blocks are added, and formats the statistics as
 * text.
 */
#include "chain/block_file_info.h"

#include "util/format.h"
#include "util/time.h"

void CBlockFileInfo::AddBlock(uint32_t nHeightIn, uint64_t nTimeIn)
{
    // The count is tested before it is raised: the initial 0 would otherwise stay the lowest
    // height, as no unsigned value is below it.
    if (nBlocks == 0 || nHeightFirst > nHeightIn) nHeightFirst = nHeightIn;
    if (nBlocks == 0 || nTimeFirst > nTimeIn) nTimeFirst = nTimeIn;
    nBlocks++;
    if (nHeightIn > nHeightLast) nHeightLast = nHeightIn;
    if (nTimeIn > nTimeLast) nTimeLast = nTimeIn;
}

std::string CBlockFileInfo::ToString() const
{
    return FormatToString("CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", nBlocks, nSize,
                          nHeightFirst, nHeightLast, FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nTimeFirst)),
                          FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nTimeLast)));
}
