// Reads transactions, block headers and blocks (with or without the merged-mining record) from
// arbitrary bytes and walks the bytes as a script. Malformed input must end in
// std::ios_base::failure, never in a crash; whatever reads must serialize back to the bytes it
// was read from, since every field of these formats has one encoding.
#include "fuzz_read_check.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/script.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <vector>

namespace {

void WalkScript(const uint8_t* data, size_t size)
{
    const CScript script(data, data + size);
    CScript::const_iterator pc = script.begin();
    opcodetype op;
    std::vector<unsigned char> push;
    while (script.GetOp(pc, op, push)) {
        if (pc > script.end()) std::abort();
    }
    (void)script.GetSigOpCount(true);
    (void)script.GetSigOpCount(script);
    (void)script.IsPushOnly();
    (void)script.IsUnspendable();
    CScript copy = script;
    const size_t half = size / 2;
    const int removed = copy.FindAndDelete(CScript(data, data + std::min<size_t>(half, 8)));
    if (removed < 0 || copy.size() > script.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadAndCheck<CTransaction>(data, size);
    ReadAndCheck<CMutableTransaction>(data, size);
    ReadAndCheck<CBlockHeader>(data, size);
    ReadAndCheck<CBlock>(data, size);
    WalkScript(data, size);

    CDataStream ds(data, data + size, SER_NETWORK, PROTOCOL_VERSION);
    CBlock block;
    try {
        ds >> block;
        bool mutated;
        (void)BlockMerkleRoot(block, &mutated);
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}
