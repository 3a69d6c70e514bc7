// Hex of byte strings for the serialization tests (the node's own hex helpers live above this
// layer). Spaces in the input are ignored so that tables can group bytes.
#ifndef ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H
#define ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H

#include <string>
#include <vector>

namespace testhex {

inline std::vector<unsigned char> Bytes(const std::string& hex)
{
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::vector<unsigned char> out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    }
    return out;
}

template <typename Range>
std::string Hex(const Range& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

} // namespace testhex

#endif // ZORVANE_TEST_UNIT_SERIALIZE_TEST_HEX_H
