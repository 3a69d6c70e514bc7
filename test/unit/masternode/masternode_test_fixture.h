// The masternode list in front of a node's real chain state (the committed regtest chain, 150
// blocks) with peers on socket pairs, collaterals that exist only in a test lookup (regtest can
// hold none), and a synchronisation stage the test sets. The list is empty before and after each
// test, and every seam the layer installs is back at its default afterwards.
#ifndef ZORVANE_TEST_UNIT_MASTERNODE_MASTERNODE_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_MASTERNODE_MASTERNODE_TEST_FIXTURE_H

#include "masternode/collateral_lookup.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_layer.h"
#include "masternode/masternode_man.h"
#include "masternode/swiftlock.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "net/relay_payload_sources.h"
#include "p2p/swiftlock_hooks.h"
#include "mining/masternode_mining_hooks.h"
#include "net/lookup.h"
#include "net/masternode_requests.h"
#include "p2p/extension_handlers.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"
#include "p2p/mixing_broadcast.h"
#include "primitives/coins.h"
#include "script/standard.h"
#include "textforms/message_signer.h"
#include "util/random.h"
#include "util/adjusted_time.h"
#include "util/process_settings.h"
#include "util/time.h"

#include "p2p/peer_node_test.h"

#include <map>
#include <memory>
#include <utility>

namespace mntest {

class TestSyncStage : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return nStage; }
    std::atomic<int> nStage{MASTERNODE_SYNC_FINISHED};
};

// Another network for the scope of the object; regtest again afterwards.
class ScopedNetwork
{
public:
    explicit ScopedNetwork(const std::string& strNetwork) { SelectParams(strNetwork); }
    ~ScopedNetwork() { SelectParams(CBaseChainParams::REGTEST); }
    ScopedNetwork(const ScopedNetwork&) = delete;
    ScopedNetwork& operator=(const ScopedNetwork&) = delete;
};

// A masternode's two key pairs and its collateral.
struct TestMasternode {
    CKey keyCollateral;
    CPubKey pubKeyCollateral;
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    COutPoint outpoint;
    CNetEndpoint addr;
};

class MasternodeTest : public p2ptest::PeerNodeTest
{
protected:
    void SetUp() override
    {
        PeerNodeTest::SetUp();
        collaterals = std::make_shared<CStoredCollaterals>();
        SetCollateralLookup(collaterals);
        ResetRegistry();
        InstallMasternodeLayer();
        // After the install, which puts the synchronisation tracker's stage in place: the tests
        // set the stage themselves.
        syncStage = std::make_shared<TestSyncStage>();
        SetMasternodeMiningHooks(syncStage);
    }
    void TearDown() override
    {
        ResetRegistry();
        SetExtensionMessageHandler(ExtensionHandler::MASTERNODE_LIST, {});
        SetInventoryStores(nullptr);
        SetInventoryPayloads(nullptr);
        SetMixingBroadcastHooks(nullptr);
        SetScheduledMnbRequestSource({});
        ResetSwiftLockSeams();
        SetMasternodeMiningHooks(nullptr);
        SetCollateralLookup(nullptr);
        SetLocalMasternodeKey(CPubKey());
        fMasternodeMode = false;
        PeerNodeTest::TearDown();
    }

    // What InstallMasternodeLayer gave SwiftLock (validation's hooks only wrap and stay).
    static void ResetSwiftLockSeams()
    {
        SetSwiftLockHooks(nullptr);
        SetExtensionMessageHandler(ExtensionHandler::SWIFTLOCK, {});
        SetTxLockRequestLookup({});
        SetTipSubscriber(TipSubscriber::SWIFTLOCK, {});
        SetTransactionSubscriber(TransactionSubscriber::SWIFTLOCK, {});
        UpdateMaintenanceStores([](MaintenanceStores& stores) { stores.cleanSwiftLocks = {}; });
        swiftLockManager.Clear();
    }

    static void ResetRegistry()
    {
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.ClearAll();
        masternodeRegistry.mMnbRecoveryAsked.clear();
        masternodeRegistry.mMnbRecoveryGoodReplies.clear();
        masternodeRegistry.listMnbFetchQueue.clear();
        masternodeRegistry.vecGovernanceRecheck.clear();
        masternodeRegistry.fEntriesAdded = false;
        masternodeRegistry.fEntriesRemoved = false;
    }

