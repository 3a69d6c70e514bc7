/*
 * Wraps OpenSSL's BIGNUM in a value type: each CBigNum owns one number, and the operators either
 * work in place or fill a fresh result. Multiplication and division borrow a CAutoBN_CTX for the
 * length of the call. Conversions go through byte arrays or machine words, and the compact form
 * packs a size and a 23-bit mantissa into 32 bits. Library failures in the arithmetic become
 * exceptions.
 */
#include "primitives/bignum.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <new>
#include <vector>

// The setters hand whole machine integers to BN_set_word, which takes a BN_ULONG; a narrower word
// would cut them silently.
static_assert(sizeof(BN_ULONG) >= sizeof(unsigned long long), "a machine word holds any unsigned integer");

CAutoBN_CTX::CAutoBN_CTX() : pctx(BN_CTX_new())
{
    if (pctx == nullptr) throw bignum_error("CAutoBN_CTX : BN_CTX_new() returned NULL");
}

CAutoBN_CTX::~CAutoBN_CTX() { BN_CTX_free(pctx); }

CBigNum::CBigNum() : bn(BN_new())
{
    if (bn == nullptr) throw std::bad_alloc();
}

CBigNum::CBigNum(const CBigNum& b) : bn(BN_new())
{
    if (bn == nullptr) throw std::bad_alloc();
    if (!BN_copy(bn, b.bn)) {
        // A constructor that throws never gets its destructor run, so the number has to be
        // released here.
        BN_clear_free(bn);
        throw bignum_error("CBigNum::CBigNum(const CBigNum&) : BN_copy failed");
    }
}

CBigNum& CBigNum::operator=(const CBigNum& b)
{
    if (!BN_copy(bn, b.bn)) throw bignum_error("CBigNum::operator= : BN_copy failed");
    return *this;
}

CBigNum::~CBigNum() { BN_clear_free(bn); }

void CBigNum::setulong(unsigned long n)
{
    if (!BN_set_word(bn, n)) throw bignum_error("CBigNum conversion from unsigned long : BN_set_word failed");
}

void CBigNum::setint64(int64_t n)
{
    // The magnitude as an unsigned value; negating in unsigned arithmetic also covers INT64_MIN.
    const uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    unsigned char le[8];
    // Shifting fixes the byte order whatever the host's: -5 has magnitude 5 and gives 05 followed
    // by seven zero bytes.
    for (int i = 0; i < 8; i++) le[i] = static_cast<unsigned char>(magnitude >> (8 * i));
    BN_lebin2bn(le, sizeof(le), bn);
    // Must follow the load, which yields a non-negative number. Zero stays non-negative.
    BN_set_negative(bn, n < 0);
}

void CBigNum::setuint256(const uint256& n) { BN_lebin2bn(n.begin(), static_cast<int>(n.size()), bn); }

uint256 CBigNum::getuint256() const
{
    // BN_bn2bin writes the magnitude big-endian; the low 32 bytes are its tail.
    std::vector<unsigned char> be(static_cast<size_t>(BN_num_bytes(bn)));
    if (!be.empty()) BN_bn2bin(bn, be.data());
    uint256 result;
    const size_t count = std::min(be.size(), result.size());
    // Reverses big-endian into little-endian: 0x0102 arrives as 01 02, so result byte 0 becomes 02
    // and byte 1 becomes 01.
    for (size_t i = 0; i < count; i++) result.begin()[i] = be[be.size() - 1 - i];
    OPENSSL_cleanse(be.data(), be.size());
    return result;
}

// The value is mantissa * 256^(size - 3). For 0x1b0404cb the size is 27 and the mantissa 0x0404cb,
// shifted left by 192 bits.
CBigNum& CBigNum::SetCompact(uint32_t nCompact)
{
    const unsigned int nSize = nCompact >> 24;
    const bool fNegative = (nCompact & 0x00800000) != 0;
    unsigned long nWord = nCompact & 0x007fffff;
    if (nSize <= 3) {
        // Small sizes drop low mantissa bytes: 0x01120000 has size 1, so 0x120000 >> 16 leaves
        // 0x12. Size 0 shifts everything out.
        nWord >>= 8 * (3 - nSize);
        BN_set_word(bn, nWord);
    } else {
        BN_set_word(bn, nWord);
        BN_lshift(bn, bn, static_cast<int>(8 * (nSize - 3)));
    }
    BN_set_negative(bn, fNegative);
    return *this;
}

