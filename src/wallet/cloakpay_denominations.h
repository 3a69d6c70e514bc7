// The standard CloakPay denominations and collateral values: the amounts mixing sessions work in.
// Plain functions of their inputs; the mixing layer above reuses them.
#ifndef ZORVANE_WALLET_CLOAKPAY_DENOMINATIONS_H
#define ZORVANE_WALLET_CLOAKPAY_DENOMINATIONS_H

#include "util/amount.h"

#include <vector>

// What a mixing session charges a participant.
inline constexpr CAmount CLOAKPAY_COLLATERAL = 100000;
// Collateral values are multiples of CLOAKPAY_COLLATERAL above it, up to this.
inline constexpr CAmount CLOAKPAY_MAX_COLLATERAL = 4 * CLOAKPAY_COLLATERAL;

// The collateral a masternode locks: 10000 QVX. Mixing leaves such a coin alone on a masternode.
inline constexpr CAmount MASTERNODE_COLLATERAL = 10000 * PILTS_PER_COIN;

// The standard denominations, largest first: 10, 1, 0.1 and 0.01 QVX, each a ten-thousandth more.
// Bit i of a denomination bit set stands for element i.
const std::vector<CAmount>& GetStandardDenominations();
// The smallest standard denomination.
CAmount GetSmallestDenomination();

bool IsStandardDenomination(CAmount nAmount);
// Above CLOAKPAY_COLLATERAL, at most CLOAKPAY_MAX_COLLATERAL, and a multiple of CLOAKPAY_COLLATERAL.
bool IsCollateralValue(CAmount nAmount);
// The indexes of the set bits of nDenomBits below the number of denominations, in increasing
// order, into vecIndexesRet (cleared first); false when none is set. A set at or above 2 to the
// number of denominations is false with vecIndexesRet untouched; a negative one (it travels as a
// signed number) is read through its low bits.
bool DecodeDenominationBits(int nDenomBits, std::vector<int>& vecIndexesRet);

#endif // ZORVANE_WALLET_CLOAKPAY_DENOMINATIONS_H
