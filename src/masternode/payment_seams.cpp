/*
 * Connects the payment store to the node by wrapping what a seam holds at that moment, or by
 * registering a callback into the store. The three local classes override just the payment
 * questions and inherit the forwarding of the others to the earlier object. The validation and
 * mining hooks are wrapped once per process, while the remaining seams are set at each call.
 */
#include "masternode/payment_seams.h"

#include "masternode/block_payments.h"
#include "masternode/forwarding_sync_data_sources.h"
#include "masternode/masternode_payments.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "p2p/extension_handlers.h"
#include "p2p/forwarding_inventory_payloads.h"
#include "p2p/forwarding_inventory_stores.h"

#include <memory>
#include <mutex>

namespace {

// The votes and tallies peers announce; the earlier stores answer the rest.
class CPaymentInventoryStores : public CForwardingInventoryStores
{
public:
    using CForwardingInventoryStores::CForwardingInventoryStores;

    // Only a counted vote: a copy of any other is fetched and checked.
    bool KnowsPaymentVote(const uint256& hash) const override { return masternodePayments.HasSignedVote(hash); }
    // Answered from the payment store alone; the wrapped stores are not asked, even when the
    // answer is false.
    bool HasPayeesForHeight(int nHeight) const override { return masternodePayments.HasPayeesForHeight(nHeight); }
};

// The verified votes served on request; the earlier payloads serve the rest.
class CPaymentInventoryPayloads : public CForwardingInventoryPayloads
{
public:
    using CForwardingInventoryPayloads::CForwardingInventoryPayloads;

    bool CopySignedPaymentVote(const uint256& hash, CDataStream& payload) const override
    {
        return masternodePayments.CopySignedVote(hash, payload);
    }
    bool CopyPaymentBlockVotes(int nHeight, std::vector<CDataStream>& votes) const override
    {
        return masternodePayments.CopyBlockVotes(nHeight, votes);
    }
};

// The synchronisation's payment questions; the earlier sources answer the rest.
class CPaymentSyncSources : public CForwardingSyncDataSources
{
public:
    using CForwardingSyncDataSources::CForwardingSyncDataSources;

    int PaymentStorageLimit() const override { return masternodePayments.StorageLimit(); }
    bool HasEnoughPaymentData() const override { return masternodePayments.HasEnoughData(); }
    void SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman) override
    {
        masternodePayments.SyncLowDataPaymentBlocks(pnode, connman);
    }
};

} // namespace

void InstallMasternodePayments()
{
    // Validation's and the miner's hooks live for the process: wrapped once.
    static std::once_flag once;
    // call_once also makes a second caller wait until the first has finished, so nobody goes on
    // with half of the hooks in place.
    std::call_once(once, [] {
        // The getter runs before the setter, so the new hooks hold the earlier ones and not
        // themselves.
        SetMasternodeLayerHooks(std::make_shared<CMasternodePaymentHooks>(GetMasternodeLayerHooks()));
        SetMasternodeMiningHooks(std::make_shared<CMasternodePaymentMiningHooks>(GetMasternodeMiningHooks()));
    });
    // The order of installation decides who answers first: this wrapper is the outermost one until
    // something else is set.
    SetInventoryStores(std::make_shared<CPaymentInventoryStores>(GetInventoryStores()));
    SetInventoryPayloads(std::make_shared<CPaymentInventoryPayloads>(GetInventoryPayloads()));
    SetSyncDataSources(std::make_shared<CPaymentSyncSources>(GetSyncDataSources()));
    SetExtensionMessageHandler(ExtensionHandler::MASTERNODE_PAYMENTS,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   masternodePayments.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    // Replaces just the payment cleaning step inside the shared set and leaves its other members
    // as they were.
    UpdateMaintenanceStores([](MaintenanceStores& stores) { stores.cleanPayments = [] { masternodePayments.CheckAndRemove(); }; });
    SetTipSubscriber(TipSubscriber::MASTERNODE_PAYMENTS, [](const CBlockIndex* pindexNew, CConnman* connman) {
        masternodePayments.UpdatedBlockTip(pindexNew, connman);
    });
    // Stores the height without the work of a full tip update, so the cached value can be right
    // before the first tip notice arrives.
    SetTipHeightSubscriber(TipSubscriber::MASTERNODE_PAYMENTS,
                           [](int nHeight) { masternodePayments.nCachedBlockHeight = nHeight; });
}
