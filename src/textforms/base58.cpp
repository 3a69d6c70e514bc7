#include "textforms/base58.h"

#include "crypto/hash.h"
#include "support/allocators.h"
#include "support/cleanse.h"
#include "util/char_classes.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
const char* const BASE58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of every byte, -1 outside the alphabet.
struct DigitTable {
    int8_t value[256];
    DigitTable()
    {
        std::fill(std::begin(value), std::end(value), int8_t{-1});
        for (int i = 0; i < 58; ++i) value[static_cast<unsigned char>(BASE58_ALPHABET[i])] = static_cast<int8_t>(i);
    }
};
const DigitTable DIGITS;

constexpr size_t CHECKSUM_SIZE = 4;

// Work buffers may hold a private key on its way to or from its text form: wipe them when freed.
using WipedBytes = std::vector<unsigned char, ZeroAfterFreeAllocator<unsigned char>>;
} // namespace

std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend)
{
    size_t zeroes = 0;
    while (pbegin != pend && *pbegin == 0) {
        ++pbegin;
        ++zeroes;
    }
    // log(256) / log(58) < 1.38: enough base-58 digits for the remaining bytes.
    const size_t size = static_cast<size_t>(pend - pbegin) * 138 / 100 + 1;
    WipedBytes b58(size);
    // Only the low `length` digits are in use; the walk touches no more than it must.
    size_t length = 0;
    for (; pbegin != pend; ++pbegin) {
        unsigned int carry = *pbegin;
        size_t i = 0;
        for (auto it = b58.rbegin(); (carry != 0 || i < length) && it != b58.rend(); ++it, ++i) {
            carry += 256u * *it;
            *it = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        assert(carry == 0);
        length = i;
    }
    auto it = b58.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b58.end() && *it == 0) ++it;

    std::string str;
    str.reserve(zeroes + static_cast<size_t>(b58.end() - it));
    str.assign(zeroes, '1');
    for (; it != b58.end(); ++it) str += BASE58_ALPHABET[*it];
    return str;
}

std::string EncodeBase58(const std::vector<unsigned char>& vch)
{
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet)
{
    while (IsSpaceChar(*psz)) ++psz;
    size_t zeroes = 0;
    while (*psz == '1') {
        ++zeroes;
        ++psz;
    }
    // log(58) / log(256) < 0.733: enough bytes for the remaining digits.
    const size_t size = std::strlen(psz) * 733 / 1000 + 1;
    WipedBytes b256(size);
    size_t length = 0;
    for (; *psz != '\0' && !IsSpaceChar(*psz); ++psz) {
        const int digit = DIGITS.value[static_cast<unsigned char>(*psz)];
        if (digit < 0) return false;
        unsigned int carry = static_cast<unsigned int>(digit);
        size_t i = 0;
        for (auto it = b256.rbegin(); (carry != 0 || i < length) && it != b256.rend(); ++it, ++i) {
            carry += 58u * *it;
            *it = static_cast<unsigned char>(carry % 256);
            carry /= 256;
        }
        assert(carry == 0);
        length = i;
    }
    while (IsSpaceChar(*psz)) ++psz;
    if (*psz != '\0') return false;

    auto it = b256.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b256.end() && *it == 0) ++it;
    vchRet.reserve(zeroes + static_cast<size_t>(b256.end() - it));
    vchRet.assign(zeroes, 0x00);
    vchRet.insert(vchRet.end(), it, b256.end());
    return true;
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet)
{
    return DecodeBase58(str.c_str(), vchRet);
}

std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn)
{
    WipedBytes vch(vchIn.begin(), vchIn.end());
    const uint256 hash = Hash(vch.begin(), vch.end());
    vch.insert(vch.end(), hash.begin(), hash.begin() + CHECKSUM_SIZE);
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet)
{
    if (!DecodeBase58(psz, vchRet) || vchRet.size() < CHECKSUM_SIZE) {
        vchRet.clear();
        return false;
    }
    const auto payload_end = vchRet.end() - CHECKSUM_SIZE;
    const uint256 hash = Hash(vchRet.begin(), payload_end);
    if (!std::equal(payload_end, vchRet.end(), hash.begin())) {
        // A mistyped private-key text still decodes to most of the key: clear() keeps the block,
        // so wipe the bytes before letting them go.
        CleanseMemory(vchRet.data(), vchRet.size());
        vchRet.clear();
        return false;
    }
    vchRet.resize(vchRet.size() - CHECKSUM_SIZE);
    return true;
}

bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet)
{
    return DecodeBase58Check(str.c_str(), vchRet);
}
