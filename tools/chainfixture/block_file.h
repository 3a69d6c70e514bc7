// The two files of the committed chain: the block file, in the node's block-file record format
// (per block: the network's four message start bytes, the block's size as a little-endian 32-bit
// number, the block in its disk form; back to back, nothing after the last record), and the
// listing, one line per block:
//
//   <height> <block hash> <algorithm> <time> <bits in 8 hex digits>
//
// where the algorithm is "sha256d", "scrypt", "x11" or "auxpow" (a merged-mined SHA256D block).
// Lines starting with '#' are comments.
#ifndef ZORVANE_TOOLS_CHAINFIXTURE_BLOCK_FILE_H
#define ZORVANE_TOOLS_CHAINFIXTURE_BLOCK_FILE_H

#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chainfixture {

// The bounds a record's size must keep, as the node's block-file reader checks them.
inline constexpr uint32_t MIN_BLOCK_RECORD_SIZE = 80;
inline constexpr uint32_t MAX_BLOCK_RECORD_SIZE = 2000000;

// The records of the blocks, in order.
std::vector<unsigned char> SerializeBlockFile(const std::vector<CBlock>& blocks,
                                              const CChainParams::MessageStartChars& messageStart);

// The blocks of a block file. Throws std::runtime_error naming the offset when a record does not
// start with messageStart, its size is outside the bounds or runs past the end, or its block does
// not read to exactly its size.
std::vector<CBlock> ParseBlockFile(const std::vector<unsigned char>& bytes,
                                   const CChainParams::MessageStartChars& messageStart);

// The listing name of an algorithm id (ALGO_SHA256D .. ALGO_AUXPOW); throws std::invalid_argument
// for any other id.
const char* AlgoListingName(int algo);

struct ListingEntry {
    int nHeight = 0;
    uint256 hash;
    std::string algo;
    uint32_t nTime = 0;
    uint32_t nBits = 0;

    bool operator==(const ListingEntry& other) const
    {
        return nHeight == other.nHeight && hash == other.hash && algo == other.algo && nTime == other.nTime &&
               nBits == other.nBits;
    }
};

// The entries of a chain whose block i is at height i, classified under consensus.
std::vector<ListingEntry> ListChain(const std::vector<CBlock>& blocks, const Consensus::Params& consensus);

// The listing text of the entries, after a comment line naming the columns.
std::string FormatListing(const std::vector<ListingEntry>& entries);

// The entries of a listing text. Throws std::runtime_error naming the line when a line has not
// five fields of the forms above.
std::vector<ListingEntry> ParseListing(const std::string& text);

// A whole file's bytes; throws std::runtime_error when it cannot be read.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
// Writes (replaces) a whole file; throws std::runtime_error when it cannot be written.
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace chainfixture

#endif // ZORVANE_TOOLS_CHAINFIXTURE_BLOCK_FILE_H
