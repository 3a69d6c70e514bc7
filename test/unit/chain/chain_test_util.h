// Small helpers the chain tests share: the networks' consensus parameters, compact targets as
// numbers, and the version of a merged-mined SHA256D header of this chain.
#ifndef ZORVANE_TEST_UNIT_CHAIN_CHAIN_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_CHAIN_TEST_UTIL_H

#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/arith_uint256.h"

#include <cstdint>

namespace chaintest {

inline const Consensus::Params& Main() { return Params("main").GetConsensus(); }
inline const Consensus::Params& Regtest() { return Params("regtest").GetConsensus(); }

// Chain id 8260 in the upper half, SHA256D, merged-mining flag.
inline constexpr int32_t MERGED_VERSION = 8260 * 65536 | BLOCK_VERSION_SHA256D | BLOCK_VERSION_AUXPOW;

// The target compact bits stand for (sign and overflow ignored).
inline arith_uint256 Target(uint32_t nBits)
{
    arith_uint256 t;
    t.SetCompact(nBits);
    return t;
}

}  // namespace chaintest

#endif  // ZORVANE_TEST_UNIT_CHAIN_CHAIN_TEST_UTIL_H
