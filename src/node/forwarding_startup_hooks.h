// A base for the layers that each add to the node's start-up and shutdown: every call goes to the
// hooks installed before, unless the subclass adds its own (calling next first where the earlier
// layer's work must come first). A layer installs itself with
// SetMasternodeStartupHooks(std::make_shared<Mine>(MasternodeLayer())).
#ifndef ZORVANE_NODE_FORWARDING_STARTUP_HOOKS_H
#define ZORVANE_NODE_FORWARDING_STARTUP_HOOKS_H

#include "node/masternode_startup_hooks.h"

#include <memory>
#include <utility>

class CForwardingStartupHooks : public CMasternodeStartupHooks
{
public:
    explicit CForwardingStartupHooks(std::shared_ptr<CMasternodeStartupHooks> next) : next(std::move(next)) {}

    bool ReadMasternodeConfig(std::string& strError) override { return next->ReadMasternodeConfig(strError); }
    bool SetSporkPrivKey(const std::string& strKey) override { return next->SetSporkPrivKey(strKey); }
    std::unique_ptr<CValidationInterface> CreateNotificationInterface(CConnman* connman) override
    {
        return next->CreateNotificationInterface(connman);
    }
    void SetLocalMasternodeKeys(const CKey& key, const CPubKey& pubKey) override
    {
        CMasternodeStartupHooks::SetLocalMasternodeKeys(key, pubKey); // for LocalMasternodePubKey
        next->SetLocalMasternodeKeys(key, pubKey);
    }
    std::vector<CMasternodeCollateral> ConfiguredCollaterals() const override { return next->ConfiguredCollaterals(); }
    void InitDenominations() override { next->InitDenominations(); }
    bool LoadCacheFiles() override { return next->LoadCacheFiles(); }
    void SendInitialTip() override { next->SendInitialTip(); }
    void StartMixingThreads(boost::thread_group& threadGroup, CConnman* connman) override
    {
        next->StartMixingThreads(threadGroup, connman);
    }
    void DumpCacheFiles() override { next->DumpCacheFiles(); }

protected:
    const std::shared_ptr<CMasternodeStartupHooks> next;
};

#endif // ZORVANE_NODE_FORWARDING_STARTUP_HOOKS_H
