#include "serialize/uint256.h"

#include <cassert>

#include <cstdio>
#include <cstdlib>

namespace {

// This directory sits below the string helpers, so the blob keeps its own digit decoder.
// Same digit set as the project's hex text: 0-9, a-f, A-F; -1 for anything else.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The C locale's white space, independent of the process locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

template <unsigned int BITS>
FixedBlob<BITS>::FixedBlob(const std::vector<unsigned char>& vch)
{
    assert(vch.size() == WIDTH && "vch.size() == sizeof(data)");
    std::memcpy(m_data, vch.data(), sizeof(m_data));
}

template <unsigned int BITS>
std::string FixedBlob<BITS>::GetHex() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(2 * WIDTH, '\0');
    for (std::size_t i = 0; i < WIDTH; i++) {
        const uint8_t b = m_data[WIDTH - 1 - i];
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0f];
    }
    return out;
}

template <unsigned int BITS>
void FixedBlob<BITS>::SetHex(const char* psz)
{
    SetNull();
    while (IsSpace(*psz))
        psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X'))
        psz += 2;

    const char* const first = psz;
    while (HexDigit(*psz) != -1)
        psz++;

    // Walk the run from its right end: each byte takes a low nibble, then a high one.
    std::size_t i = 0;
    while (psz != first && i < WIDTH) {
        uint8_t b = static_cast<uint8_t>(HexDigit(*--psz));
        if (psz != first)
            b |= static_cast<uint8_t>(HexDigit(*--psz) << 4);
        m_data[i++] = b;
    }
}

template class FixedBlob<160>;
template class FixedBlob<256>;

uint256 uint256S(const char* str)
{
    uint256 rv;
    rv.SetHex(str);
    return rv;
}

uint256 uint256S(const std::string& str) { return uint256S(str.c_str()); }
