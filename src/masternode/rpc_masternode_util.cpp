/*
 * Small helpers behind the masternode commands: a wallet check that throws, a lookup of configured
 * entries and their collateral outpoint, and a status object that callers return or extend.
 */
#include "masternode/rpc_masternode_util.h"

#include "rpc/wallet_seam.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <cstdlib>

void EnsureUnlockedWalletForMasternodes()
{
    // Must come first: without a wallet it throws before pwalletMain is dereferenced for its lock.
    CheckWalletAvailable(false);
    LOCK(pwalletMain->cs_wallet);
    CheckWalletUnlocked();
}

const CMasternodeConfEntry* FindConfEntry(const std::string& strAlias)
{
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        if (entry.alias == strAlias) return &entry;
    }
    return nullptr;
}

COutPoint ConfEntryOutpoint(const CMasternodeConfEntry& entry)
{
    // Index text "1" gives output 1; text with no leading number gives 0.
    return COutPoint(uint256S(entry.txHash), static_cast<uint32_t>(std::atoi(entry.outputIndex.c_str())));
}

UniValue StartStatusObject(const std::string& strAlias, bool fSuccess, const std::string& strError,
                           const std::string& strFailedResult)
{
    UniValue status(UniValue::VOBJ);
    status.pushKV("alias", strAlias);
    status.pushKV("result", fSuccess ? "successful" : strFailedResult);
    if (!fSuccess) status.pushKV("errorMessage", strError);
    return status;
}
