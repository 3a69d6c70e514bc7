// The store's acceptance of objects and votes, its rate checks, current votes and summary.
#include "governance_test_fixture.h"

#include "serialize/arith_uint256.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using govtest::GovernanceTest;
using govtest::ObjectData;

// Fixture for the tests that feed the global store. It freezes the clock at nNow, so ages such as
// 7200 and 7201 seconds are exact however slowly a test runs. The helpers add an object and hand
// back the log text, then look for the result in the store or in a peer's outbox, taking the lock
// that guards each.
class GovernanceStoreTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        nNow = GetNetworkAdjustedTime();
        SetMockTime(nNow);
    }

    // What AddGovernanceObject logged.
    std::string Add(CGovernanceObject object, CNode* pfrom = nullptr)
    {
        // The capture spans one call, so text logged by earlier additions cannot satisfy a later
        // expectation. The object is a by-value parameter, so whatever the store does to it leaves
        // the caller's object, and the hash looked up later, unchanged.
        LogCapture log;
        governance.AddGovernanceObject(object, connman, pfrom);
        return log.Finish();
    }
    // Returns a bool and not the pointer found, which must not be used once governance.cs is
    // released.
    static bool Stored(const CGovernanceObject& object)
    {
        LOCK(governance.cs);
        return governance.FindObject(object.ComputeHash()) != nullptr;
    }
    // Looks at announcements still waiting in the outbox, so no send round has to run first.
    static bool Queued(p2ptest::WiredPeer& peer, const CInv& inv)
    {
        LOCK(peer->cs_inventory);
        return std::find(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), inv) != peer->vInvOutbox.end();
    }
    // Two fresh watchdogs of the masternode, the one with the greater hash second.
    std::pair<CGovernanceObject, CGovernanceObject> OrderedWatchdogs(const mntest::TestMasternode& mn, int64_t nTime)
    {
        // The last argument keeps the two objects apart. Their hashes cannot be known beforehand,
        // so they are sorted at run time, and as numbers through arith_uint256, since uint256
        // itself compares in byte order.
        CGovernanceObject a = SignedObject(mn, 3, nTime, 11);
        CGovernanceObject b = SignedObject(mn, 3, nTime, 12);
        if (UintToArith256(a.ComputeHash()) > UintToArith256(b.ComputeHash())) return {b, a};
        return {a, b};
    }

    int64_t nNow = 0;
};

TEST_F(GovernanceStoreTest, AcceptanceTable)
{
    const mntest::TestMasternode mn = ListedMasternode();
    struct Case {
        const char* name;
        CGovernanceObject object;
        bool fStored;
        const char* strLogged;
    };
    // The window for watchdogs is closed at both ends: 7200 seconds either way is accepted and
    // 7201 is not.
    const std::vector<Case> cases = {
        {"an unknown type", SignedObject(mn, 9, nNow), false, "invalid governance object - Invalid object type 9"},
        {"a trigger", SignedObject(mn, 2, nNow), true, "new, received form NULL"},
        {"a watchdog 7200 s old", SignedObject(mn, 3, nNow - 7200), true, "new, received form NULL"},
        {"a watchdog 7200 s ahead", SignedObject(mn, 3, nNow + 7200), true, "new, received form NULL"},
        {"a watchdog 7201 s old", SignedObject(mn, 3, nNow - 7201), false, ""},
        {"a watchdog 7201 s ahead", SignedObject(mn, 3, nNow + 7201), false, ""},
    };
    for (const Case& c : cases) {
        // The store is emptied before each case. Otherwise a watchdog kept from one row would be
        // current in the next, and the later one could be refused for losing to it instead of for
        // its age.
        ResetGovernance();
        EXPECT_NE(Add(c.object).find(c.strLogged), std::string::npos) << c.name;
        EXPECT_EQ(Stored(c.object), c.fStored) << c.name;
    }

    const CGovernanceObject trigger = SignedObject(mn, 2, nNow, 7);
    Add(trigger);
    EXPECT_NE(Add(trigger).find("already have governance object " + trigger.ComputeHash().ToString()), std::string::npos);
    LOCK(governance.cs);
    EXPECT_EQ(governance.mapObjects.count(trigger.ComputeHash()), 1u);
}

