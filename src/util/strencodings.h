// Byte <-> text encodings: hexadecimal, base64 and base32 (RFC 4648 alphabets).
//
// Texts are byte strings; no character-set conversion happens anywhere. The decoders never throw
// and never fail outright: the hex reader stops silently at the first character that does not fit,
// the base64 and base32 readers report bad input only through their optional flag. In every case
// the bytes decoded up to the stop are returned, so callers that care must check the flag (or
// IsHexString) themselves. Decoders that take a zero-terminated text stop at its first zero byte;
// their std::string overloads therefore ignore anything after an embedded zero.
#ifndef ZORVANE_UTIL_STRENCODINGS_H
#define ZORVANE_UTIL_STRENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// Value of one hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'): 0 to 15; -1 for any other byte.
int8_t HexDigitValue(char c);

// True when the text is not empty, has even length and consists of hexadecimal digits only.
bool IsHexString(const std::string& str);

// Reads byte pairs of hexadecimal digits. White space (" \t\n\v\f\r") may stand before any pair
// but not between its two digits; reading ends at the first character that does not fit (a lone
// last digit is dropped). Never fails: returns the bytes read until the stop.
std::vector<unsigned char> ParseHexBytes(const char* psz);
std::vector<unsigned char> ParseHex(const std::string& str);

namespace strencodings_detail {
// The two lower-case digits of every byte value, byte b at [2 * b].
extern const char HEX_PAIRS[513];
}

// Lower-case hexadecimal text of the bytes in [itbegin, itend); with fSpaces one blank between
// consecutive bytes. The elements are read as unsigned bytes (char, unsigned char, std::byte, ...).
template <typename It>
std::string HexEncode(const It itbegin, const It itend, bool fSpaces = false)
{
    std::string out;
    const auto n = static_cast<size_t>(std::distance(itbegin, itend));
    if (n == 0) return out;
    out.resize(fSpaces ? n * 3 - 1 : n * 2);
    char* dst = &out[0];
    It it = itbegin;
    std::memcpy(dst, &strencodings_detail::HEX_PAIRS[2 * static_cast<unsigned char>(*it)], 2);
    dst += 2;
    for (++it; it != itend; ++it) {
        if (fSpaces) *dst++ = ' ';
        std::memcpy(dst, &strencodings_detail::HEX_PAIRS[2 * static_cast<unsigned char>(*it)], 2);
        dst += 2;
    }
    return out;
}

// HexEncode over the whole content of a byte container (anything with begin() and end()).
template <typename Container>
std::string HexEncode(const Container& vch, bool fSpaces = false)
{
    return HexEncode(std::begin(vch), std::end(vch), fSpaces);
}

// Standard padded base64: 4 characters per group of 3 bytes, "==" / "=" after a final group of
// 1 / 2 bytes.
std::string EncodeBase64Bytes(const unsigned char* pch, size_t len);
std::string EncodeBase64(const std::string& str);

// Decodes base64 up to the first character outside the alphabet. *pfInvalid (when given) is set
// when that stop leaves an incomplete group that is not correctly padded: 4n+1 characters, a
// missing or short "="/"==" padding, non-zero unused bits, or an alphabet character right after
// the padding. Text after a stop at a group boundary is ignored and does not make it invalid.
std::vector<unsigned char> DecodeBase64Bytes(const char* p, bool* pfInvalid = nullptr);
// The decoded bytes as a text. Validity is not reported: use DecodeBase64Bytes to learn it.
std::string DecodeBase64(const std::string& str);

// Padded base32 with the lower-case alphabet "a-z2-7": 8 characters per group of 5 bytes; a
// final group of 1, 2, 3 or 4 bytes gives 2, 4, 5 or 7 characters and 6, 4, 3 or 1 '='.
std::string EncodeBase32Bytes(const unsigned char* pch, size_t len);
std::string EncodeBase32(const std::string& str);

// Decodes base32 (letters in either case) with the same stop and flag rules as the base64 reader:
// 2, 4, 5 or 7 trailing characters need 6, 4, 3 or 1 '=' and zero unused bits; 1, 3 or 6 are
// always invalid.
std::vector<unsigned char> DecodeBase32Bytes(const char* p, bool* pfInvalid = nullptr);
// The decoded bytes as a text. Validity is not reported: use DecodeBase32Bytes to learn it.
std::string DecodeBase32(const std::string& str);

#endif // ZORVANE_UTIL_STRENCODINGS_H
