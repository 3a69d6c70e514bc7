// The script number: a signed 64-bit value whose byte form is the little-endian magnitude with the
// sign in the top bit of the last byte (zero is no bytes; -1 is 81; 128 is 80 00; -128 is 80 80).
// All script arithmetic and counting runs on it.
#ifndef ZORVANE_PRIMITIVES_SCRIPT_NUM_H
#define ZORVANE_PRIMITIVES_SCRIPT_NUM_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// Bytes that cannot be read as a script number ("script number overflow", "non-minimally encoded
// script number").
class scriptnum_error : public std::runtime_error
{
public:
    explicit scriptnum_error(const std::string& str) : std::runtime_error(str) {}
};

class CScriptNum
{
public:
    // The byte limit of numbers the interpreter reads (lock-time checks pass 5).
    static constexpr size_t nDefaultMaxNumSize = 4;

    explicit CScriptNum(int64_t n) : m_value(n) {}

    // Reads vch. Throws scriptnum_error when it has more than nMaxNumSize bytes, or, with
    // fRequireMinimal, when a shorter form exists (a trailing 00 or 80 that carries no sign bit
    // of its own, negative zero included). nMaxNumSize must be at most 8.
    CScriptNum(const std::vector<unsigned char>& vch, bool fRequireMinimal,
               size_t nMaxNumSize = nDefaultMaxNumSize);

    // The shortest byte form of value.
    static std::vector<unsigned char> serialize(int64_t value);

    // The value clamped to the 32-bit signed range.
    int getint() const
    {
        if (m_value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (m_value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(m_value);
    }
    int64_t GetInt64() const { return m_value; }
    std::vector<unsigned char> getvch() const { return serialize(m_value); }

    // clang-format off
    bool operator==(int64_t rhs) const { return m_value == rhs; }
    bool operator!=(int64_t rhs) const { return m_value != rhs; }
    bool operator<=(int64_t rhs) const { return m_value <= rhs; }
    bool operator< (int64_t rhs) const { return m_value <  rhs; }
    bool operator>=(int64_t rhs) const { return m_value >= rhs; }
    bool operator> (int64_t rhs) const { return m_value >  rhs; }
    bool operator==(const CScriptNum& rhs) const { return m_value == rhs.m_value; }
    bool operator!=(const CScriptNum& rhs) const { return m_value != rhs.m_value; }
    bool operator<=(const CScriptNum& rhs) const { return m_value <= rhs.m_value; }
    bool operator< (const CScriptNum& rhs) const { return m_value <  rhs.m_value; }
    bool operator>=(const CScriptNum& rhs) const { return m_value >= rhs.m_value; }
    bool operator> (const CScriptNum& rhs) const { return m_value >  rhs.m_value; }
    // clang-format on

    // Overflow of the 64-bit value is a programming error: interpreter operands have at most
    // 5 bytes, so their sums and differences always fit.
    CScriptNum operator+(int64_t rhs) const { return CScriptNum(*this) += rhs; }
    CScriptNum operator-(int64_t rhs) const { return CScriptNum(*this) -= rhs; }
    CScriptNum operator+(const CScriptNum& rhs) const { return *this + rhs.m_value; }
    CScriptNum operator-(const CScriptNum& rhs) const { return *this - rhs.m_value; }
    CScriptNum operator&(int64_t rhs) const { return CScriptNum(m_value & rhs); }
    CScriptNum operator&(const CScriptNum& rhs) const { return CScriptNum(m_value & rhs.m_value); }

    CScriptNum operator-() const
    {
        assert(m_value != std::numeric_limits<int64_t>::min());
        return CScriptNum(-m_value);
    }

    CScriptNum& operator+=(int64_t rhs)
    {
        assert(rhs == 0 || (rhs > 0 && m_value <= std::numeric_limits<int64_t>::max() - rhs) ||
               (rhs < 0 && m_value >= std::numeric_limits<int64_t>::min() - rhs));
        m_value += rhs;
        return *this;
    }
    CScriptNum& operator-=(int64_t rhs)
    {
        assert(rhs == 0 || (rhs > 0 && m_value >= std::numeric_limits<int64_t>::min() + rhs) ||
               (rhs < 0 && m_value <= std::numeric_limits<int64_t>::max() + rhs));
        m_value -= rhs;
        return *this;
    }
    CScriptNum& operator+=(const CScriptNum& rhs) { return *this += rhs.m_value; }
    CScriptNum& operator-=(const CScriptNum& rhs) { return *this -= rhs.m_value; }
    CScriptNum& operator&=(int64_t rhs)
    {
        m_value &= rhs;
        return *this;
    }
    CScriptNum& operator&=(const CScriptNum& rhs) { return *this &= rhs.m_value; }

    CScriptNum& operator=(int64_t rhs)
    {
        m_value = rhs;
        return *this;
    }

private:
    int64_t m_value;
};

#endif // ZORVANE_PRIMITIVES_SCRIPT_NUM_H
