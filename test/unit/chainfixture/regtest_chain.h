// The committed regtest chain fixture (test/data/regtest_chain) for any test binary that links
// zorvane_chainfixture: its files, its blocks and its key. The regtest network must be selected
// before the blocks or the key are read; reading the key also needs the signing context.
#ifndef ZORVANE_TEST_UNIT_CHAINFIXTURE_REGTEST_CHAIN_H
#define ZORVANE_TEST_UNIT_CHAINFIXTURE_REGTEST_CHAIN_H

#include "chainfixture/block_file.h"
#include "chainfixture/fixture_key.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"

#include <string>
#include <vector>

namespace regtestchain {

// The path of one of the fixture's files: "blk00000.dat", "blocks.txt" or "coinbase_key.txt".
inline std::string FixturePath(const std::string& file)
{
    return std::string(ZORVANE_TEST_DATA_DIR) + "/regtest_chain/" + file;
}

inline std::vector<unsigned char> BlockFileBytes() { return chainfixture::ReadFileBytes(FixturePath("blk00000.dat")); }

// The blocks, element h at height h (genesis first).
inline std::vector<CBlock> Blocks()
{
    return chainfixture::ParseBlockFile(BlockFileBytes(), Params().MessageStart());
}

inline std::string ListingText()
{
    const std::vector<unsigned char> bytes = chainfixture::ReadFileBytes(FixturePath("blocks.txt"));
    return std::string(bytes.begin(), bytes.end());
}

// The key every coinbase pays.
inline chainfixture::FixtureKey Key() { return chainfixture::ReadFixtureKey(FixturePath("coinbase_key.txt")); }

} // namespace regtestchain

#endif // ZORVANE_TEST_UNIT_CHAINFIXTURE_REGTEST_CHAIN_H
