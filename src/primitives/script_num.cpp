#include "primitives/script_num.h"

CScriptNum::CScriptNum(const std::vector<unsigned char>& vch, bool fRequireMinimal, size_t nMaxNumSize)
{
    assert(nMaxNumSize <= 8);
    if (vch.size() > nMaxNumSize) throw scriptnum_error("script number overflow");
    if (fRequireMinimal && !vch.empty()) {
        // The last byte may be 00 or 80 only when the byte before it needs its top bit for the
        // magnitude; otherwise a shorter encoding exists.
        if ((vch.back() & 0x7f) == 0 && (vch.size() <= 1 || (vch[vch.size() - 2] & 0x80) == 0)) {
            throw scriptnum_error("non-minimally encoded script number");
        }
    }
    uint64_t magnitude = 0;
    for (size_t i = 0; i < vch.size(); ++i) magnitude |= static_cast<uint64_t>(vch[i]) << (8 * i);
    if (!vch.empty() && (vch.back() & 0x80)) {
        magnitude &= ~(static_cast<uint64_t>(0x80) << (8 * (vch.size() - 1)));
        // At most 63 bits are left, so the negation fits.
        m_value = -static_cast<int64_t>(magnitude);
    } else {
        m_value = static_cast<int64_t>(magnitude);
    }
}

std::vector<unsigned char> CScriptNum::serialize(int64_t value)
{
    std::vector<unsigned char> result;
    if (value == 0) return result;

    const bool neg = value < 0;
    // Unsigned negation, so that the smallest 64-bit value has a magnitude too.
    uint64_t absvalue = neg ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    while (absvalue) {
        result.push_back(static_cast<unsigned char>(absvalue & 0xff));
        absvalue >>= 8;
    }
    // The top bit of the last byte is the sign: when the magnitude takes it, one more byte holds
    // the sign alone.
    if (result.back() & 0x80) {
        result.push_back(neg ? 0x80 : 0x00);
    } else if (neg) {
        result.back() |= 0x80;
    }
    return result;
}
