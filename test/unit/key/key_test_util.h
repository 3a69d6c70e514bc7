// Helpers shared by the key tests: hex and a base58-with-checksum reader for published vectors.
#ifndef ZORVANE_TEST_UNIT_KEY_KEY_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_KEY_KEY_TEST_UTIL_H

#include "serialize/uint256.h"
#include "util/strencodings.h"

#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

namespace keytest {

inline uint256 HashFromHex(const std::string& hex)
{
    return uint256(ParseHex(hex));
}

// Decodes base58 text and checks its 4-byte double SHA-256 checksum (computed with OpenSSL, apart
// from the code under test). Returns the payload, or an empty vector when the text is malformed.
inline std::vector<unsigned char> DecodeBase58Check(const std::string& text)
{
    static const char* const kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<unsigned char> num; // big-endian
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1') ++zeros;
    for (size_t i = zeros; i < text.size(); ++i) {
        const char* p = std::strchr(kAlphabet, text[i]);
        if (p == nullptr || *p == '\0') return {};
        int carry = static_cast<int>(p - kAlphabet);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58 * *it;
            *it = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0) {
            num.insert(num.begin(), static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    std::vector<unsigned char> out(zeros, 0);
    out.insert(out.end(), num.begin(), num.end());
    if (out.size() < 4) return {};
    unsigned char h1[32], h2[32];
    SHA256(out.data(), out.size() - 4, h1);
    SHA256(h1, 32, h2);
    if (std::memcmp(h2, out.data() + out.size() - 4, 4) != 0) return {};
    out.resize(out.size() - 4);
    return out;
}

} // namespace keytest

#endif // ZORVANE_TEST_UNIT_KEY_KEY_TEST_UTIL_H
