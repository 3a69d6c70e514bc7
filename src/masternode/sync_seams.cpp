/*
 * Plugs the synchronisation tracker into the mining, network and RPC layers, so that they reach it
 * through hooks, a query and a message handler that forward to the global syncTracker.
 */
#include "masternode/masternode_sync.h"
#include "masternode/rpc_masternode_commands.h"
#include "masternode/sporks_and_sync.h"

#include "mining/forwarding_mining_hooks.h"
#include "net/masternode_sync_state.h"
#include "p2p/extension_handlers.h"

#include <memory>

namespace {

// How far the synchronisation got, for block templates and the miners; the hooks installed before
// add the payments.
class CSyncMiningHooks : public CForwardingMasternodeMiningHooks
{
public:
    using CForwardingMasternodeMiningHooks::CForwardingMasternodeMiningHooks;

    int GetSyncStage() const override { return syncTracker.GetStage(); }
};

} // namespace

void InstallSyncSeams()
{
    // Wraps the hooks installed at this moment, so those that should stay reachable must be set
    // before this call. Hooks set later must wrap these in turn, or the stage override is lost.
    SetMasternodeMiningHooks(std::make_shared<CSyncMiningHooks>(GetMasternodeMiningHooks()));
    SetMasternodeSyncFinishedQuery([] { return syncTracker.IsSynced(); });
    SetExtensionMessageHandler(ExtensionHandler::MASTERNODE_SYNC,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman&) {
                                   syncTracker.ProcessMessage(pfrom, strCommand, vRecv);
                               });
    BindMnsyncRPCCommand();
}
