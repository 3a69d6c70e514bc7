#include "masternode/collateral_lookup.h"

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

void SetCollateralLookup(std::shared_ptr<const CCollateralLookup> lookup)
{
    std::atomic_store(&installedLookup, std::move(lookup));
}

std::shared_ptr<const CCollateralLookup> GetCollateralLookup()
{
    static const auto defaults = std::make_shared<const CCollateralLookup>();
    auto lookup = std::atomic_load(&installedLookup);
    return lookup ? lookup : defaults;
}
