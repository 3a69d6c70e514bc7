// The fees the wallet pays: the least the node's policy requires, and what it chooses to pay.
#include "chain/chain_settings.h"
#include "mempool/txmempool.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <algorithm>

CAmount CWallet::GetRequiredFee(unsigned int nTxBytes)
{
    return std::max(minTxFee.GetFee(nTxBytes), minRelayTxFee.GetFee(nTxBytes));
}

CAmount CWallet::GetMinimumFee(unsigned int nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool)
{
    CAmount nFeeNeeded = payTxFee.GetFee(nTxBytes);
    if (nFeeNeeded == 0) {
        int nFoundAtTarget = static_cast<int>(nConfirmTarget);
        nFeeNeeded = pool.EstimateSmartFee(static_cast<int>(nConfirmTarget), &nFoundAtTarget).GetFee(nTxBytes);
        if (nFeeNeeded == 0) nFeeNeeded = fallbackFee.GetFee(nTxBytes);
    }
    nFeeNeeded = std::max(nFeeNeeded, GetRequiredFee(nTxBytes));
    return std::min(nFeeNeeded, maxTxFee);
}
