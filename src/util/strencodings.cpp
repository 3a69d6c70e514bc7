#include "util/strencodings.h"

#include <array>

namespace strencodings_detail {
const char HEX_DIGITS[17] = "0123456789abcdef";
}

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char BASE32_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz234567";

// Reverse table of an alphabet: every byte value maps to its index, or -1 when it is not in the
// alphabet (the terminating zero included). Built at compile time, so it is ready before any
// static initialiser could call a decoder.
template <typename T, size_t N>
constexpr std::array<T, 256> ReverseTable(const char (&alphabet)[N], bool fold_case)
{
    std::array<T, 256> table{};
    for (auto& v : table) v = -1;
    for (size_t i = 0; i + 1 < N; ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        table[c] = static_cast<T>(i);
        if (fold_case && c >= 'a' && c <= 'z') table[c - 'a' + 'A'] = static_cast<T>(i);
    }
    return table;
}

constexpr auto HEX_TABLE = ReverseTable<int8_t>("0123456789abcdef", true);
constexpr auto BASE64_TABLE = ReverseTable<int32_t>(BASE64_ALPHABET, false);
constexpr auto BASE32_TABLE = ReverseTable<int32_t>(BASE32_ALPHABET, true);

static_assert(HEX_TABLE['F'] == 15 && HEX_TABLE['g'] == -1 && HEX_TABLE[0] == -1);
static_assert(BASE64_TABLE['/'] == 63 && BASE64_TABLE['='] == -1 && BASE64_TABLE[0] == -1);
static_assert(BASE32_TABLE['Z'] == 25 && BASE32_TABLE['7'] == 31 && BASE32_TABLE['1'] == -1);

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t Base64Value(char c) { return BASE64_TABLE[static_cast<unsigned char>(c)]; }
int32_t Base32Value(char c) { return BASE32_TABLE[static_cast<unsigned char>(c)]; }

// True when p starts with exactly `count` '=' followed by a character outside the alphabet
// (or the terminating zero). Reads stop at the first mismatch, so p is never read past its end.
bool IsPaddingThenStop(const char* p, int count, int32_t (*value)(char))
{
    for (int i = 0; i < count; ++i) {
        if (p[i] != '=') return false;
    }
    return value(p[count]) < 0;
}

} // namespace

int8_t HexDigitValue(char c)
{
    return HEX_TABLE[static_cast<unsigned char>(c)];
}

bool IsHexString(const std::string& str)
{
    if (str.empty() || str.size() % 2 != 0) return false;
    for (char c : str) {
        if (HexDigitValue(c) < 0) return false;
    }
    return true;
}

std::vector<unsigned char> ParseHexBytes(const char* psz)
{
    std::vector<unsigned char> out;
    while (true) {
        while (IsSpace(*psz)) ++psz;
        const int8_t hi = HexDigitValue(*psz);
        if (hi < 0) break;
        ++psz;
        const int8_t lo = HexDigitValue(*psz);
        if (lo < 0) break;
        ++psz;
        out.push_back(static_cast<unsigned char>((hi << 4) | lo));
    }
    return out;
}

std::vector<unsigned char> ParseHex(const std::string& str)
{
    return ParseHexBytes(str.c_str());
}

