#include "util/money_text.h"

#include "util/format.h"

#include <cstdint>

namespace {
bool IsBlank(char c)
{
    // The C locale's white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::string FormatAmount(CAmount n)
{
    // The magnitude in unsigned arithmetic, so that the smallest 64-bit value prints too.
    const uint64_t nAbs = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t nCoin = static_cast<uint64_t>(PILTS_PER_COIN);
    std::string str = FormatToString("%d.%08d", nAbs / nCoin, nAbs % nCoin);

    // Trim trailing zeros while the character two places back is a digit: the point stops it
    // with two decimals left.
    size_t nTrim = 0;
    for (size_t i = str.size() - 1; str[i] == '0' && IsDigit(str[i - 2]); --i) ++nTrim;
    if (nTrim) str.erase(str.size() - nTrim, nTrim);

    if (n < 0) str.insert(0u, 1, '-');
    return str;
}

bool ParseAmount(const char* pszIn, CAmount& nRet)
{
    std::string strWhole;
    int64_t nUnits = 0;
    const char* p = pszIn;
    while (IsBlank(*p)) p++;
    for (; *p; p++) {
        if (*p == '.') {
            p++;
            int64_t nMult = PILTS_PER_COIN / 10;
            while (IsDigit(*p) && nMult > 0) {
                nUnits += nMult * (*p++ - '0');
                nMult /= 10;
            }
            break;
        }
        if (IsBlank(*p)) break;
        if (!IsDigit(*p)) return false;
        strWhole.insert(strWhole.end(), *p);
    }
    for (; *p; p++)
        if (!IsBlank(*p)) return false;
    if (strWhole.size() > 10) return false; // guards the multiplication below against overflow

    int64_t nWhole = 0;
    for (char c : strWhole) nWhole = nWhole * 10 + (c - '0');
    nRet = nWhole * PILTS_PER_COIN + nUnits;
    return true;
}

bool ParseAmountString(const std::string& str, CAmount& nRet) { return ParseAmount(str.c_str(), nRet); }
