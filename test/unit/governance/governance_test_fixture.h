// Governance objects and votes in front of the masternode list's fixture: the committed regtest
// chain, test collaterals and keys, a finished synchronisation. The manager's invalid-vote cache is
// empty and its rate checks on before and after each test.
#ifndef ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_GOVERNANCE_GOVERNANCE_TEST_FIXTURE_H

#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "governance/governance_vote.h"
#include "masternode/masternode_test_fixture.h"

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
        LOCK(governance.cs);
        governance.cmapInvalidVotes.Clear();
        governance.SetRateChecks(true);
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
