// The governance fixture with the layer installed into the node's seams (its peer messages reach
// the store through the peer intake), peers on socket pairs, the mock clock at the start time and
// the seams back at their defaults afterwards.
#ifndef ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_LAYER_FIXTURE_H
#define ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_LAYER_FIXTURE_H

#include "governance/governance_layer.h"
#include "masternode/superblock_hooks.h"
#include "masternode/sync_data_sources.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "p2p/already_have.h"

#include "governance_test_fixture.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace govtest {

class GovernanceLayerTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        InstallGovernanceLayer();
        nNow = GetNetworkAdjustedTime();
        SetMockTime(nNow);
    }
    void TearDown() override
    {
        SetExtensionMessageHandler(ExtensionHandler::GOVERNANCE, {});
        SetTipSubscriber(TipSubscriber::GOVERNANCE, {});
        UpdateMaintenanceStores([](MaintenanceStores& stores) { stores.governanceMaintenance = {}; });
        SetSyncDataSources(nullptr);
        SetSuperblockHooks(nullptr);
        {
            LOCK(masternodeRegistry.cs);
            masternodeRegistry.notifyGovernance = nullptr;
        }
        GovernanceTest::TearDown();
    }

    static bool Queued(p2ptest::WiredPeer& peer, const CInv& inv)
    {
        LOCK(peer->cs_inventory);
        return std::find(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), inv) != peer->vInvOutbox.end();
    }
    static std::vector<CInv> QueuedInventory(p2ptest::WiredPeer& peer)
    {
        LOCK(peer->cs_inventory);
        std::vector<CInv> vInv;
        vInv.swap(peer->vInvOutbox);
        return vInv;
    }
    static bool AskedFor(p2ptest::WiredPeer& peer, const uint256& hash)
    {
        LOCK(peer->cs_inventory);
        return peer->setAskFor.count(hash) != 0;
    }
    // The "ssc" pairs (item, count) in what the peer was sent.
    static std::vector<std::pair<int32_t, int32_t>> Counts(const std::vector<p2ptest::SentMessage>& sent)
    {
        std::vector<std::pair<int32_t, int32_t>> counts;
        for (CDataStream payload : p2ptest::PayloadsOf(sent, "ssc")) {
            int32_t nItem = 0;
            int32_t nCount = 0;
            payload >> nItem >> nCount;
            counts.emplace_back(nItem, nCount);
        }
        return counts;
    }
    // The object hashes of the "govsync" requests the peer was sent.
    static std::vector<uint256> SyncRequests(p2ptest::WiredPeer& peer)
    {
        std::vector<uint256> hashes;
        for (CDataStream payload : p2ptest::PayloadsOf(peer.Sent(), "govsync")) {
            uint256 hash;
            payload >> hash;
            hashes.push_back(hash);
        }
        return hashes;
    }
    static bool Stored(const uint256& hash)
    {
        LOCK(governance.cs);
        return governance.FindObject(hash) != nullptr;
    }
    void Store(CGovernanceObject object) { governance.AddGovernanceObject(object, connman); }
    // The item delivered by the peer after the node asked it for the item.
    template <typename Item>
    std::string Deliver(p2ptest::WiredPeer& peer, const std::string& strCommand, const Item& item, const CInv& inv)
    {
        NoteInventoryRequested(inv, peer->nId);
        return Receive(peer, strCommand, item);
    }
    std::string DeliverObject(p2ptest::WiredPeer& peer, const CGovernanceObject& object)
    {
        return Deliver(peer, "govobj", object, CInv(MSG_GOVERNANCE_OBJECT, object.ComputeHash()));
    }
    std::string DeliverVote(p2ptest::WiredPeer& peer, const CGovernanceVote& vote)
    {
        return Deliver(peer, "govobjvote", vote, CInv(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash()));
    }

    int64_t nNow = 0;
};

} // namespace govtest

#endif // ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_LAYER_FIXTURE_H
