// Unsigned fixed-width integers for proof-of-work targets, chain work and difficulty, with
// the compact 32-bit "bits" form of targets. All arithmetic is modulo 2^BITS, is done in place
// on the value's own limbs and never allocates; only the text forms build strings.
#ifndef ZORVANE_SERIALIZE_ARITH_UINT256_H
#define ZORVANE_SERIALIZE_ARITH_UINT256_H

#include "serialize/uint256.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown by arithmetic that has no result (division by zero).
class uint_error : public std::runtime_error
{
public:
    explicit uint_error(const std::string& str) : std::runtime_error(str) {}
};

// BITS/32 limbs of 32 bits, limb 0 least significant.
template <unsigned int BITS>
class base_uint
{
    static_assert(BITS % 32 == 0 && BITS > 64, "whole limbs, at least three");

protected:
    static constexpr int WIDTH = BITS / 32;
    uint32_t pn[WIDTH];

    // The limbs as BITS/8 little-endian bytes, limb 0 first: the layout of the equal blob.
    void WriteBytes(unsigned char* out) const;
    void ReadBytes(const unsigned char* in);

public:
    base_uint() : pn{} {}

    // b in limbs 0 (low 32 bits) and 1 (high 32 bits).
    base_uint(uint64_t b) : pn{static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)} {}

    base_uint& operator=(uint64_t b)
    {
        *this = base_uint(b);
        return *this;
    }

    bool operator!() const
    {
        for (int i = 0; i < WIDTH; i++)
            if (pn[i] != 0) return false;
        return true;
    }

    const base_uint operator~() const
    {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++) ret.pn[i] = ~pn[i];
        return ret;
    }

    // Two's complement: complement, then increment.
    const base_uint operator-() const
    {
        base_uint ret = ~*this;
        ++ret;
        return ret;
    }

    // The value as a double: limbs summed from limb 0 with a factor growing by 2^32.
    double getdouble() const;

    base_uint& operator^=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] ^= b.pn[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] &= b.pn[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] |= b.pn[i];
        return *this;
    }
    base_uint& operator^=(uint64_t b) { return *this ^= base_uint(b); }
    base_uint& operator|=(uint64_t b) { return *this |= base_uint(b); }

    // Bits moved past either end are lost: a count of BITS or more gives zero.
    base_uint& operator<<=(unsigned int shift);
    base_uint& operator>>=(unsigned int shift);

    base_uint& operator+=(const base_uint& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            const uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    base_uint& operator-=(const base_uint& b) { return *this += -b; }
    base_uint& operator+=(uint64_t b) { return *this += base_uint(b); }
    base_uint& operator-=(uint64_t b) { return *this -= base_uint(b); }

    // Multiplication modulo 2^BITS; the carry out of the top limb is dropped.
    base_uint& operator*=(uint32_t b32);
    base_uint& operator*=(const base_uint& b);

    // Truncating long division. Throws uint_error "Division by zero" when b is zero, in which
    // case the value is left zero.
    base_uint& operator/=(const base_uint& b);

    base_uint& operator++()
    {
        for (int i = 0; i < WIDTH && ++pn[i] == 0; i++) {
        }
        return *this;
    }
    const base_uint operator++(int)
    {
        const base_uint ret = *this;
        ++(*this);
        return ret;
    }
    base_uint& operator--()
    {
        for (int i = 0; i < WIDTH && pn[i]-- == 0; i++) {
        }
        return *this;
    }
    const base_uint operator--(int)
    {
        const base_uint ret = *this;
        --(*this);
        return ret;
    }

    // -1, 0 or 1, comparing limbs from the most significant down.
    int CompareTo(const base_uint& b) const
    {
        for (int i = WIDTH - 1; i >= 0; i--) {
            if (pn[i] < b.pn[i]) return -1;
            if (pn[i] > b.pn[i]) return 1;
        }
        return 0;
    }

    // Equality with a 64-bit value.
    bool EqualTo(uint64_t b) const
    {
        for (int i = WIDTH - 1; i >= 2; i--)
            if (pn[i] != 0) return false;
        return pn[1] == static_cast<uint32_t>(b >> 32) && pn[0] == static_cast<uint32_t>(b);
    }

    friend const base_uint operator+(const base_uint& a, const base_uint& b) { return base_uint(a) += b; }
    friend const base_uint operator-(const base_uint& a, const base_uint& b) { return base_uint(a) -= b; }
    friend const base_uint operator*(const base_uint& a, const base_uint& b) { return base_uint(a) *= b; }
    friend const base_uint operator/(const base_uint& a, const base_uint& b) { return base_uint(a) /= b; }
    friend const base_uint operator|(const base_uint& a, const base_uint& b) { return base_uint(a) |= b; }
    friend const base_uint operator&(const base_uint& a, const base_uint& b) { return base_uint(a) &= b; }
    friend const base_uint operator^(const base_uint& a, const base_uint& b) { return base_uint(a) ^= b; }
    friend const base_uint operator>>(const base_uint& a, unsigned int shift) { return base_uint(a) >>= shift; }
    friend const base_uint operator<<(const base_uint& a, unsigned int shift) { return base_uint(a) <<= shift; }
    friend const base_uint operator*(const base_uint& a, uint32_t b) { return base_uint(a) *= b; }
    friend bool operator==(const base_uint& a, const base_uint& b) { return a.CompareTo(b) == 0; }
    friend bool operator!=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) != 0; }
    friend bool operator>(const base_uint& a, const base_uint& b) { return a.CompareTo(b) > 0; }
    friend bool operator<(const base_uint& a, const base_uint& b) { return a.CompareTo(b) < 0; }
    friend bool operator>=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) >= 0; }
    friend bool operator<=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) <= 0; }
    friend bool operator==(const base_uint& a, uint64_t b) { return a.EqualTo(b); }
    friend bool operator!=(const base_uint& a, uint64_t b) { return !a.EqualTo(b); }

    // The number as 2*BITS/8 lower-case hex digits, most significant first (the text of the
    // equal-valued blob).
    std::string GetHex() const;
    std::string ToString() const { return GetHex(); }

    // The blob's lenient SetHex, read as a number; never fails.
    void SetHex(const char* psz);
    void SetHex(const std::string& str) { SetHex(str.c_str()); }

    static constexpr unsigned int size() { return sizeof(uint32_t) * WIDTH; }

    // Position of the highest set bit plus one; 0 for zero.
    unsigned int bits() const;

    // Limbs 0 and 1.
    uint64_t GetLow64() const { return pn[0] | static_cast<uint64_t>(pn[1]) << 32; }
};

// 256-bit unsigned integer.
class arith_uint256 : public base_uint<256>
{
public:
    arith_uint256() = default;
    arith_uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    arith_uint256(uint64_t b) : base_uint<256>(b) {}

    // Sets the value from the compact form: bits 24-31 a byte count, bit 23 a sign, bits 0-22
    // the mantissa. The value is set even when the form is negative or overflows; each flag is
    // stored only when its pointer is given, and callers reject such targets themselves.
    arith_uint256& SetCompact(uint32_t nCompact, bool* pfNegative = nullptr, bool* pfOverflow = nullptr);

    // The shortest compact form of the value; fNegative sets the sign bit when the mantissa
    // is non-zero.
    uint32_t GetCompact(bool fNegative = false) const;

    friend uint256 ArithToUint256(const arith_uint256& a);
    friend arith_uint256 UintToArith256(const uint256& a);
};

// Same number, other representation: limb i is bytes 4i..4i+3 little-endian.
uint256 ArithToUint256(const arith_uint256& a);
arith_uint256 UintToArith256(const uint256& a);

#endif  // ZORVANE_SERIALIZE_ARITH_UINT256_H
