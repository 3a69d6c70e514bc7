/*
 * Connects the global governance store to the places where the rest of the node asks questions or
 * announces events. Each of the three adapter classes answers the governance questions itself and
 * is built around the object installed before it, so InstallGovernanceLayer forms a chain in which
 * the newest layer is asked first. Events take another way: messages, tip changes, list changes
 * and maintenance steps reach callbacks that capture nothing and act on the same store. Neither
 * adapters nor callbacks keep governance state of their own, so locking is left to the store,
 * except where a callback writes one of its fields directly.
 */
#include "governance/governance_layer.h"

#include "governance/governance_manager.h"
#include "governance/rpc_governance_commands.h"
#include "governance/superblock_seam.h"
#include "masternode/forwarding_sync_data_sources.h"
#include "masternode/masternode_man.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "net/connman.h"
#include "p2p/extension_handlers.h"
#include "p2p/forwarding_inventory_payloads.h"
#include "p2p/forwarding_inventory_stores.h"

#include <memory>

namespace {

class CGovernanceInventoryStores : public CForwardingInventoryStores
{
public:
    using CForwardingInventoryStores::CForwardingInventoryStores;

    // Takes every inv without looking at its type or asking next, so the store's own
    // ConfirmInventoryRequest has to cope with types that are not governance's.
    bool ConfirmInventoryRequest(const CInv& inv) override { return governance.ConfirmInventoryRequest(inv); }
    void NoteInventoryRequested(const CInv& inv, int32_t nPeer) override
    {
        if (inv.type == MSG_GOVERNANCE_OBJECT || inv.type == MSG_GOVERNANCE_OBJECT_VOTE) {
            governance.NoteInventoryRequested(inv, nPeer);
        } else {
            next->NoteInventoryRequested(inv, nPeer);
        }
    }
    void ForgetPeerRequests(int32_t nPeer) override
    {
        // Not an either-or as in NoteInventoryRequested: one peer can have open requests in both
        // layers, so both must forget it.
        governance.ForgetPeer(nPeer);
        next->ForgetPeerRequests(nPeer);
    }
};

class CGovernanceInventoryPayloads : public CForwardingInventoryPayloads
{
public:
    using CForwardingInventoryPayloads::CForwardingInventoryPayloads;

    bool KnowsObjectHash(const uint256& hash) const override { return governance.KnowsObjectHash(hash); }
    bool SerializeObjectByHash(const uint256& hash, CDataStream& payload) const override
    {
        return governance.SerializeObjectByHash(hash, payload);
    }
    bool KnowsVoteHash(const uint256& hash) const override { return governance.KnowsVoteHash(hash); }
    bool SerializeVoteByHash(const uint256& hash, CDataStream& payload) const override
    {
        return governance.SerializeVoteByHash(hash, payload);
    }
};

class CGovernanceSyncSources : public CForwardingSyncDataSources
{
public:
    using CForwardingSyncDataSources::CForwardingSyncDataSources;

    int RequestObjectVotesFromPeer(CNode* pnode, CConnman& connman) override
    {
        return governance.RequestObjectVotesFromPeer(pnode, connman);
    }
    int GetKnownVoteCount() const override { return governance.GetKnownVoteCount(); }
};

// Masternodes joined: what waited for them is tried again; masternodes left: their votes go.
// The list calls without its lock; the network is needed to relay what is taken.
void OnMasternodeListChanged(bool fAdded, bool fRemoved)
{
    // Objects go before votes, because a held-back vote can only be attached once its parent
    // object is in the store.
    if (fAdded && g_connman) {
        governance.RecheckOrphanObjects(*g_connman);
        governance.RecheckOrphanVotes(*g_connman);
    }
    if (fRemoved) governance.UpdateCachesAndClean();
}

} // namespace

void InstallGovernanceLayer()
{
    SetExtensionMessageHandler(ExtensionHandler::GOVERNANCE,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   governance.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    // Each Get must run before the matching Set replaces the object, so that the wrapper holds the
    // earlier one. A second run of this function would wrap governance around itself.
    SetInventoryStores(std::make_shared<CGovernanceInventoryStores>(GetInventoryStores()));
    SetInventoryPayloads(std::make_shared<CGovernanceInventoryPayloads>(GetInventoryPayloads()));
    SetSyncDataSources(std::make_shared<CGovernanceSyncSources>(GetSyncDataSources()));
    InstallGovernanceSuperblocks();
    {
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.notifyGovernance = OnMasternodeListChanged;
    }
    SetTipSubscriber(TipSubscriber::GOVERNANCE,
                     [](const CBlockIndex* pindexNew, CConnman* connman) { governance.UpdatedBlockTip(pindexNew, connman); });
    SetTipHeightSubscriber(TipSubscriber::GOVERNANCE, [](int nHeight) {
        // This path sets only the height; unlike UpdatedBlockTip it does not retry postponed
        // objects.
        LOCK(governance.cs);
        governance.nCachedBlockHeight = nHeight;
    });
    UpdateMaintenanceStores([](MaintenanceStores& stores) {
        stores.governanceMaintenance = [](CConnman& connman) { governance.RunMaintenance(connman); };
    });
    BindGovernanceInfoRPCCommands();
    BindGObjectRPCCommand();
}
