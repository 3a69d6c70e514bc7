// Object data as the network carries it: the text's bytes in lower-case hex.
#ifndef ZORVANE_TEST_UNIT_GOVERNANCE_TEST_HEX_H
#define ZORVANE_TEST_UNIT_GOVERNANCE_TEST_HEX_H

#include <string>

namespace govtest {

inline std::string ToHex(const std::string& strText)
{
    static const char* const digits = "0123456789abcdef";
    std::string strHex;
    for (unsigned char c : strText) {
        strHex += digits[c >> 4];
        strHex += digits[c & 15];
    }
    return strHex;
}

} // namespace govtest

#endif // ZORVANE_TEST_UNIT_GOVERNANCE_TEST_HEX_H
