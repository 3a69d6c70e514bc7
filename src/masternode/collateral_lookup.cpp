/*
 * Answers reads of a masternode's collateral from the node's chain state or from two in-memory
 * maps. The base class forwards to the global chain queries, while the stored kind overrides its
 * three reads and is filled through Add. Readers fetch the installed object, or a shared default,
 * and the pointer they hold keeps it alive if another is installed meanwhile.
 */
#include "masternode/collateral_lookup.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "validation/chainstate_queries.h"

#include <atomic>

namespace {
std::shared_ptr<const CCollateralLookup> installedLookup;
} // namespace

bool CCollateralLookup::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    return GetUTXOCoin(outpoint, coin);
}

bool CCollateralLookup::GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const
{
    return GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true);
}

int CCollateralLookup::GetConfirmations(const COutPoint& outpoint) const
{
    return GetUTXOConfirmations(outpoint);
}

bool CStoredCollaterals::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    const auto it = coins.find(outpoint);
    if (it == coins.end()) return false;
    coin = it->second;
    return true;
}

bool CStoredCollaterals::GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const
{
    const auto it = txs.find(hash);
    if (it == txs.end()) return false;
    tx = it->second.first;
    hashBlock = it->second.second;
    return true;
}

int CStoredCollaterals::GetConfirmations(const COutPoint& outpoint) const
{
    const auto it = coins.find(outpoint);
    if (it == coins.end()) return -1;
    LOCK(cs_main);
    // The tip's own block counts: a coin of height 100 under a tip of 105 gives 105 + 1 - 100 = 6.
    return chainActive.Height() + 1 - static_cast<int>(it->second.nHeight);
}

void CStoredCollaterals::Add(const CTransaction& tx, uint32_t nIndex, int nHeight, const uint256& hashBlock)
{
    // An index past the outputs throws here, before either map changes; adding the same outpoint
    // again replaces its coin.
    coins[COutPoint(tx.GetHash(), nIndex)] = Coin(tx.vout.at(nIndex), nHeight, false);
    txs[tx.GetHash()] = {tx, hashBlock};
}

void SetCollateralLookup(std::shared_ptr<const CCollateralLookup> lookup)
{
    // Other threads may be reading, so installedLookup is touched through the atomic functions
    // alone.
    std::atomic_store(&installedLookup, std::move(lookup));
}

std::shared_ptr<const CCollateralLookup> GetCollateralLookup()
{
    static const auto defaults = std::make_shared<const CCollateralLookup>();
    auto lookup = std::atomic_load(&installedLookup);
    return lookup ? lookup : defaults;
}
