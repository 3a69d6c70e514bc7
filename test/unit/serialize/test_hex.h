// Hex of byte strings for the serialization tests, through the node's own codec. Blanks between
// bytes are ignored, so tables can group bytes.
#ifndef ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H
#define ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H

#include "util/strencodings.h"

#include <iterator>
#include <string>
#include <vector>

namespace testhex {

inline std::vector<unsigned char> Bytes(const std::string& hex) { return ParseHex(hex); }

template <typename Range>
std::string Hex(const Range& bytes)
{
    return HexEncode(std::begin(bytes), std::end(bytes));
}

} // namespace testhex

#endif // ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H
