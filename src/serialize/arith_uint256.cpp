/*
 * Holds the out-of-line half of the fixed-width integer template, then the compact target form and
 * the blob conversions built on it. Operators that overwrite limbs still needed as input first
 * copy the operand or build the result in a separate value. Division rests on bits(), the shifts
 * and the comparison; the compact form rests on bits() and the shifts. Text and blob conversions
 * all pass through WriteBytes and ReadBytes, which fix the byte order whatever the host's
 * endianness.
 */
#include "serialize/arith_uint256.h"

#include "compat/endian.h"

#include <cassert>

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator<<=(unsigned int shift)
{
    const base_uint a(*this);
    *this = base_uint();
    if (shift >= BITS) return *this;
    // Whole limbs to move, then the bits left over: a shift of 40 gives k = 1 and r = 8, so each
    // source limb lands one limb up and spills its top 8 bits into the next.
    const int k = static_cast<int>(shift / 32);
    const unsigned int r = shift % 32;
    for (int i = 0; i + k < WIDTH; i++) {
        pn[i + k] |= a.pn[i] << r;
        // r == 0 would shift a 32-bit limb by 32, which is undefined.
        if (r != 0 && i + k + 1 < WIDTH) pn[i + k + 1] |= a.pn[i] >> (32 - r);
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator>>=(unsigned int shift)
{
    const base_uint a(*this);
    *this = base_uint();
    if (shift >= BITS) return *this;
    const int k = static_cast<int>(shift / 32);
    const unsigned int r = shift % 32;
    for (int i = k; i < WIDTH; i++) {
        pn[i - k] |= a.pn[i] >> r;
        if (r != 0 && i - k - 1 >= 0) pn[i - k - 1] |= a.pn[i] << (32 - r);
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator*=(uint32_t b32)
{
    uint64_t carry = 0;
    for (int i = 0; i < WIDTH; i++) {
        // Cannot overflow: (2^32-1)^2 plus a carry below 2^32 stays under 2^64.
        const uint64_t n = carry + static_cast<uint64_t>(b32) * pn[i];
        pn[i] = static_cast<uint32_t>(n);
        carry = n >> 32;
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator*=(const base_uint& b)
{
    // The product builds up in a separate value because pn and b are read until the last round,
    // and b may be this same object in a squaring.
    base_uint a;
    for (int j = 0; j < WIDTH; j++) {
        uint64_t carry = 0;
        for (int i = 0; i + j < WIDTH; i++) {
            // At most (2^32-1)^2 + 2 * (2^32-1) = 2^64 - 1: never overflows.
            const uint64_t n = carry + a.pn[i + j] + static_cast<uint64_t>(pn[j]) * b.pn[i];
            a.pn[i + j] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    *this = a;
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator/=(const base_uint& b)
{
    // Both operands are copied before the value is cleared, so dividing a number by itself works.
    base_uint div = b;
    base_uint num = *this;
    *this = base_uint();
    const unsigned int num_bits = num.bits();
    const unsigned int div_bits = div.bits();
    if (div_bits == 0) throw uint_error("Division by zero");
    if (div_bits > num_bits) return *this;

    // One quotient bit per step, from the highest possible position down.
    int shift = static_cast<int>(num_bits - div_bits);
    // Lines up the top bits of divisor and dividend. For 100 / 7 the shift is 4: 112 does not fit,
    // 56, 28 and 14 do, 7 does not, giving binary 01110 = 14 with 2 left in num.
    div <<= static_cast<unsigned int>(shift);
    while (shift >= 0) {
        if (num >= div) {
            num -= div;
            pn[shift / 32] |= 1u << (shift % 32);
        }
        div >>= 1;
        shift--;
    }
    return *this;
}

template <unsigned int BITS>
double base_uint<BITS>::getdouble() const
{
    double ret = 0.0;
    double fact = 1.0;
    for (int i = 0; i < WIDTH; i++) {
        // Rounds to double precision, so large values lose their low bits.
        ret += fact * pn[i];
        fact *= 4294967296.0;
    }
    return ret;
}

template <unsigned int BITS>
unsigned int base_uint<BITS>::bits() const
{
    for (int pos = WIDTH - 1; pos >= 0; pos--) {
        // The zero test also guards __builtin_clz, which is undefined for 0.
        if (pn[pos] != 0)
            return 32 * static_cast<unsigned int>(pos) + 32 - static_cast<unsigned int>(__builtin_clz(pn[pos]));
    }
    return 0;
}

// The text forms go through the blob of the same width so that both types print and parse
// one way.
template <unsigned int BITS>
void base_uint<BITS>::WriteBytes(unsigned char* out) const
{
    for (int i = 0; i < WIDTH; i++) WriteLE32(out + 4 * i, pn[i]);
}

template <unsigned int BITS>
void base_uint<BITS>::ReadBytes(const unsigned char* in)
{
    for (int i = 0; i < WIDTH; i++) pn[i] = ReadLE32(in + 4 * i);
}

template <unsigned int BITS>
std::string base_uint<BITS>::GetHex() const
{
    FixedBlob<BITS> blob;
    WriteBytes(blob.begin());
    return blob.GetHex();
}

template <unsigned int BITS>
void base_uint<BITS>::SetHex(const char* psz)
{
    FixedBlob<BITS> blob;
    blob.SetHex(psz);
    ReadBytes(blob.begin());
}

// The member bodies are visible only here, so another width needs its own instantiation to link.
template class base_uint<256>;

arith_uint256& arith_uint256::SetCompact(uint32_t nCompact, bool* pfNegative, bool* pfOverflow)
{
    const unsigned int nSize = nCompact >> 24;
    uint32_t nWord = nCompact & 0x007fffff;
    if (nSize <= 3) {
        // Small sizes drop low mantissa bytes: 0x01120000 gives 0x12. Larger ones shift up:
        // 0x05009234 gives 0x92340000.
        nWord >>= 8 * (3 - nSize);
        *this = nWord;
    } else {
        *this = nWord;
        *this <<= 8 * (nSize - 3);
    }
    // Tests the mantissa after any right shift, so 0x01803456, which shrinks to zero, is not
    // negative.
    if (pfNegative) *pfNegative = nWord != 0 && (nCompact & 0x00800000) != 0;
    if (pfOverflow) {
        *pfOverflow = nWord != 0 && (nSize > 34 || (nWord > 0xff && nSize > 33) || (nWord > 0xffff && nSize > 32));
    }
    return *this;
}

uint32_t arith_uint256::GetCompact(bool fNegative) const
{
    unsigned int nSize = (bits() + 7) / 8;
    uint32_t nCompact = 0;
    if (nSize <= 3) {
        nCompact = static_cast<uint32_t>(GetLow64() << 8 * (3 - nSize));
    } else {
        // Keeps only the top three bytes, so the compact form rounds larger values down.
        const arith_uint256 bn = *this >> 8 * (nSize - 3);
        nCompact = static_cast<uint32_t>(bn.GetLow64());
    }
    // The mantissa must not carry the sign bit: move to one more byte of size.
    if (nCompact & 0x00800000) {
        // For 0x80 the mantissa starts as 0x800000 with size 1; it becomes 0x8000 with size 2,
        // encoded as 0x02008000.
        nCompact >>= 8;
        nSize++;
    }
    assert((nCompact & ~0x007fffff) == 0);
    assert(nSize < 256);
    nCompact |= nSize << 24;
    if (fNegative && (nCompact & 0x007fffff) != 0) nCompact |= 0x00800000;
    return nCompact;
}

uint256 ArithToUint256(const arith_uint256& a)
{
    uint256 b;
    a.WriteBytes(b.begin());
    return b;
}

arith_uint256 UintToArith256(const uint256& a)
{
    arith_uint256 b;
    b.ReadBytes(a.begin());
    return b;
}