std::string EncodeBase64Bytes(const unsigned char* pch, size_t len)
{
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const uint32_t v = (uint32_t{pch[i]} << 16) | (uint32_t{pch[i + 1]} << 8) | pch[i + 2];
        out += BASE64_ALPHABET[v >> 18];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += BASE64_ALPHABET[(v >> 6) & 63];
        out += BASE64_ALPHABET[v & 63];
    }
    if (len - i == 1) {
        const uint32_t v = uint32_t{pch[i]} << 16;
        out += BASE64_ALPHABET[v >> 18];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += "==";
    } else if (len - i == 2) {
        const uint32_t v = (uint32_t{pch[i]} << 16) | (uint32_t{pch[i + 1]} << 8);
        out += BASE64_ALPHABET[v >> 18];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += BASE64_ALPHABET[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string EncodeBase64(const std::string& str)
{
    return EncodeBase64Bytes(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64Bytes(const char* p, bool* pfInvalid)
{
    if (pfInvalid) *pfInvalid = false;
    std::vector<unsigned char> out;
    int mode = 0;
    int32_t left = 0;
    int32_t v;
    while ((v = Base64Value(*p)) >= 0) {
        switch (mode) {
        case 0:
            left = v;
            break;
        case 1:
            out.push_back(static_cast<unsigned char>((left << 2) | (v >> 4)));
            left = v & 15;
            break;
        case 2:
            out.push_back(static_cast<unsigned char>((left << 4) | (v >> 2)));
            left = v & 3;
            break;
        case 3:
            out.push_back(static_cast<unsigned char>((left << 6) | v));
            break;
        }
        mode = (mode + 1) % 4;
        ++p;
    }

    bool invalid = false;
    switch (mode) {
    case 0: break;  // stopped at a group boundary: whatever follows is not ours
    case 1: invalid = true; break;
    case 2: invalid = left != 0 || !IsPaddingThenStop(p, 2, Base64Value); break;
    case 3: invalid = left != 0 || !IsPaddingThenStop(p, 1, Base64Value); break;
    }
    if (pfInvalid && invalid) *pfInvalid = true;
    return out;
}

std::string DecodeBase64(const std::string& str)
{
    const std::vector<unsigned char> bytes = DecodeBase64Bytes(str.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string EncodeBase32Bytes(const unsigned char* pch, size_t len)
{
    // Characters and padding for a final group of 0..4 bytes.
    static constexpr int CHARS_FOR[5] = {0, 2, 4, 5, 7};
    std::string out;
    out.reserve((len + 4) / 5 * 8);
    for (size_t i = 0; i < len; i += 5) {
        const size_t n = len - i < 5 ? len - i : 5;
        uint64_t group = 0;
        for (size_t k = 0; k < 5; ++k) {
            group = (group << 8) | (k < n ? pch[i + k] : 0);
        }
        const int chars = n == 5 ? 8 : CHARS_FOR[n];
        for (int k = 0; k < chars; ++k) {
            out += BASE32_ALPHABET[(group >> (35 - 5 * k)) & 31];
        }
        out.append(8 - chars, '=');
    }
    return out;
}

std::string EncodeBase32(const std::string& str)
{
    return EncodeBase32Bytes(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32Bytes(const char* p, bool* pfInvalid)
{
    if (pfInvalid) *pfInvalid = false;
    std::vector<unsigned char> out;
    int mode = 0;
    int32_t left = 0;
    int32_t v;
    while ((v = Base32Value(*p)) >= 0) {
        switch (mode) {
        case 0:
            left = v;
            break;
        case 1:
            out.push_back(static_cast<unsigned char>((left << 3) | (v >> 2)));
            left = v & 3;
            break;
        case 2:
            left = (left << 5) | v;
            break;
        case 3:
            out.push_back(static_cast<unsigned char>((left << 1) | (v >> 4)));
            left = v & 15;
            break;
        case 4:
            out.push_back(static_cast<unsigned char>((left << 4) | (v >> 1)));
            left = v & 1;
            break;
        case 5:
            left = (left << 5) | v;
            break;
        case 6:
            out.push_back(static_cast<unsigned char>((left << 2) | (v >> 3)));
            left = v & 7;
            break;
        case 7:
            out.push_back(static_cast<unsigned char>((left << 5) | v));
            break;
        }
        mode = (mode + 1) % 8;
        ++p;
    }

    // Padding that must follow the characters of an incomplete final group, by mode; -1 marks
    // character counts that no byte count produces.
    static constexpr int PADDING_FOR_MODE[8] = {0, -1, 6, -1, 4, 3, -1, 1};
    const int padding = PADDING_FOR_MODE[mode];
    const bool invalid =
        mode != 0 && (padding < 0 || left != 0 || !IsPaddingThenStop(p, padding, Base32Value));
    if (pfInvalid && invalid) *pfInvalid = true;
    return out;
}

std::string DecodeBase32(const std::string& str)
{
    const std::vector<unsigned char> bytes = DecodeBase32Bytes(str.c_str());
    return std::string(bytes.begin(), bytes.end());
}
