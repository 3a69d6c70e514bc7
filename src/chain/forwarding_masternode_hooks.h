// A base for the layers that each answer some of validation's questions to the masternode layer
// (sporks, locks, payees): every question goes to the hooks installed before, unless the subclass
// answers it itself. A layer installs itself with
// SetMasternodeLayerHooks(std::make_shared<Mine>(GetMasternodeLayerHooks())).
#ifndef ZORVANE_CHAIN_FORWARDING_MASTERNODE_HOOKS_H
#define ZORVANE_CHAIN_FORWARDING_MASTERNODE_HOOKS_H

#include "chain/masternode_hooks.h"

#include <memory>
#include <utility>

class CForwardingMasternodeLayerHooks : public CMasternodeLayerHooks
{
public:
    explicit CForwardingMasternodeLayerHooks(std::shared_ptr<const CMasternodeLayerHooks> next)
        : next(std::move(next))
    {
    }

    bool IsSporkActive(int nSporkID) const override { return next->IsSporkActive(nSporkID); }
    int64_t GetSporkValue(int nSporkID) const override { return next->GetSporkValue(nSporkID); }
    bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet) const override
    {
        return next->GetLockedOutPointTxHash(outpoint, hashTxRet);
    }
    bool HasTxLockRequest(const uint256& txHash) const override { return next->HasTxLockRequest(txHash); }
    bool IsTxLockRequestValid(const CTransaction& tx) const override { return next->IsTxLockRequestValid(tx); }
    bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const override
    {
        return next->GetBlockPayeeScript(nBlockHeight, payeeRet);
    }
    bool FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet) const override
    {
        return next->FindInfoByPayee(payee, nProtocolVersionRet);
    }
    bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward,
                           std::string& strErrorRet) const override
    {
        return next->IsBlockValueValid(block, nBlockHeight, blockReward, strErrorRet);
    }
    bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const override
    {
        return next->IsBlockPayeeValid(txNew, nBlockHeight, blockReward);
    }

protected:
    const std::shared_ptr<const CMasternodeLayerHooks> next;
};

#endif // ZORVANE_CHAIN_FORWARDING_MASTERNODE_HOOKS_H
