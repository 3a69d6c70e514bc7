/*
 * Checks that superblocks fall on the start block and on each full cycle after it; 1490 is a
 * multiple of 10 but lies before the start.
 */
#include "chain/superblock_height.h"
#include "chainparams/consensus_params.h"

#include <gtest/gtest.h>

TEST(SuperblockHeight, EveryCycleFromTheStartBlockOn)
{
    Consensus::Params params;
    params.nSuperblockStartBlock = 1500;
    params.nSuperblockCycle = 10;
    const struct {
        int nHeight;
        bool fSuperblock;
    } kCases[] = {{1490, false}, {1499, false}, {1500, true}, {1505, false}, {1510, true}, {100000, true}};
    for (const auto& c : kCases) EXPECT_EQ(IsSuperblockHeight(c.nHeight, params), c.fSuperblock) << c.nHeight;
    // A cycle of zero must be caught before the modulo, which would divide by zero.
    params.nSuperblockCycle = 0;
    EXPECT_FALSE(IsSuperblockHeight(1500, params));
}
