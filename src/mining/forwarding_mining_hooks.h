// A base for the layers that each answer some of the miners' questions to the masternode layer:
// every call goes to the hooks installed before, unless the subclass answers it itself. A layer
// installs itself with SetMasternodeMiningHooks(std::make_shared<Mine>(GetMasternodeMiningHooks())).
#ifndef ZORVANE_MINING_FORWARDING_MINING_HOOKS_H
#define ZORVANE_MINING_FORWARDING_MINING_HOOKS_H

#include "mining/masternode_mining_hooks.h"

#include <memory>
#include <utility>

class CForwardingMasternodeMiningHooks : public CMasternodeMiningHooks
{
public:
    explicit CForwardingMasternodeMiningHooks(std::shared_ptr<const CMasternodeMiningHooks> next)
        : next(std::move(next))
    {
    }

    void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                           CTxOut& txoutMasternodeRet, std::vector<CTxOut>& voutSuperblockRet) const override
    {
        next->FillBlockPayments(txNew, nBlockHeight, blockReward, txoutMasternodeRet, voutSuperblockRet);
    }
    int GetSyncStage() const override { return next->GetSyncStage(); }

protected:
    const std::shared_ptr<const CMasternodeMiningHooks> next;
};

#endif // ZORVANE_MINING_FORWARDING_MINING_HOOKS_H
