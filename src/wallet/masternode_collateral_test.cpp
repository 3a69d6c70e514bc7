/*
 * Keeps one process-wide replaceable predicate; while none is installed, only the output's value
 * decides and the outpoint is ignored.
 */
#include "wallet/masternode_collateral_test.h"

#include "wallet/cloakpay_denominations.h"

#include <utility>

namespace {
MasternodeCollateralTest installedTest;
} // namespace

void SetMasternodeCollateralTest(MasternodeCollateralTest test) { installedTest = std::move(test); }

bool IsMasternodeCollateralOutput(const COutPoint& outpoint, const CTxOut& out)
{
    if (installedTest) return installedTest(outpoint, out);
    return out.nValue == MASTERNODE_COLLATERAL;
}
