// A base for the layers that each answer some of the mixing broadcast checks: every call goes to
// the hooks installed before, unless the subclass answers it itself. A layer installs itself with
// SetMixingBroadcastHooks(std::make_shared<Mine>(GetMixingBroadcastHooks())).
#ifndef ZORVANE_P2P_FORWARDING_MIXING_BROADCAST_HOOKS_H
#define ZORVANE_P2P_FORWARDING_MIXING_BROADCAST_HOOKS_H

#include "p2p/mixing_broadcast.h"

#include <memory>
#include <utility>

class CForwardingMixingBroadcastHooks : public CMixingBroadcastHooks
{
public:
    explicit CForwardingMixingBroadcastHooks(std::shared_ptr<CMixingBroadcastHooks> next) : next(std::move(next)) {}

    bool CopyMasternode(const COutPoint& outpoint, CMasternodeMixingInfo& info) const override
    {
        return next->CopyMasternode(outpoint, info);
    }
    void BlockMixingTx(const COutPoint& outpoint) override { next->BlockMixingTx(outpoint); }
    void StoreNXTX(const CNocmixBroadcastTx& nxtx) override { next->StoreNXTX(nxtx); }

protected:
    const std::shared_ptr<CMixingBroadcastHooks> next;
};

#endif // ZORVANE_P2P_FORWARDING_MIXING_BROADCAST_HOOKS_H
