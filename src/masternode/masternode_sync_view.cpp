/*
 * Answers the stage questions with one fresh read of the installed stage each, so two calls in a
 * row may see different stages. The progress bump alone goes straight to syncTracker.
 */
#include "masternode/masternode_sync_view.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "masternode/masternode_constants.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"

bool IsBlockchainSynced()
{
    const int nStage = GetMasternodeSyncStage();
    // The comparison holds only while the stage constants rise in the order in which the stages
    // are passed.
    return nStage > MASTERNODE_SYNC_WAITING;
}

bool IsMasternodeListSynced()
{
    const int nStage = GetMasternodeSyncStage();
    return nStage > MASTERNODE_SYNC_LIST;
}

bool IsWinnersListSynced()
{
    return GetMasternodeSyncStage() > MASTERNODE_SYNC_MNW;
}

bool IsSynced()
{
    return GetMasternodeSyncStage() == MASTERNODE_SYNC_FINISHED;
}

void BumpAssetLastTime(const std::string& strCaller)
{
    syncTracker.BumpAssetLastTime(strCaller);
}

int MinPaymentProtocol()
{
    return IsSporkActive(SPORK_10_MASTERNODE_PAY_UPDATED_NODES) ? MASTERNODE_PROTOCOL_CURRENT
                                                                 : MASTERNODE_PROTOCOL_PREVIOUS;
}