    static int TipHeight()
    {
        LOCK(cs_main);
        return chainActive.Height();
    }
    static uint256 BlockHashAt(int nHeight)
    {
        LOCK(cs_main);
        return chainActive[nHeight]->GetBlockHash();
    }

    // Keys and a funding transaction whose output nIndex pays nValue to the collateral key, in
    // the active block at nHeight; the coin is unspent in the lookup.
    TestMasternode MakeMasternode(CAmount nValue = MASTERNODE_COLLATERAL, int nHeight = 100, uint32_t nIndex = 0,
                                  const std::string& strAddr = "1.2.3.4")
    {
        TestMasternode mn;
        mn.keyCollateral.MakeNewKey(true);
        mn.pubKeyCollateral = mn.keyCollateral.GetPubKey();
        mn.keyMasternode.MakeNewKey(true);
        mn.pubKeyMasternode = mn.keyMasternode.GetPubKey();
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(GetRandHash(), 0));
        const CScript script = GetScriptForDestination(mn.pubKeyCollateral.GetID());
        for (uint32_t i = 0; i <= nIndex; i++) mtx.vout.emplace_back(i == nIndex ? nValue : 1, script);
        const CTransaction tx(mtx);
        mn.outpoint = COutPoint(tx.GetHash(), nIndex);
        collaterals->Add(tx, nIndex, nHeight, BlockHashAt(nHeight));
        mn.addr = CNetEndpoint(LookupNumeric(strAddr), 18444);
        return mn;
    }

    static CNetAddress LookupNumeric(const std::string& strAddr)
    {
        CNetAddress address;
        EXPECT_TRUE(LookupAddress(strAddr, address, false)) << strAddr;
        return address;
    }

    // A ping of the masternode on the block nDepth below the tip, signed at nSigTime.
    static CMasternodePing SignedPing(const TestMasternode& mn, int nDepth, int64_t nSigTime)
    {
        CMasternodePing ping;
        ping.vin = CTxIn(mn.outpoint);
        ping.blockHash = BlockHashAt(TipHeight() - nDepth);
        ping.sigTime = nSigTime;
        EXPECT_TRUE(CMessageSigner::SignMessage(ping.SignedText(), ping.vchSig, mn.keyMasternode));
        return ping;
    }

    // The announcement built and signed as a wallet would, at the current protocol.
    static CMasternodeBroadcast Announcement(const TestMasternode& mn)
    {
        std::string strError;
        CMasternodeBroadcast mnb;
        EXPECT_TRUE(CMasternodeBroadcast::Create(mn.outpoint, mn.addr, mn.keyCollateral, mn.pubKeyCollateral,
                                                 mn.keyMasternode, mn.pubKeyMasternode, strError, mnb))
            << strError;
        return mnb;
    }
    // Re-signs the announcement after a change of its fields, keeping its time.
    static void Resign(CMasternodeBroadcast& mnb, const TestMasternode& mn)
    {
        mnb.vchSig.clear();
        EXPECT_TRUE(CMessageSigner::SignMessage(mnb.SignedText(), mnb.vchSig, mn.keyCollateral));
    }

    // A listed entry of the masternode: announced at nSigTime, last pinged at nPingTime (no ping
    // when 0).
    CMasternode* ListEntry(const TestMasternode& mn, int64_t nSigTime, int64_t nPingTime)
    {
        CMasternodeBroadcast mnb(mn.addr, mn.outpoint, mn.pubKeyCollateral, mn.pubKeyMasternode, PROTOCOL_VERSION);
        mnb.sigTime = nSigTime;
        if (nPingTime != 0) mnb.lastPing = SignedPing(mn, 12, nPingTime);
        EXPECT_TRUE(masternodeRegistry.Add(CMasternode(mnb)));
        return masternodeRegistry.FindEntry(mn.outpoint);
    }

    std::shared_ptr<CStoredCollaterals> collaterals;
    std::shared_ptr<TestSyncStage> syncStage;
};

} // namespace mntest

#endif // ZORVANE_TEST_UNIT_MASTERNODE_MASTERNODE_TEST_FIXTURE_H
