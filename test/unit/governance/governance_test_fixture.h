// Governance objects and votes in front of the masternode list's fixture: the committed regtest
// chain, test collaterals and keys, a finished synchronisation. The manager and the trigger list
// are empty and the rate checks on before and after each test.
#ifndef ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_TEST_FIXTURE_H

#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "governance/governance_triggers.h"
#include "governance/governance_vote.h"
#include "masternode/masternode_test_fixture.h"
#include "net/netfulfilledman.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "validation/block_acceptance.h"

#include "test_hex.h"

#include <string>

namespace govtest {

// Data of a proposal ("type" 1), a trigger (2) or a watchdog (3).
inline std::string ObjectData(int nType)
{
    return ToHex("[[\"object\",{\"name\":\"n\",\"type\":" + std::to_string(nType) + "}]]");
}

class GovernanceTest : public mntest::MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        ResetGovernance();
    }
    void TearDown() override
    {
        ResetGovernance();
        MasternodeTest::TearDown();
    }
    static void ResetGovernance()
    {
        LOCK2(cs_main, governance.cs);
        governance.Clear();
        governance.mapMasternodeOrphanObjects.clear();
        governance.mapMasternodeOrphanCounter.clear();
        governance.mapPostponedObjects.clear();
        governance.setAdditionalRelayObjects.clear();
        governance.setRequestedObjects.Clear();
        governance.setRequestedVotes.Clear();
        governance.mapVoteSyncsServed.clear();
        governance.mapAskedRecently.clear();
        governance.nCachedBlockHeight = 0;
        governance.SetRateChecks(true);
        governanceTriggers.mapTrigger.clear();
        fulfilledRequestMan.Clear();
    }

    // A trigger (2) or watchdog (3) of the masternode created at nTime, signed; nRevision tells
    // objects apart.
    static CGovernanceObject SignedObject(const mntest::TestMasternode& mn, int nType, int64_t nTime, int nRevision = 1,
                                          const std::string& strDataHex = "")
    {
        CGovernanceObject object(uint256(), nRevision, nTime, uint256(), strDataHex.empty() ? ObjectData(nType) : strDataHex);
        object.SetMasternodeInput(mn.outpoint);
        EXPECT_TRUE(object.Sign(mn.keyMasternode, mn.pubKeyMasternode));
        return object;
    }

    // A proposal of the revision and its collateral: three fixture coinbases from nFirstCoinbase
    // pay nFee to the object's data script, 0.5 QVX to a key, and any extra output.
    std::pair<CGovernanceObject, CTransaction> Proposal(int nRevision, int nFirstCoinbase, CAmount nFee,
                                                        const std::vector<CTxOut>& extra = {})
    {
        CGovernanceObject draft(uint256(), nRevision, 1500000000, uint256(), ObjectData(1));
        const uint256 hashObject = draft.ComputeHash();
        CKey key;
        key.MakeNewKey(true);
        std::vector<CTxOut> outputs = {
            CTxOut(nFee, CScript() << OP_RETURN << std::vector<unsigned char>(hashObject.begin(), hashObject.end())),
            CTxOut(PILTS_PER_COIN / 2, GetScriptForDestination(key.GetPubKey().GetID()))};
        outputs.insert(outputs.end(), extra.begin(), extra.end());
        std::vector<COutPoint> inputs;
        for (int h = nFirstCoinbase; h < nFirstCoinbase + 3; h++) inputs.push_back(node.FixtureCoinbase(h));
        const CTransaction tx(node.Spend(inputs, outputs));
        return {CGovernanceObject(uint256(), nRevision, 1500000000, tx.GetHash(), ObjectData(1)), tx};
    }

    static CAmount FeeOf(const CTransaction& tx, int nFirstCoinbase)
    {
        CAmount nIn = 0;
        for (int h = nFirstCoinbase; h < nFirstCoinbase + 3; h++) nIn += p2ptest::ChainNode::FixtureCoinbaseValue(h);
        return nIn - tx.GetValueOut();
    }

    // One block on the tip holding the transactions with their fees.
    void MineWith(const std::vector<std::pair<CTransaction, CAmount>>& txs)
    {
        std::vector<CMutableTransaction> mtxs;
        CAmount nFees = 0;
        for (const auto& [tx, nFee] : txs) {
            mtxs.emplace_back(tx);
            nFees += nFee;
        }
        const CBlock block = node.MakeBlock(node.Tip(), mtxs, nFees);
        ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    }

    // A listed masternode, announced and pinged recently.
    mntest::TestMasternode ListedMasternode()
    {
        const mntest::TestMasternode mn = MakeMasternode();
        const int64_t nNow = GetNetworkAdjustedTime();
        LOCK(masternodeRegistry.cs);
        ListEntry(mn, nNow - 1000, nNow - 100);
        return mn;
    }

    // The vote through the store, without a sender; the refusal's text when refused.
    ::testing::AssertionResult StoreVote(const CGovernanceVote& vote)
    {
        CGovernanceException exception;
        if (governance.ProcessVote(nullptr, vote, exception, connman)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << exception.GetMessage();
    }

    static CGovernanceVote SignedVote(const mntest::TestMasternode& mn, const uint256& hashParent, int32_t nSignal,
                                      int32_t nOutcome, int64_t nTime)
    {
        CGovernanceVote vote(mn.outpoint, hashParent, nSignal, nOutcome);
        vote.nTime = nTime;
        EXPECT_TRUE(vote.Sign(mn.keyMasternode, mn.pubKeyMasternode));
        return vote;
    }
};

} // namespace govtest

#endif // ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_TEST_FIXTURE_H
