// SwiftLock in front of the regtest chain fixture: lock requests that spend the fixture's mature
// coinbases with its key, masternodes listed with test collaterals (regtest can hold none) whose
// votes the tests sign, sporks the tests switch off, and the layer's validation listener
// registered, so that the pool and new blocks reach the lock manager as at run time. The manager
// is empty before and after each test.
#ifndef ZORVANE_TEST_UNIT_MASTERNODE_SWIFTLOCK_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_MASTERNODE_SWIFTLOCK_TEST_FIXTURE_H

#include "chain/forwarding_masternode_hooks.h"
#include "chain/validation_interface.h"
#include "masternode/nx_notification_interface.h"
#include "masternode/swiftlock.h"
#include "p2p/swiftlock_hooks.h"
#include "validation/block_acceptance.h"

#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace swiftlocktest {

// The sporks, with the ids in off switched off.
class TestSporks : public CForwardingMasternodeLayerHooks
{
public:
    using CForwardingMasternodeLayerHooks::CForwardingMasternodeLayerHooks;

    bool IsSporkActive(int nSporkID) const override
    {
        return off.count(nSporkID) == 0 && next->IsSporkActive(nSporkID);
    }
    std::set<int> off;
};

class SwiftLockTest : public mntest::MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        swiftLockManager.Clear();
        beforeSporks = GetMasternodeLayerHooks();
        sporks = std::make_shared<TestSporks>(beforeSporks);
        SetMasternodeLayerHooks(sporks);
        notifications = std::make_unique<CNXNotificationInterface>(&connman);
        RegisterValidationInterface(notifications.get());
        swiftLockManager.UpdatedBlockTip(node.Tip());
    }
    void TearDown() override
    {
        UnregisterValidationInterface(notifications.get());
        notifications.reset();
        SetMasternodeLayerHooks(beforeSporks);
        swiftLockManager.Clear();
        fLargeWorkForkFound = false;
        fLargeWorkInvalidChainFound = false;
        MasternodeTest::TearDown();
    }

    // A request spending the fixture coinbases of the heights (mature ones: 1..50) to one output,
    // paying nFee.
    CTxLockRequest Request(const std::vector<int>& heights, CAmount nFee = 100000) const
    {
        std::vector<COutPoint> prevouts;
        CAmount nValueIn = 0;
        for (int h : heights) {
            prevouts.push_back(node.FixtureCoinbase(h));
            nValueIn += node.FixtureCoinbaseValue(h);
        }
        return CTxLockRequest(node.Spend(prevouts, {node.ToKey(nValueIn - nFee)}));
    }

    // n masternodes in the list, of the current protocol.
    std::vector<mntest::TestMasternode> ListVoters(int n)
    {
        std::vector<mntest::TestMasternode> voters;
        for (int i = 0; i < n; i++) {
            voters.push_back(MakeMasternode());
            LOCK(masternodeRegistry.cs);
            ListEntry(voters.back(), GetNetworkAdjustedTime() - 3600, 0);
        }
        return voters;
    }

    static CTxLockVote SignedVote(const uint256& txHash, const COutPoint& outpoint, const mntest::TestMasternode& mn)
    {
        CTxLockVote vote(txHash, outpoint, mn.outpoint);
        EXPECT_TRUE(CMessageSigner::SignMessage(vote.SignedText(), vote.vchSig, mn.keyMasternode));
        return vote;
    }

    // The rank of the masternode for votes on a coin of that height.
    static int RankForCoinAt(const mntest::TestMasternode& mn, int nCoinHeight)
    {
        int nRank = -1;
        masternodeRegistry.GetMasternodeRank(mn.outpoint, nRank, nCoinHeight + SWIFTLOCK_RANK_HEIGHT_OFFSET,
                                             SWIFTLOCK_MIN_PROTOCOL);
        return nRank;
    }

    // Each voter's vote on every input of the request, through the peer; what was logged.
    std::string VoteAll(p2ptest::WiredPeer& peer, const CTransaction& tx,
                        const std::vector<mntest::TestMasternode>& voters)
    {
        std::string log;
        for (const mntest::TestMasternode& mn : voters) {
            for (const CTxIn& txin : tx.vin) log += Receive(peer, "txlvote", SignedVote(tx.GetHash(), txin.prevout, mn));
        }
        return log;
    }

    static bool Locked(const CTransaction& tx) { return GetSwiftLockHooks()->IsTransactionLocked(tx.GetHash()); }
    static int Signatures(const CTransaction& tx) { return swiftLockManager.CountLockSignatures(tx.GetHash()); }
    static bool Pooled(const CTransaction& tx) { return mempool.HasTransaction(tx.GetHash()); }
    static bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

    std::shared_ptr<const CMasternodeLayerHooks> beforeSporks;
    std::shared_ptr<TestSporks> sporks;
    std::unique_ptr<CNXNotificationInterface> notifications;
};

} // namespace swiftlocktest

#endif // ZORVANE_TEST_UNIT_MASTERNODE_SWIFTLOCK_TEST_FIXTURE_H
