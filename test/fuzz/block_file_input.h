// The block-file bytes of a fuzz input: after its first byte, the rest as it stands or, with the
// first byte odd, cut into pieces (fuzz::TakePiece) each framed as the block files frame a record
// (start bytes and size), so that the fuzzer works on the records rather than on the search for
// the start bytes.
#ifndef ZORVANE_TEST_FUZZ_BLOCK_FILE_INPUT_H
#define ZORVANE_TEST_FUZZ_BLOCK_FILE_INPUT_H

#include "chainparams/chainparams.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "fuzz_util.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Requires size > 0 and selected chain parameters.
inline std::vector<unsigned char> BlockFileBytes(const uint8_t* data, size_t size)
{
    if ((data[0] & 1) == 0) return std::vector<unsigned char>(data + 1, data + size);
    ++data;
    --size;
    CDataStream out(SER_DISK, CLIENT_VERSION);
    std::vector<unsigned char> piece;
    while (TakePiece(data, size, piece)) {
        out << FLATDATA(Params().MessageStart()) << static_cast<unsigned int>(piece.size());
        out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    return std::vector<unsigned char>(out.begin(), out.end());
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_BLOCK_FILE_INPUT_H
