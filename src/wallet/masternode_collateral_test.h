// Which of the wallet's outputs the masternode collateral search takes: the coins behind the
// masternode start commands and their listing (AvailableCoins with ONLY_MASTERNODE_COLLATERAL).
// The default takes an output of exactly MASTERNODE_COLLATERAL; a test network whose chain can
// hold no collateral installs another before start-up. Every other reader of the wallet's coins
// sees their real values.
#ifndef ZORVANE_WALLET_MASTERNODE_COLLATERAL_TEST_H
#define ZORVANE_WALLET_MASTERNODE_COLLATERAL_TEST_H

#include "primitives/transaction.h"

#include <functional>

// Called with cs_main and cs_wallet held: it may take cs_main again, nothing else.
using MasternodeCollateralTest = std::function<bool(const COutPoint& outpoint, const CTxOut& out)>;

// Installs the test; null brings back the default. Once before start-up (or in a test), while no
// thread searches.
void SetMasternodeCollateralTest(MasternodeCollateralTest test);
// The installed test's answer for the wallet's output at outpoint.
bool IsMasternodeCollateralOutput(const COutPoint& outpoint, const CTxOut& out);

#endif // ZORVANE_WALLET_MASTERNODE_COLLATERAL_TEST_H
