/*
 * Connects the global masternode list to the rest of the node by installing handlers and adapter
 * objects into its seams. The adapters hold no state: their calls go on to masternodeRegistry or
 * localMasternode, and the registry methods behind the lookups do their own locking.
 * InstallMasternodeLayer hands everything over in one pass, after which messages, inventory
 * questions, mixing checks and new tips reach the list this way.
 */
#include "masternode/masternode_layer.h"

#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/payment_seams.h"
#include "masternode/rpc_masternode_commands.h"
#include "masternode/sporks_and_sync.h"
#include "masternode/swiftlock_seams.h"
#include "masternode/sync_data_sources.h"
#include "masternode/tip_subscribers.h"
#include "net/masternode_requests.h"
#include "p2p/extension_handlers.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"
#include "p2p/mixing_broadcast.h"

#include <memory>

namespace {

class CMasternodeListStores : public CInventoryStores
{
public:
    bool KnowsAnnouncement(const uint256& hash) const override { return masternodeRegistry.KnowsSeenAnnouncement(hash); }
    bool KnowsPing(const uint256& hash) const override { return masternodeRegistry.KnowsSeenPing(hash); }
    bool KnowsVerification(const uint256& hash) const override
    {
        return masternodeRegistry.KnowsSeenVerification(hash);
    }
    bool IsUnderRecovery(const uint256& hash) const override { return masternodeRegistry.IsUnderRecovery(hash); }
};

// A false answer means the hash is not stored, and nothing has then been written to the payload.
class CMasternodeListPayloads : public CInventoryPayloads
{
public:
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const override
    {
        return masternodeRegistry.CopySeenAnnouncement(hash, payload);
    }
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const override
    {
        return masternodeRegistry.CopySeenPing(hash, payload);
    }
    bool CopySeenVerification(const uint256& hash, CDataStream& payload) const override
    {
        return masternodeRegistry.CopySeenVerification(hash, payload);
    }
};

class CMasternodeListMixingHooks : public CMixingBroadcastHooks
{
public:
    bool CopyMasternode(const COutPoint& outpoint, CMasternodeMixingInfo& info) const override
    {
        // Works on a copy of the entry, so both fields come from the same moment and are read
        // without the list's lock. info is left alone when the outpoint is not listed.
        CMasternode mn;
        if (!masternodeRegistry.CopyMasternode(outpoint, mn)) return false;
        info.fMixingTxAllowed = mn.fMixingTxAllowed;
        info.pubKeyMasternode = mn.pubKeyMasternode;
        return true;
    }
    // The registry reports whether the outpoint was listed; this hook returns nothing, so an
    // unknown one passes silently.
    void BlockMixingTx(const COutPoint& outpoint) override { masternodeRegistry.BlockMixingTx(outpoint); }
};

// The rest keeps the answers of empty payment and governance stores.
class CLocalMasternodeSyncSources : public CSyncDataSources
{
public:
    void ManageLocalMasternode(CConnman& connman) override { localMasternode.ManageState(connman); }
};

} // namespace

void InstallMasternodeLayer()
{
    // The lambdas installed here capture nothing, because the registry is a global; no object has
    // to be kept alive for them.
    SetExtensionMessageHandler(ExtensionHandler::MASTERNODE_LIST,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   masternodeRegistry.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    SetInventoryStores(std::make_shared<CMasternodeListStores>());
    SetInventoryPayloads(std::make_shared<CMasternodeListPayloads>());
    SetMixingBroadcastHooks(std::make_shared<CMasternodeListMixingHooks>());
    SetScheduledMnbRequestSource([] { return masternodeRegistry.TakeScheduledMnbRequest(); });
    SetTipSubscriber(TipSubscriber::MASTERNODE_LIST,
                     [](const CBlockIndex* pindexNew, CConnman*) { masternodeRegistry.UpdatedBlockTip(pindexNew); });
    // A height on its own just updates the cached value; CheckSameAddr and the last-paid refresh
    // hang on the tip subscriber above.
    SetTipHeightSubscriber(TipSubscriber::MASTERNODE_LIST,
                           [](int nHeight) { masternodeRegistry.nCachedBlockHeight = nHeight; });
    SetSyncDataSources(std::make_shared<CLocalMasternodeSyncSources>());
    InstallMasternodePayments();
    BindMasternodeRPCCommands();
    // Sporks and the synchronisation wrap the stores installed above, so they come after them.
    InstallSporksAndSync();
    InstallSwiftLock();
}
