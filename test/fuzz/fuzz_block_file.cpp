// Untrusted block files as "-loadblock" and "bootstrap.dat" import them, into a node holding the
// first 120 blocks of the committed regtest chain: the input is the file as fuzz::BlockFileBytes
// makes it. The import skips what does not parse, never crashes, and the chain it leaves passes
// the block-index check.
#include "chain/chain_settings.h"
#include "chain/check_block_index.h"
#include "chain/chainstate_globals.h"
#include "validation/block_import.h"

#include "fuzz_chain_node.h"
#include "block_file_input.h"
#include "fuzz_util.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Blocks 121..150 of the fixture are new to it: seeds holding them are accepted.
    static fuzz::ChainNode& node = *new fuzz::ChainNode({}, 120);
    fCheckBlockIndex = true;
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes = fuzz::BlockFileBytes(data, size);
    const boost::filesystem::path path = node.dir.NetDir() / "bootstrap.dat";
    fuzz::WriteFile(path, bytes.data(), bytes.size());
    FILE* file = std::fopen(path.string().c_str(), "rb");
    fuzz::Check(file != nullptr);
    LoadExternalBlockFile(Params(), file); // closes the file
    CheckBlockIndex(Params().GetConsensus());
    return 0;
}
