/*
 * Puts a wrapper around the start-up hooks installed so far. The key test is answered by
 * sporkRegistry, and the other overrides pass their arguments and results through unchanged.
 * Wrappers can be stacked this way, each one holding the hooks that were there before it.
 */
#include "node/spork_key_hook.h"

#include "chain/validation_interface.h"
#include "masternode/spork_manager.h"
#include "node/masternode_startup_hooks.h"

#include <memory>
#include <utility>

namespace {

// The earlier hooks answer all but the key test.
class CSporkStartupHooks : public CMasternodeStartupHooks
{
public:
    // The argument must not be null, as the forwarding methods use it unchecked.
    explicit CSporkStartupHooks(std::shared_ptr<CMasternodeStartupHooks> next) : next(std::move(next)) {}

    bool SetSporkPrivKey(const std::string& strKey) override { return sporkRegistry.SetPrivKey(strKey); }
    bool ReadMasternodeConfig(std::string& strError) override { return next->ReadMasternodeConfig(strError); }
    std::unique_ptr<CValidationInterface> CreateNotificationInterface(CConnman* connman) override
    {
        return next->CreateNotificationInterface(connman);
    }
    void SetLocalMasternodeKeys(const CKey& key, const CPubKey& pubKey) override
    {
        // LocalMasternodePubKey is not overridden here, so the base part of this object needs the
        // keys as well as the wrapped hooks.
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

private:
    // Shared ownership keeps the earlier hooks alive once this object has taken their place.
    std::shared_ptr<CMasternodeStartupHooks> next;
};

} // namespace

void InstallSporkKeyHook()
{
    // MasternodeLayer is read before the replacement, so the wrapper gets the earlier hooks and
    // not itself. A second call would add another layer.
    SetMasternodeStartupHooks(std::make_shared<CSporkStartupHooks>(MasternodeLayer()));
}
