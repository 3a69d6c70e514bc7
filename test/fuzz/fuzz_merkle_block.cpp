// Untrusted merkle blocks (as a transaction-output proof carries them): reading never crashes and
// writes back the bytes it read; extraction never crashes, answers the same twice, and an
// accepted proof names no more matches than it has transactions.
#include "fuzz_read_check.h"
#include "p2p/merkle_block.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadAndCheck<CMerkleBlock>(data, size);

    CDataStream ds(data, data + size, SER_NETWORK, PROTOCOL_VERSION);
    CPartialMerkleTree tree;
    try {
        ds >> tree;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    std::vector<uint256> matches;
    const uint256 root = tree.ExtractMatches(matches);
    std::vector<uint256> again;
    if (tree.ExtractMatches(again) != root || (!root.IsNull() && again != matches)) std::abort();
    if (!root.IsNull() && matches.size() > tree.GetNumTransactions()) std::abort();
    return 0;
}
