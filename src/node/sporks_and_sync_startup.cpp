#include "node/sporks_and_sync_startup.h"

#include "chain/validation_interface.h"
#include "masternode/masternode_sync.h"
#include "masternode/nx_notification_interface.h"
#include "masternode/spork_manager.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "node/block_import_thread.h"
#include "node/forwarding_startup_hooks.h"
#include "util/process_settings.h"
#include "util/threads.h"

#include <boost/thread/thread.hpp>

#include <memory>
#include <utility>

namespace {

// The earlier hooks answer all but the key test, the listener and the maintenance thread (they add
// their own threads first).
class CSporkStartupHooks : public CForwardingStartupHooks
{
public:
    using CForwardingStartupHooks::CForwardingStartupHooks;

    bool SetSporkPrivKey(const std::string& strKey) override { return sporkRegistry.SetPrivKey(strKey); }
    // The layer's one listener; start-up owns it and keeps it until shutdown.
    std::unique_ptr<CValidationInterface> CreateNotificationInterface(CConnman* connman) override
    {
        auto created = std::make_unique<CNXNotificationInterface>(connman);
        listener = created.get();
        return created;
    }
    void SendInitialTip() override
    {
        next->SendInitialTip();
        if (listener != nullptr) listener->SendInitialTip();
        // A re-index or an import brings the chain up after start-up, with no tip notice at its end.
        RunAfterBlockImport(NotifyActiveTipHeight);
    }
    void StartMixingThreads(boost::thread_group& threadGroup, CConnman* connman) override
    {
        next->StartMixingThreads(threadGroup, connman);
        if (fLiteMode) return;
        // The first tick runs here, so that a node past its initial download is synchronised before
        // it serves peers or commands.
        syncTracker.ProcessTick(connman);
        threadGroup.create_thread([connman] { RunTracedThread("cp", [connman] { ThreadMixingMaintenance(connman); }); });
    }

private:
    CNXNotificationInterface* listener = nullptr; // start-up thread only
};

} // namespace

void InstallSporksAndSyncStartup()
{
    SetMasternodeStartupHooks(std::make_shared<CSporkStartupHooks>(MasternodeLayer()));
}
