// The masternode fixture with an empty payment store before and after each test, votes built on
// test masternodes, and sporks the test sets for validation's rules.
#ifndef ZORVANE_TEST_UNIT_MASTERNODE_PAYMENT_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_MASTERNODE_PAYMENT_TEST_FIXTURE_H

#include "masternode_test_fixture.h"

#include "chain/forwarding_masternode_hooks.h"
#include "masternode/active_masternode.h"
#include "masternode/block_payments.h"
#include "masternode/masternode_payments.h"
#include "masternode/superblock_hooks.h"
#include "net/netfulfilledman.h"

#include <memory>
#include <set>
#include <utility>

namespace mntest {

// Validation's hooks with the listed sporks active and all others off.
class TestSporks : public CMasternodeLayerHooks
{
public:
    bool IsSporkActive(int nSporkID) const override { return active.count(nSporkID) > 0; }
    std::set<int> active;
};

class PaymentsTest : public MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        ResetPayments();
        previousHooks = GetMasternodeLayerHooks();
        sporks = std::make_shared<TestSporks>();
        SetMasternodeLayerHooks(std::make_shared<CMasternodePaymentHooks>(sporks));
        fulfilledRequestMan.Clear();
    }
    void TearDown() override
    {
        ResetPayments();
        fulfilledRequestMan.Clear();
        SetMasternodeLayerHooks(previousHooks);
        SetSuperblockHooks(nullptr);
        localMasternode.Reset();
        MasternodeTest::TearDown();
    }

    static void ResetPayments()
    {
        masternodePayments.Clear();
        masternodePayments.nCachedBlockHeight = 0;
        LOCK2(masternodePayments.cs_mapMasternodeBlocks, masternodePayments.cs_mapMasternodePaymentVotes);
        masternodePayments.mapLastVoteHeight.clear();
        masternodePayments.mapMissedVotes.clear();
    }

    // A vote of the masternode for the height naming the payee, signed with its masternode key.
    static CMasternodePaymentVote SignedVote(const TestMasternode& voter, int nHeight, const CScript& payee)
    {
        CMasternodePaymentVote vote(voter.outpoint, nHeight, payee);
        EXPECT_TRUE(CMessageSigner::SignMessage(vote.SignedText(), vote.vchSig, voter.keyMasternode));
        return vote;
    }
    // A vote for the height under a fresh voter outpoint, counted in the store without checks.
    static CMasternodePaymentVote StoreVote(int nHeight, const CScript& payee)
    {
        CMasternodePaymentVote vote(COutPoint(GetRandHash(), 0), nHeight, payee);
        vote.vchSig = {1};
        LOCK2(masternodePayments.cs_mapMasternodeBlocks, masternodePayments.cs_mapMasternodePaymentVotes);
        masternodePayments.mapMasternodePaymentVotes[vote.GetHash()] = vote;
        auto it = masternodePayments.mapMasternodeBlocks.emplace(nHeight, CMasternodeBlockPayees(nHeight)).first;
        it->second.AddVote(vote);
        return vote;
    }
    static void StoreVotes(int nHeight, const CScript& payee, int nVotes)
    {
        for (int i = 0; i < nVotes; i++) StoreVote(nHeight, payee);
    }
    static CScript PayeeOf(const TestMasternode& mn) { return PayeeScriptOf(mn.pubKeyCollateral); }
    static CScript RandomPayee()
    {
        CKey key;
        key.MakeNewKey(true);
        return PayeeScriptOf(key.GetPubKey());
    }
    // The masternodes listed ENABLED at the current protocol, announced long ago.
    std::vector<TestMasternode> ListMasternodes(int nCount)
    {
        std::vector<TestMasternode> mns;
        for (int i = 0; i < nCount; i++) {
            mns.push_back(MakeMasternode());
            CMasternode* pmn = ListEntry(mns.back(), GetNetworkAdjustedTime() - 30 * 24 * 3600, 0);
            if (pmn != nullptr) pmn->nState = MASTERNODE_ENABLED;
        }
        return mns;
    }
    // The node runs as the listed masternode.
    static void RunAs(const TestMasternode& mn)
    {
        fMasternodeMode = true;
        {
            LOCK(localMasternode.cs);
            localMasternode.outpointCollateral = mn.outpoint;
        }
        localMasternode.SetKeys(mn.keyMasternode, mn.pubKeyMasternode);
    }

    std::shared_ptr<const CMasternodeLayerHooks> previousHooks;
    std::shared_ptr<TestSporks> sporks;
};

} // namespace mntest

#endif // ZORVANE_TEST_UNIT_MASTERNODE_PAYMENT_TEST_FIXTURE_H
