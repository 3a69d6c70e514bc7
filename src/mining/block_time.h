// The time of a header being mined.
#ifndef ZORVANE_MINING_BLOCK_TIME_H
#define ZORVANE_MINING_BLOCK_TIME_H

#include <cstdint>

class CBlockHeader;
class CBlockIndex;

namespace Consensus {
struct Params;
}

// The time a header built now on pindexPrev carries: the later of its median time past + 1 and
// the network-adjusted time.
int64_t NextBlockTime(const CBlockIndex* pindexPrev);

// Moves the header's time forward to the later of pindexPrev's median time past + 1 and the
// network-adjusted time (never backward) and returns that time minus the old one: negative when
// the clock went back behind the header. nBits is not touched; the consensus parameters are not
// read. Takes no lock: block index entries live as long as the process.
int64_t UpdateTime(CBlockHeader* pblock, const Consensus::Params& consensusParams, const CBlockIndex* pindexPrev);

#endif // ZORVANE_MINING_BLOCK_TIME_H