TEST_F(GovernanceStoreTest, CurrentWatchdogRules)
{
    const mntest::TestMasternode mn = ListedMasternode();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // Both are 100 seconds old, well inside the limits, so the hash alone decides between them.
    const auto [lower, higher] = OrderedWatchdogs(mn, nNow - 100);

    // With no current watchdog any becomes current; a lower hash of the same age does not replace it.
    Add(higher);
    ASSERT_TRUE(Stored(higher));
    Add(lower, &peer.Node());
    EXPECT_FALSE(Stored(lower));
    EXPECT_TRUE(Queued(peer, CInv(MSG_GOVERNANCE_OBJECT, higher.ComputeHash()))) << "the current one announced instead";

    // One created 3600 s ago never becomes current, whatever its hash.
    ResetGovernance();
    const CGovernanceObject oldHigher = OrderedWatchdogs(mn, nNow - 3600).second;
    // The lower one is made current first, so that the old watchdog meets a rival and has to win
    // its place.
    Add(lower);
    Add(oldHigher);
    EXPECT_FALSE(Stored(oldHigher));

    // A greater hash replaces the current one and expires it.
    Add(higher);
    ASSERT_TRUE(Stored(higher));
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.nHashWatchdogCurrent, higher.ComputeHash());
        // The loser is not erased at once: it stays in the store, marked expired, with the present
        // time as its deletion time.
        const CGovernanceObject* pReplaced = governance.FindObject(lower.ComputeHash());
        ASSERT_NE(pReplaced, nullptr);
        EXPECT_TRUE(pReplaced->IsSetExpired());
        EXPECT_EQ(pReplaced->GetDeletionTime(), nNow);
        // The map holds the moment the watchdog runs out, 7200 seconds after its creation. Created
        // at nNow - 100, this one lasts until nNow + 7100.
        EXPECT_EQ(governance.mapWatchdogObjects[higher.ComputeHash()], higher.GetCreationTime() + 7200);
    }

    // Once the current one is more than 3600 s old, any fresh watchdog replaces it.
    ResetGovernance();
    Add(higher);
    // The current watchdog was created at nNow - 100, so it is now 3601 seconds old, one past the
    // limit. The new one is 1 second old and takes over without its hash being compared.
    SetMockTime(nNow + 3501);
    const CGovernanceObject fresh = SignedObject(mn, 3, nNow + 3500, 13);
    Add(fresh);
    EXPECT_TRUE(Stored(fresh));

    // A current watchdog time read from a file at the lowest time there is: as old as can be.
    ResetGovernance();
    Add(lower);
    {
        LOCK(governance.cs);
        // The present time minus this value does not fit in an int64_t. An age worked out by plain
        // subtraction could wrap to a negative number and make the oldest possible watchdog look
        // fresh, which would keep the replacement out.
        governance.nTimeWatchdogCurrent = std::numeric_limits<int64_t>::min();
    }
    const CGovernanceObject replacing = SignedObject(mn, 3, nNow + 3500, 14);
    Add(replacing);
    EXPECT_TRUE(Stored(replacing));
}

