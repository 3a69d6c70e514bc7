/*
 * Holds the fixed table of mixing amounts and the tests built on it; bit positions and the
 * smallest amount both depend on the table's order.
 */
#include "wallet/cloakpay_denominations.h"

#include <algorithm>

const std::vector<CAmount>& GetStandardDenominations()
{
    static const std::vector<CAmount> denominations{
        (10 * PILTS_PER_COIN) + 10000, PILTS_PER_COIN + 1000, (PILTS_PER_COIN / 10) + 100,
        (PILTS_PER_COIN / 100) + 10};
    return denominations;
}

CAmount GetSmallestDenomination() { return GetStandardDenominations().back(); }

bool IsStandardDenomination(CAmount nAmount)
{
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    // Exact match only: 10 * PILTS_PER_COIN without its extra 10000 fails.
    return std::find(denominations.begin(), denominations.end(), nAmount) != denominations.end();
}

bool IsCollateralValue(CAmount nAmount)
{
    // Passes 200000, 300000 and 400000; 100000 itself fails the strict comparison.
    return nAmount > CLOAKPAY_COLLATERAL && nAmount <= CLOAKPAY_MAX_COLLATERAL && nAmount % CLOAKPAY_COLLATERAL == 0;
}

bool DecodeDenominationBits(int nDenomBits, std::vector<int>& vecIndexesRet)
{
    const int nCount = static_cast<int>(GetStandardDenominations().size());
    // With four denominations the limit is 16: 5 gives indexes 0 and 2, while -1 passes and gives
    // all four.
    if (nDenomBits >= (1 << nCount)) return false;
    vecIndexesRet.clear();
    for (int i = 0; i < nCount; ++i) {
        if ((nDenomBits & (1 << i)) != 0) vecIndexesRet.push_back(i);
    }
    return !vecIndexesRet.empty();
}
