// Arbitrary-precision signed integers over OpenSSL's BIGNUM, for the proof-of-work code that
// computes targets, block work and difficulty with numbers wider than 256 bits.
//
// Unlike arith_uint256 nothing here truncates at 256 bits or reports overflow: the compact form
// decodes to any size and the sign bit gives a negative number. Compact forms therefore agree
// with arith_uint256's only for non-negative values below 2^256.
//
// Every failure of a library call whose result matters throws bignum_error with a fixed text.
// A value is owned by one thread at a time; operations share no state.
#ifndef ZORVANE_PRIMITIVES_BIGNUM_H
#define ZORVANE_PRIMITIVES_BIGNUM_H

#include "serialize/uint256.h"

#include <openssl/bn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class bignum_error : public std::runtime_error
{
public:
    explicit bignum_error(const std::string& str) : std::runtime_error(str) {}
};

// Scratch space for one multiplication or division; throws bignum_error
// "CAutoBN_CTX : BN_CTX_new() returned NULL" when the library has none to give.
class CAutoBN_CTX
{
public:
    CAutoBN_CTX();
    ~CAutoBN_CTX();
    CAutoBN_CTX(const CAutoBN_CTX&) = delete;
    CAutoBN_CTX& operator=(const CAutoBN_CTX&) = delete;

    BN_CTX* get() const { return pctx; }

private:
    BN_CTX* pctx;
};

class CBigNum
{
public:
    // Zero. Out of memory throws std::bad_alloc.
    CBigNum();
    // Deep copies; a failed copy throws bignum_error (the half-built number is released first).
    CBigNum(const CBigNum& b);
    CBigNum& operator=(const CBigNum& b);
    // Releases the number and wipes its digits.
    ~CBigNum();

    // Exact conversions from machine integers (signed ones keep their sign).
    CBigNum(int n) : CBigNum() { setint64(n); }
    CBigNum(long n) : CBigNum() { setint64(n); }
    CBigNum(long long n) : CBigNum() { setint64(n); }
    CBigNum(unsigned int n) : CBigNum() { setulong(n); }
    CBigNum(unsigned long n) : CBigNum() { setulong(n); }
    CBigNum(unsigned long long n) : CBigNum() { setulong(static_cast<unsigned long>(n)); }
    // The uint256 read as a little-endian number (byte 0 least significant).
    explicit CBigNum(const uint256& n) : CBigNum() { setuint256(n); }

    // Throws bignum_error "CBigNum conversion from unsigned long : BN_set_word failed".
    void setulong(unsigned long n);
    void setint64(int64_t n);
    void setuint256(const uint256& n);
    // The low 256 bits of the magnitude (the sign is dropped; higher bits are lost).
    uint256 getuint256() const;

    // Decodes the compact form: size byte, sign bit 0x00800000, 23-bit mantissa. Sizes above 32
    // give numbers of 2^256 and more; a set sign bit makes a non-zero value negative.
    CBigNum& SetCompact(uint32_t nCompact);
    // The compact form of the value, with 0x00800000 set for negative values.
    uint32_t GetCompact() const;

    CBigNum& operator+=(const CBigNum& b);
    CBigNum& operator*=(const CBigNum& b);
    // Quotient truncated toward zero; dividing by zero throws
    // "CBigNum::operator/ : BN_div failed".
    CBigNum& operator/=(const CBigNum& b);

    friend CBigNum operator+(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator*(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator/(const CBigNum& a, const CBigNum& b);
    // A shift the library refuses (a count above INT_MAX) throws
    // "CBigNum:operator<< : BN_lshift failed".
    friend CBigNum operator<<(const CBigNum& a, unsigned int shift);

    friend bool operator==(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) == 0; }
    friend bool operator!=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) != 0; }
    friend bool operator<(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) < 0; }
    friend bool operator<=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) <= 0; }
    friend bool operator>(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) > 0; }
    friend bool operator>=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) >= 0; }

    bool IsNegative() const { return BN_is_negative(bn) != 0; }
    // Lower-case hex of the value, "-" first when negative, "0" for zero (for logs and tests).
    std::string GetHex() const;

private:
    BIGNUM* bn;
};

#endif  // ZORVANE_PRIMITIVES_BIGNUM_H
