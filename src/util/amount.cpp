/*
 * Converts between fees and rates per 1000 bytes in integer arithmetic, with the constructor and
 * GetFee each multiplying before they divide so that precision is lost only in the final
 * truncation.
 */
#include "util/amount.h"

#include "util/format.h"

const std::string strCurrencyUnit = "QVX";

namespace {
// a * b in two's-complement 64-bit arithmetic: wraps instead of overflowing.
int64_t WrappingMul(int64_t a, int64_t b)
{
    // Unsigned multiplication is defined to wrap, whereas signed overflow would be undefined
    // behaviour.
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
} // namespace

CFeeRate::CFeeRate(CAmount nFeePaid, size_t nBytes)
{
    const int64_t nSize = static_cast<int64_t>(nBytes);
    // A fee of 1000 over 250 bytes gives 1000 * 1000 / 250 = 4000.
    nPiltsPerK = nSize > 0 ? WrappingMul(nFeePaid, 1000) / nSize : 0;
}

CAmount CFeeRate::GetFee(size_t nBytes) const
{
    CAmount nFee = WrappingMul(nPiltsPerK, static_cast<int64_t>(nBytes)) / 1000;
    // With rate 500 and 1 byte, 500 / 1000 truncates to 0, so the fee becomes 500. Size 0 takes
    // the same path.
    if (nFee == 0 && nPiltsPerK > 0) nFee = nPiltsPerK;
    return nFee;
}

std::string CFeeRate::ToString() const
{
    return FormatToString("%d.%08d %s/kB", nPiltsPerK / PILTS_PER_COIN, nPiltsPerK % PILTS_PER_COIN, strCurrencyUnit);
}