// Keeps the top three bytes and loses the rest: 0x12345678 becomes 0x04123456, which decodes to
// 0x12345600.
uint32_t CBigNum::GetCompact() const
{
    unsigned int nSize = static_cast<unsigned int>(BN_num_bytes(bn));
    uint32_t nCompact = 0;
    if (nSize <= 3) {
        // Shorter values are moved up to fill the mantissa: 0x1234 has size 2 and becomes
        // 0x02123400.
        nCompact = static_cast<uint32_t>(BN_get_word(bn) << 8 * (3 - nSize));
    } else {
        CBigNum shifted;
        BN_rshift(shifted.bn, bn, static_cast<int>(8 * (nSize - 3)));
        nCompact = static_cast<uint32_t>(BN_get_word(shifted.bn));
    }
    // A mantissa with its top bit set would read back as negative: move it into the size.
    if (nCompact & 0x00800000) {
        // 0x80 shows the case: its mantissa 0x800000 becomes 0x8000 and the size goes from 1 to 2,
        // giving 0x02008000.
        nCompact >>= 8;
        nSize++;
    }
    nCompact |= nSize << 24;
    // The sign goes in last; set earlier, it would be taken for a mantissa bit by the test above.
    if (IsNegative()) nCompact |= 0x00800000;
    return nCompact;
}

CBigNum& CBigNum::operator+=(const CBigNum& b)
{
    if (!BN_add(bn, bn, b.bn)) throw bignum_error("CBigNum::operator+= : BN_add failed");
    return *this;
}

CBigNum& CBigNum::operator*=(const CBigNum& b)
{
    CAutoBN_CTX pctx;
    if (!BN_mul(bn, bn, b.bn, pctx.get())) throw bignum_error("CBigNum::operator*= : BN_mul failed");
    return *this;
}

// The quotient is complete before it is assigned, so a division that throws leaves this value
// unchanged.
CBigNum& CBigNum::operator/=(const CBigNum& b)
{
    *this = *this / b;
    return *this;
}

CBigNum operator+(const CBigNum& a, const CBigNum& b)
{
    CBigNum r;
    if (!BN_add(r.bn, a.bn, b.bn)) throw bignum_error("CBigNum::operator+ : BN_add failed");
    return r;
}

CBigNum operator*(const CBigNum& a, const CBigNum& b)
{
    CAutoBN_CTX pctx;
    CBigNum r;
    if (!BN_mul(r.bn, a.bn, b.bn, pctx.get())) throw bignum_error("CBigNum::operator* : BN_mul failed");
    return r;
}

CBigNum operator/(const CBigNum& a, const CBigNum& b)
{
    CAutoBN_CTX pctx;
    CBigNum r;
    // The null argument discards the remainder; -7 / 2 gives -3.
    if (!BN_div(r.bn, nullptr, a.bn, b.bn, pctx.get())) throw bignum_error("CBigNum::operator/ : BN_div failed");
    return r;
}

CBigNum operator<<(const CBigNum& a, unsigned int shift)
{
    CBigNum r;
    // The library takes a signed count; larger counts are refused like any other failure.
    if (shift > static_cast<unsigned int>(INT_MAX) || !BN_lshift(r.bn, a.bn, static_cast<int>(shift)))
        throw bignum_error("CBigNum:operator<< : BN_lshift failed");
    return r;
}

std::string CBigNum::GetHex() const
{
    char* hex = BN_bn2hex(bn);
    if (hex == nullptr) throw std::bad_alloc();
    std::string text(hex);
    // The text came from OpenSSL's allocator and must go back to it, after the copy is made.
    OPENSSL_free(hex);
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    // The library writes whole bytes, so 10 arrives as "0A" and leaves as "a". The sign is split
    // off first, or it would hide the leading zeros.
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return negative ? "-" + digits : digits;
}
