#include "util/strencodings.h"

#include "util/char_classes.h"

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

// Internal, so calls inline even in position-independent builds (HexDigitValue could be
// interposed and is therefore called out of line).
int8_t HexValue(char c) { return HEX_TABLE[static_cast<unsigned char>(c)]; }

// One of the RFC 4648 codecs: each character carries `bits` bits (6 or 5) of the byte string, and
// a group of `group_chars` characters (4 or 8) holds a whole number of bytes.
struct GroupCodec {
    const char* alphabet;
    const std::array<int32_t, 256>& table;
    int bits;
    int group_chars;

    int32_t Value(char c) const { return table[static_cast<unsigned char>(c)]; }
};

constexpr GroupCodec BASE64{BASE64_ALPHABET, BASE64_TABLE, 6, 4};
constexpr GroupCodec BASE32{BASE32_ALPHABET, BASE32_TABLE, 5, 8};

// Characters of the bytes, the last one filled up with zero bits, then '=' up to a whole group.
std::string EncodeGroups(const GroupCodec& codec, const unsigned char* pch, size_t len)
{
    const uint32_t mask = (1u << codec.bits) - 1;
    std::string out;
    out.reserve((len * 8 + codec.bits - 1) / codec.bits + codec.group_chars);
    uint32_t acc = 0;
    int acc_bits = 0;
    for (size_t i = 0; i < len; ++i) {
        acc = (acc << 8) | pch[i];
        acc_bits += 8;
        while (acc_bits >= codec.bits) {
            acc_bits -= codec.bits;
            out += codec.alphabet[(acc >> acc_bits) & mask];
        }
    }
    if (acc_bits > 0) out += codec.alphabet[(acc << (codec.bits - acc_bits)) & mask];
    while (out.size() % codec.group_chars != 0) out += '=';
    return out;
}

// Decodes up to the first character outside the alphabet and judges how the text stopped:
// - after whole groups: valid, whatever follows;
// - after 1, 3 or 6 characters of a base32 group or 1 of a base64 group (counts whose last
//   character would carry no bit of any byte, so no encoder writes them): invalid;
// - otherwise valid only when the unused low bits are zero and exactly the '=' that fill the
//   group follow, and then a character outside the alphabet (or the end).
std::vector<unsigned char> DecodeGroups(const GroupCodec& codec, const char* p, bool* pfInvalid)
{
    std::vector<unsigned char> out;
    uint32_t acc = 0;
    int acc_bits = 0;
    int chars = 0;  // characters read modulo the group length
    int32_t v;
    while ((v = codec.Value(*p)) >= 0) {
        acc = (acc << codec.bits) | static_cast<uint32_t>(v);
        acc_bits += codec.bits;
        if (acc_bits >= 8) {
            acc_bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> acc_bits));
        }
        acc &= (1u << acc_bits) - 1;
        chars = (chars + 1) % codec.group_chars;
        ++p;
    }

    bool invalid = false;
    if (chars != 0) {
        const bool wasted_char = acc_bits >= codec.bits;
        const int padding = codec.group_chars - chars;
        invalid = wasted_char || acc != 0;
        for (int i = 0; !invalid && i < padding; ++i) {
            invalid = p[i] != '=';  // stops at the first mismatch, so never reads past the end
        }
        invalid = invalid || codec.Value(p[padding]) >= 0;
    }
    if (pfInvalid) *pfInvalid = invalid;
    return out;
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
        while (IsSpaceChar(*psz)) ++psz;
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
    return EncodeGroups(BASE64, pch, len);
}

std::string EncodeBase64(const std::string& str)
{
    return EncodeBase64Bytes(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64Bytes(const char* p, bool* pfInvalid)
{
    return DecodeGroups(BASE64, p, pfInvalid);
}

std::string DecodeBase64(const std::string& str)
{
    const std::vector<unsigned char> bytes = DecodeBase64Bytes(str.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string EncodeBase32Bytes(const unsigned char* pch, size_t len)
{
    return EncodeGroups(BASE32, pch, len);
}

std::string EncodeBase32(const std::string& str)
{
    return EncodeBase32Bytes(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32Bytes(const char* p, bool* pfInvalid)
{
    return DecodeGroups(BASE32, p, pfInvalid);
}

std::string DecodeBase32(const std::string& str)
{
    const std::vector<unsigned char> bytes = DecodeBase32Bytes(str.c_str());
    return std::string(bytes.begin(), bytes.end());
}
