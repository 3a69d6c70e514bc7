// The money vocabulary: the amount type, its unit and bound, and the fee rate per 1000 bytes.
// Amount texts (FormatAmount, ParseAmount) live in money_text.h.
#ifndef ZORVANE_UTIL_AMOUNT_H
#define ZORVANE_UTIL_AMOUNT_H

#include <cstddef>
#include <cstdint>
#include <string>

// An amount in pilts, the smallest unit.
using CAmount = int64_t;

// Pilts in one QVX; every text form of an amount has eight decimal places.
inline constexpr CAmount PILTS_PER_COIN = 100000000;

// The largest amount an output, a sum of outputs or inputs, or a fee may reach (200000000 QVX).
inline constexpr CAmount MAX_MONEY = 200000000 * PILTS_PER_COIN;

inline constexpr bool AmountInRange(CAmount nValue) { return nValue >= 0 && nValue <= MAX_MONEY; }

// "QVX". Built before any other code runs; never changed.
extern const std::string strCurrencyUnit;

// A fee rate in pilts per 1000 bytes of serialized transaction. A plain value; nothing fails.
// Products that leave the 64-bit range wrap (they never occur for amounts within MAX_MONEY and
// sizes of real transactions).
class CFeeRate
{
public:
    CFeeRate() : nPiltsPerK(0) {}
    explicit CFeeRate(CAmount nPiltsPerKIn) : nPiltsPerK(nPiltsPerKIn) {}
    // The rate of nFeePaid over nBytes: fee * 1000 / size truncated toward zero; 0 for size 0.
    // A negative fee (lowered by prioritisation) gives a negative rate.
    CFeeRate(CAmount nFeePaid, size_t nBytes);

    // rate * size / 1000 truncated toward zero; a positive rate whose product rounds down to 0
    // yields the whole per-kilobyte rate instead. A negative rate gives 0 or less.
    CAmount GetFee(size_t nBytes) const;
    CAmount GetFeePerK() const { return GetFee(1000); }

    // "%d.%08d QVX/kB", all eight decimals kept.
    std::string ToString() const;

    friend bool operator<(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK < b.nPiltsPerK; }
    friend bool operator>(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK > b.nPiltsPerK; }
    friend bool operator==(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK == b.nPiltsPerK; }
    friend bool operator!=(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK != b.nPiltsPerK; }
    friend bool operator<=(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK <= b.nPiltsPerK; }
    friend bool operator>=(const CFeeRate& a, const CFeeRate& b) { return a.nPiltsPerK >= b.nPiltsPerK; }

    CAmount nPiltsPerK;
};

#endif // ZORVANE_UTIL_AMOUNT_H