TEST_F(GovernanceStoreTest, RateCheckTable)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const int64_t nCycle = GovernanceCycleSeconds();
    struct Case {
        const char* name;
        int nType;
        int64_t nTime;
        bool fPass;
    };
    // A time may lie two governance cycles back and one hour ahead, both ends included. Proposals
    // are exempt, so even a time of 1 passes.
    const std::vector<Case> cases = {
        {"two cycles old", 2, nNow - 2 * nCycle, true},
        {"a second older", 2, nNow - 2 * nCycle - 1, false},
        {"an hour ahead", 3, nNow + 3600, true},
        {"a second further", 3, nNow + 3601, false},
        {"a proposal of any age", 1, 1, true},
    };
    for (const Case& c : cases) {
        // Starts as true so that the expectation below proves the call itself sets it to false.
        bool fBypassed = true;
        EXPECT_EQ(governance.MasternodeRateCheck(SignedObject(mn, c.nType, c.nTime), false, false, fBypassed), c.fPass)
            << c.name;
        EXPECT_FALSE(fBypassed) << c.name;
    }

    // Skipped while not synced and while switched off.
    const CGovernanceObject tooOld = SignedObject(mn, 2, nNow - 2 * nCycle - 1);
    // The stage must go back to finished afterwards, or the checks below would pass merely because
    // the node is not synced.
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    EXPECT_TRUE(governance.MasternodeRateCheck(tooOld));
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    {
        // The switch lasts as long as this object: the closing brace turns the checks on again,
        // which the next expectations confirm.
        CRateChecksOff off(governance);
        EXPECT_TRUE(governance.MasternodeRateCheck(tooOld));
    }
    EXPECT_TRUE(governance.RateChecksOn());
    EXPECT_FALSE(governance.MasternodeRateCheck(tooOld));
}

TEST_F(GovernanceStoreTest, RateWindowOfStoredTriggers)
{
    const mntest::TestMasternode mn = ListedMasternode();
    // Three stored triggers and the new one: four times, rate 0.
    for (int i = 0; i < 3; i++) Add(SignedObject(mn, 2, nNow, 20 + i));
    // Checked several times but not added, so the stored window changes only through Add.
    const CGovernanceObject fifth = SignedObject(mn, 2, nNow, 30);
    EXPECT_TRUE(governance.MasternodeRateCheck(fifth));
    bool fBypassed = false;
    // With the flags true and false, a masternode whose status is still good skips the rate check,
    // and fBypassed tells the caller so.
    EXPECT_TRUE(governance.MasternodeRateCheck(fifth, true, false, fBypassed));
    EXPECT_TRUE(fBypassed) << "a masternode known to be fine";

    // Four stored equal times and the new one: rate 1e10.
    Add(SignedObject(mn, 2, nNow, 24));
    // Five equal times fill the window and the rate goes over the limit. This short form does not
    // take the bypass, although the status is good; passing false also means the failure is not
    // recorded, so the status stays good.
    EXPECT_FALSE(governance.MasternodeRateCheck(fifth, false));
    {
        LOCK(governance.cs);
        EXPECT_TRUE(governance.mapLastMasternodeObject[mn.outpoint].fStatusOK);
        // Still four after a failed check: the new time was tried without being kept in the stored
        // window.
        EXPECT_EQ(governance.mapLastMasternodeObject[mn.outpoint].triggerBuffer.GetCount(), 4);
    }
    // The same failure with true is recorded, and the masternode loses its good status.
    EXPECT_FALSE(governance.MasternodeRateCheck(fifth, true));
    LOCK(governance.cs);
    EXPECT_FALSE(governance.mapLastMasternodeObject[mn.outpoint].fStatusOK);
}

// The rate is 5 divided by the span between the oldest and the newest time held. It stays 0 until
// five times are present, so a masternode with fewer objects is not limited.
TEST(RateCheckWindowTest, RingOfFive)
{
    CRateCheckWindow window;
    EXPECT_EQ(window.GetCount(), 0);
    for (int64_t t : {10, 20, 30, 40}) window.AddTime(t);
    EXPECT_EQ(window.GetCount(), 4);
    EXPECT_EQ(window.GetRate(), 0.0);
    window.AddTime(60);
    EXPECT_EQ(window.GetCount(), 5);
    // The times run from 10 to 60, a span of 50, which gives 0.1 per second.
    EXPECT_DOUBLE_EQ(window.GetRate(), 5.0 / 50);
    window.AddTime(110); // 10 drops out
    EXPECT_EQ(window.GetCount(), 5);
    // With 10 gone the span runs from 20 to 110, so the rate is 5 / 90.
    EXPECT_DOUBLE_EQ(window.GetRate(), 5.0 / 90);
    CRateCheckWindow equal;
    for (int i = 0; i < 5; i++) equal.AddTime(7);
    // Equal times have a span of zero; a fixed huge rate stands in for the division and exceeds
    // the limit.
    EXPECT_EQ(equal.GetRate(), 1.0e10);
}

