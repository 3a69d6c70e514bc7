#include "util/strencodings.h"

#include <array>
#include <cstring>

namespace strencodings_detail {
const char HEX_PAIRS[513] =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
    "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
    "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
    "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
    "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
    "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
    "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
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

// Internal, so calls inline even in position-independent builds (HexDigitValue could be
// interposed and is therefore called out of line).
int8_t HexValue(char c) { return HEX_TABLE[static_cast<unsigned char>(c)]; }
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
    return HexValue(c);
}

bool IsHexString(const std::string& str)
{
    if (str.empty() || str.size() % 2 != 0) return false;
    for (char c : str) {
        if (HexValue(c) < 0) return false;
    }
    return true;
}

std::vector<unsigned char> ParseHexBytes(const char* psz)
{
    // At most one byte per two characters; writing through a plain pointer keeps the loop free
    // of the vector's bookkeeping.
    std::vector<unsigned char> out(std::strlen(psz) / 2);
    unsigned char* dst = out.data();
    while (true) {
        while (IsSpace(*psz)) ++psz;
        const int8_t hi = HexValue(psz[0]);
        if (hi < 0) break;
        const int8_t lo = HexValue(psz[1]);
        if (lo < 0) break;
        psz += 2;
        *dst++ = static_cast<unsigned char>((hi << 4) | lo);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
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
