// Untrusted block files as "-loadblock" and "bootstrap.dat" import them, into a node holding the
// first 120 blocks of the committed regtest chain: the input, after its first byte, is the file.
// With the first byte odd it is cut into pieces (fuzz::TakePiece), each framed as the block files
// frame a record (start bytes and size), so that the fuzzer works on the records rather than on
// the search for the start bytes. The import skips what does not parse, never crashes, and the
// chain it leaves passes the block-index check.
#include "chain/chain_settings.h"
#include "chain/check_block_index.h"
#include "chain/chainstate_globals.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "validation/block_import.h"

#include "fuzz_chain_node.h"
#include "fuzz_util.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::vector<unsigned char> Framed(const uint8_t* data, size_t size)
{
    CDataStream out(SER_DISK, CLIENT_VERSION);
    std::vector<unsigned char> piece;
    while (fuzz::TakePiece(data, size, piece)) {
        out << FLATDATA(Params().MessageStart()) << static_cast<unsigned int>(piece.size());
        out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    return std::vector<unsigned char>(out.begin(), out.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Blocks 121..150 of the fixture are new to it: seeds holding them are accepted.
    static fuzz::ChainNode& node = *new fuzz::ChainNode({}, 120);
    fCheckBlockIndex = true;
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes =
        (data[0] & 1) ? Framed(data + 1, size - 1) : std::vector<unsigned char>(data + 1, data + size);
    const boost::filesystem::path path = node.dir.NetDir() / "bootstrap.dat";
    fuzz::WriteFile(path, bytes.data(), bytes.size());
    FILE* file = std::fopen(path.string().c_str(), "rb");
    fuzz::Check(file != nullptr);
    LoadExternalBlockFile(Params(), file); // closes the file
    CheckBlockIndex(Params().GetConsensus());
    return 0;
}
