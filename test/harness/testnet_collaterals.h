// The test network's collaterals ("-testcollaterals"): regtest's whole supply can never reach a
// masternode collateral, so the listed outpoints are read as coins of exactly MASTERNODE_COLLATERAL
// by the masternode layer's collateral lookup, while they are unspent on the active chain. Their
// scripts, heights and confirmations stay the chain's; balances, the pool, block checks and every
// other reader of coins see the real values.
#ifndef ZORVANE_TEST_HARNESS_TESTNET_COLLATERALS_H
#define ZORVANE_TEST_HARNESS_TESTNET_COLLATERALS_H

#include "masternode/collateral_lookup.h"
#include "primitives/transaction.h"

#include <memory>
#include <set>
#include <string>

// The outpoints of a collateral file: one "<txid>:<n>" a line (txid in 64 hex digits, n decimal),
// blank lines and lines starting with '#' skipped. False with strError naming the file, the line
// and what was wrong; outpointsRet then holds nothing.
bool ReadCollateralList(const std::string& strPath, std::set<COutPoint>& outpointsRet, std::string& strError);

// A lookup over the chain's: the listed outpoints read as collaterals, everything else as the
// chain has it. Any thread (the set is fixed at construction); the chain's lookup takes cs_main.
class CTestnetCollaterals : public CCollateralLookup
{
public:
    CTestnetCollaterals(std::set<COutPoint> listed, std::shared_ptr<const CCollateralLookup> chain);

    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    // The listed outputs that are still unspent carry MASTERNODE_COLLATERAL; the transaction keeps
    // its real hash (its fields no longer hash to it: only their values are meant to be read).
    bool GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const override;
    int GetConfirmations(const COutPoint& outpoint) const override;

    // Listed and unspent on the active chain.
    bool IsTestCollateral(const COutPoint& outpoint) const;

private:
    const std::set<COutPoint> listed;
    const std::shared_ptr<const CCollateralLookup> chain;
};

#endif // ZORVANE_TEST_HARNESS_TESTNET_COLLATERALS_H