TEST_F(GovernanceStoreTest, VoteRouting)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode other = ListedMasternode();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hashObject = trigger.ComputeHash();
    // Counts the requests sent since the previous call, which is why the second vote below can
    // expect 0 after the first gave 1.
    auto Requests = [&]() { return p2ptest::PayloadsOf(peer.Sent(), "govsync").size(); };

    // The object unknown: the first vote waits and its object is asked for once.
    const CGovernanceVote first = SignedVote(mn, hashObject, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    CGovernanceException exception;
    EXPECT_FALSE(governance.ProcessVote(&peer.Node(), first, exception, connman));
    // A vote that overtakes its object is normal on a network, so it brings a warning and no
    // penalty.
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_WARNING);
    EXPECT_EQ(exception.GetNodePenalty(), 0);
    EXPECT_EQ(Requests(), 1u);
    const CGovernanceVote second = SignedVote(other, hashObject, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_NO, nNow);
    EXPECT_FALSE(governance.ProcessVote(&peer.Node(), second, exception, connman));
    EXPECT_EQ(Requests(), 0u) << "the second orphan is refused by the cache";
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 1u);
    }

    // The object arrives: the waiting vote is applied.
    Add(trigger);
    EXPECT_EQ(governance.GetKnownVoteCount(), 1);
    EXPECT_TRUE(governance.KnowsVoteHash(first.GetHash()));
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 0u);
        EXPECT_EQ(governance.FindObject(hashObject)->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING), 1);
    }
    // The refusal by the orphan cache left no lasting mark: the same vote is accepted once its
    // object is here.
    EXPECT_TRUE(governance.ProcessVote(&peer.Node(), second, exception, connman));
    EXPECT_EQ(governance.GetKnownVoteCount(), 2);

    // Only a vote whose hash covers what refuses it is remembered; a remembered one is refused
    // again at once, but costs its sender nothing: an earlier copy earned the refusal.
    const CGovernanceVote sound = SignedVote(other, hashObject, VOTE_SIGNAL_DELETE, VOTE_OUTCOME_NO, nNow);
    // Nothing in the hashed fields of this vote is wrong, so the call must leave no trace.
    // Remembering its hash would shut out a sound vote for good.
    governance.RememberInvalidVote(sound);
    EXPECT_FALSE(governance.IsInvalidVote(sound.GetHash()));
    // The outcome 4 is part of what is hashed, so any copy with this hash has the same fault and
    // can be refused by hash alone.
    const CGovernanceVote remembered = SignedVote(other, hashObject, VOTE_SIGNAL_DELETE, 4, nNow);
    governance.RememberInvalidVote(remembered);
    EXPECT_FALSE(governance.ProcessVote(&peer.Node(), remembered, exception, connman));
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
    EXPECT_EQ(exception.GetNodePenalty(), 0);
    EXPECT_NE(exception.GetMessage().find("Old invalid vote"), std::string::npos);

    // A deleted or expired object takes no votes and leaves the exception alone.
    {
        LOCK(governance.cs);
        governance.FindObject(hashObject)->SetExpired();
    }
    // A new exception is needed because the earlier one still holds the permanent error; type NONE
    // then shows that the call did not touch it.
    CGovernanceException fresh;
    EXPECT_FALSE(governance.ProcessVote(nullptr, SignedVote(mn, hashObject, VOTE_SIGNAL_VALID, VOTE_OUTCOME_YES, nNow),
                                        fresh, connman));
    EXPECT_EQ(fresh.GetType(), GOVERNANCE_EXCEPTION_NONE);
    EXPECT_EQ(fresh.GetNodePenalty(), 0);
    EXPECT_FALSE(governance.ProcessAndRelayVote(SignedVote(mn, hashObject, VOTE_SIGNAL_VALID, VOTE_OUTCOME_YES, nNow),
                                                fresh, connman));
}

