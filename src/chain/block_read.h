// Reading stored blocks back from the blk files. Every reader logs its failure with "ERROR: " in
// front and returns false; none throws to its caller. The files are only ever appended to, so the
// readers take no lock of their own (most callers hold cs_main).
#ifndef ZORVANE_CHAIN_BLOCK_READ_H
#define ZORVANE_CHAIN_BLOCK_READ_H

#include "chain/disk_block_pos.h"

class CBlock;
class CBlockIndex;

namespace Consensus {
struct Params;
}

// Empties block, then reads the block stored at pos (header with its merged-mining proof when
// flagged, then the transactions) and checks the header's proof of work. False when the file
// cannot be opened ("ReadBlockFromDisk: OpenBlockFile failed for <pos>"; also for a null pos),
// when the bytes do not parse ("ReadBlockFromDisk: Deserialize or I/O error - <what> at <pos>")
// or when the proof of work fails ("ReadBlockFromDisk: Errors in block header at <pos> (<why>)").
bool ReadBlockFromDisk(CBlock& block, const CDiskBlockPos& pos, const Consensus::Params& consensusParams);

// The block of the entry, read at its block position (null without BLOCK_HAVE_DATA, which fails
// in the opener); its hash must be the entry's, else "ReadBlockFromDisk(CBlock&, CBlockIndex*):
// GetHash() doesn't match index for <entry> at <pos>". Requires the entry's phashBlock.
bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_BLOCK_READ_H
