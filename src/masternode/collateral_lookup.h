// Every read of a masternode's collateral goes through one lookup: the unspent coin, the funding
// transaction and the depth of the coin. The default reads the node's chain state; tests (and a
// network that can hold no collateral) install another before start-up.
#ifndef ZORVANE_MASTERNODE_COLLATERAL_LOOKUP_H
#define ZORVANE_MASTERNODE_COLLATERAL_LOOKUP_H

#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <map>
#include <memory>
#include <utility>

class CCollateralLookup
{
public:
    virtual ~CCollateralLookup() = default;

    // The unspent coin of the outpoint; false when there is none or it is spent. Takes cs_main.
    virtual bool GetCoin(const COutPoint& outpoint, Coin& coin) const;
    // The transaction of the hash and the hash of its block (unchanged for a pooled one); false
    // when it cannot be found. Takes cs_main.
    virtual bool GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const;
    // Active height + 1 - the coin's height; -1 without the coin. Takes cs_main.
    virtual int GetConfirmations(const COutPoint& outpoint) const;
};

// Collaterals held in memory, for a network that can hold none on its chain and for tests: each
// coin with its funding transaction and the hash of the block said to hold it. Filled before it is
// installed, and changed afterwards only while nothing reads it.
class CStoredCollaterals : public CCollateralLookup
{
public:
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    bool GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const override;
    // Against the active chain's height. Takes cs_main.
    int GetConfirmations(const COutPoint& outpoint) const override;

    // Output nIndex of tx as an unspent coin of nHeight, in the block hashBlock.
    void Add(const CTransaction& tx, uint32_t nIndex, int nHeight, const uint256& hashBlock);

    std::map<COutPoint, Coin> coins;
    std::map<uint256, std::pair<CTransaction, uint256>> txs;
};

// Installs the lookup; null brings back the chain state's. One call before start-up (or in a
// test); readers on other threads see either one.
void SetCollateralLookup(std::shared_ptr<const CCollateralLookup> lookup);
// The installed lookup (the chain state's when none is). Any thread.
std::shared_ptr<const CCollateralLookup> GetCollateralLookup();

#endif // ZORVANE_MASTERNODE_COLLATERAL_LOOKUP_H