TEST_F(GovernanceStoreTest, ExpiredOrphanVoteIsDroppedUnoffered)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    CGovernanceException exception;
    governance.ProcessVote(nullptr, SignedVote(mn, trigger.ComputeHash(), 1, 1, nNow), exception, connman);
    // The waiting vote has outlived its time by now. Adding the object must clear it from the
    // orphans without counting it.
    SetMockTime(nNow + 601);
    Add(trigger);
    EXPECT_EQ(governance.GetKnownVoteCount(), 0);
    LOCK(governance.cs);
    EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 0u);
}

TEST_F(GovernanceStoreTest, CollectCurrentVotes)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode other = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hashObject = trigger.ComputeHash();
    Add(trigger);
    // Stored before the funding vote, so finding funding first in the result shows that signals
    // set the order and not arrival.
    ASSERT_TRUE(StoreVote(SignedVote(mn, hashObject, VOTE_SIGNAL_DELETE, VOTE_OUTCOME_NO, nNow - 5)));
    ASSERT_TRUE(StoreVote(SignedVote(mn, hashObject, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow - 9)));
    ASSERT_TRUE(StoreVote(SignedVote(other, hashObject, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_NO, nNow)));

    const std::vector<CGovernanceVote> mine = governance.CollectCurrentVotes(hashObject, mn.outpoint);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].GetSignal(), VOTE_SIGNAL_FUNDING) << "signal order";
    EXPECT_EQ(mine[0].GetOutcome(), VOTE_OUTCOME_YES);
    EXPECT_EQ(mine[0].GetTimestamp(), nNow - 9);
    EXPECT_EQ(mine[1].GetSignal(), VOTE_SIGNAL_DELETE);
    EXPECT_EQ(mine[1].GetMasternodeOutpoint(), mn.outpoint);
    // A null outpoint stands for all masternodes: two votes from mn and one from other.
    EXPECT_EQ(governance.CollectCurrentVotes(hashObject, COutPoint()).size(), 3u);
    EXPECT_TRUE(governance.CollectCurrentVotes(GetRandHash(), COutPoint()).empty());

    {
        LOCK(masternodeRegistry.cs);
        // The votes of other stay in the object; they are left out because their masternode is no
        // longer listed, so the full count falls from 3 to 2.
        masternodeRegistry.mapEntries.erase(other.outpoint);
    }
    EXPECT_TRUE(governance.CollectCurrentVotes(hashObject, other.outpoint).empty()) << "not listed";
    EXPECT_EQ(governance.CollectCurrentVotes(hashObject, COutPoint()).size(), 2u);
}

TEST_F(GovernanceStoreTest, SummaryAndPostponement)
{
    EXPECT_EQ(governance.ToString(),
              "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0");
    const mntest::TestMasternode mn = ListedMasternode();
    Add(SignedObject(mn, 2, nNow));
    Add(SignedObject(mn, 3, nNow));
    EXPECT_EQ(governance.ToString(),
              "Governance Objects: 2 (Proposals: 0, Triggers: 1, Watchdogs: 1/1, Other: 0; Erased: 0), Votes: 0");

    CGovernanceObject first(uint256(), 1, nNow, uint256(), ObjectData(1));
    governance.PostponeObject(first);
    // Expiry is not part of the hash, so the second call arrives under the same key. The entry
    // already there wins, and the postponed object remains unexpired.
    first.SetExpired();
    governance.PostponeObject(first);
    LOCK(governance.cs);
    ASSERT_EQ(governance.mapPostponedObjects.size(), 1u);
    EXPECT_FALSE(governance.mapPostponedObjects.begin()->second.IsSetExpired()) << "the first stays";
}

} // namespace
