// The store's time-driven side: deletion, watchdog expiry, erased hashes, the extra relay of
// objects dated ahead, postponed proposals at new tips, and the orphans tried again.
#include "governance_layer_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using govtest::GovernanceLayerTest;

// Drives the governance store's housekeeping by hand and checks what it keeps, drops or sends on.
// A test fills the store, moves the mock clock or the sync stage, calls one step such as
// UpdateCachesAndClean, and then reads the global store's maps. nNow is the fixture's start time,
// so ages are written as offsets from it. Maps are read under governance.cs, in a block of its own
// wherever further store steps follow.
class GovernanceMaintenanceTest : public GovernanceLayerTest
{
protected:
    // Sets both fields by hand, so a test picks the deletion time instead of waiting for an object
    // to expire by itself. The ASSERT leaves only this helper, so the test goes on after a missing
    // object.
    static void MarkExpired(const uint256& hash, int64_t nDeletionTime)
    {
        LOCK(governance.cs);
        CGovernanceObject* pObject = governance.FindObject(hash);
        ASSERT_NE(pObject, nullptr);
        pObject->SetExpired();
        pObject->SetDeletionTime(nDeletionTime);
    }
    // Gives -1 for a hash with no entry, so a test can tell a forgotten hash from one held until a
    // given time.
    static int64_t ErasedUntil(const uint256& hash)
    {
        LOCK(governance.cs);
        const auto it = governance.mapErasedGovernanceObjects.find(hash);
        return it == governance.mapErasedGovernanceObjects.end() ? -1 : it->second;
    }
    // A proposal with a collateral mined nDepth deep.
    CGovernanceObject MinedProposal(int nRevision, int nFirstCoinbase, int nDepth)
    {
        const auto [proposal, collateral] = Proposal(nRevision, nFirstCoinbase, 5 * PILTS_PER_COIN);
        MineWith({{collateral, FeeOf(collateral, nFirstCoinbase)}});
        // The block holding the collateral counts as depth one: a depth of 6 takes five more
        // blocks, a depth of 1 none.
        if (nDepth > 1) node.MineOnTip(nDepth - 1);
        return proposal;
    }
};

// The age is changed by moving the deletion time back while the clock stands still. At 599 s the
// trigger stays, at 600 s it goes, so the limit itself counts as reached.
TEST_F(GovernanceMaintenanceTest, DeletionAfterSixHundredSeconds)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hash = trigger.ComputeHash();
    Store(trigger);
    ASSERT_TRUE(StoreVote(SignedVote(mn, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow)));

    MarkExpired(hash, nNow - 599);
    governance.UpdateCachesAndClean();
    EXPECT_TRUE(Stored(hash)) << "599 s";
    MarkExpired(hash, nNow - 600);
    governance.UpdateCachesAndClean();
    EXPECT_FALSE(Stored(hash)) << "600 s";
    EXPECT_EQ(governance.GetKnownVoteCount(), 0);
    // The erased hash is held for two governance cycles and 600 s past nNow, which here is both
    // the trigger's date and the clock.
    const int64_t nUntil = nNow + 2 * GovernanceCycleSeconds() + 600;
    EXPECT_EQ(ErasedUntil(hash), nUntil);
    {
        CMasternode entry;
        // Has to stop the test on failure: an entry that was never filled holds no counts and
        // would pass the next check for the wrong reason.
        ASSERT_TRUE(masternodeRegistry.CopyMasternode(mn.outpoint, entry));
        EXPECT_EQ(entry.mapGovernanceVoteCounts.count(hash), 0u);
    }

    // The erased trigger's hash is forgotten once its time has passed, not at it.
    SetMockTime(nUntil);
    governance.UpdateCachesAndClean();
    EXPECT_EQ(ErasedUntil(hash), nUntil);
    SetMockTime(nUntil + 1);
    governance.UpdateCachesAndClean();
    EXPECT_EQ(ErasedUntil(hash), -1);
}

// The clock minus the smallest int64_t lies beyond the largest one, so a plain subtraction would
// overflow and could make the oldest object look young. The two triggers differ only in their last
// argument, which gives them separate hashes.
TEST_F(GovernanceMaintenanceTest, DeletionTimesAtTheInt64Limits)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject oldest = SignedObject(mn, 2, nNow, 1);
    const CGovernanceObject newest = SignedObject(mn, 2, nNow, 2);
    Store(oldest);
    Store(newest);
    MarkExpired(oldest.ComputeHash(), std::numeric_limits<int64_t>::min());
    MarkExpired(newest.ComputeHash(), std::numeric_limits<int64_t>::max());
    governance.UpdateCachesAndClean();
    EXPECT_FALSE(Stored(oldest.ComputeHash())) << "deleted longer ago than any time";
    EXPECT_TRUE(Stored(newest.ComputeHash())) << "a deletion time ahead is not reached";
}

// The span from the smallest to the largest int64_t is 2^64 - 1, which a signed 64-bit difference
// cannot hold; wrapped, it would be -1 and the rate negative. Worked out in floating point, 5 /
// 1.8e19 is about 2.7e-19, inside the two bounds.
TEST(RateCheckWindowTimes, RateOfTimesAtTheInt64Limits)
{
    CRateCheckWindow window;
    window.AddTime(std::numeric_limits<int64_t>::min());
    for (int i = 0; i < 3; i++) window.AddTime(0);
    window.AddTime(std::numeric_limits<int64_t>::max());
    const double dRate = window.GetRate();
    EXPECT_GT(dRate, 0.0);
    EXPECT_LT(dRate, 1e-17) << "five objects over the widest span there is";
}

// Unlike a trigger's hash, which is dropped after a time, a proposal's is held until the largest
// int64_t, a time the clock never passes.
TEST_F(GovernanceMaintenanceTest, ErasedProposalsStayForever)
{
    const CGovernanceObject proposal = MinedProposal(1, 1, 6);
    const uint256 hash = proposal.ComputeHash();
    Store(proposal);
    ASSERT_TRUE(Stored(hash));
    MarkExpired(hash, GetNetworkAdjustedTime() - 600);
    governance.UpdateCachesAndClean();
    EXPECT_EQ(ErasedUntil(hash), std::numeric_limits<int64_t>::max());

    // A hash erased before keeps its earlier time.
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, GetNetworkAdjustedTime());
    // One below the "forever" value and far beyond two cycles, so it matches neither time the
    // cleaning would write itself: finding it afterwards proves the entry was not overwritten.
    const int64_t nKept = std::numeric_limits<int64_t>::max() - 1;
    Store(trigger);
    {
        LOCK(governance.cs);
        governance.mapErasedGovernanceObjects[trigger.ComputeHash()] = nKept;
    }
    MarkExpired(trigger.ComputeHash(), GetNetworkAdjustedTime() - 600);
    governance.UpdateCachesAndClean();
    EXPECT_FALSE(Stored(trigger.ComputeHash()));
    EXPECT_EQ(ErasedUntil(trigger.ComputeHash()), nKept);
}

// The lone watchdog is 13700 s old at the first cleaning and still stays, while a second one lets
// both go at the later cleaning. Age alone therefore does not decide; the number of watchdogs held
// does too.
TEST_F(GovernanceMaintenanceTest, WatchdogsExpireOnlyInPairs)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject single = SignedObject(mn, 3, nNow - 3700);
    Store(single);
    SetMockTime(nNow + 10000);
    governance.UpdateCachesAndClean();
    {
        LOCK(governance.cs);
        EXPECT_FALSE(governance.FindObject(single.ComputeHash())->IsSetExpired()) << "a single watchdog never expires";
        EXPECT_EQ(governance.nHashWatchdogCurrent, single.ComputeHash());
    }

    SetMockTime(nNow);
    const CGovernanceObject newer = SignedObject(mn, 3, nNow);
    Store(newer);
    {
        LOCK(governance.cs);
        // This count is what sets the second cleaning apart from the first, so the test stops here
        // if it is wrong.
        ASSERT_EQ(governance.mapWatchdogObjects.size(), 2u);
        EXPECT_EQ(governance.nHashWatchdogCurrent, newer.ComputeHash());
        EXPECT_FALSE(governance.FindObject(newer.ComputeHash())->IsSetExpired());
    }
    // The newer watchdog is now 7201 s old and the older one 10901 s, so both are due in the same
    // pass.
    SetMockTime(nNow + 7201);
    governance.UpdateCachesAndClean();
    LOCK(governance.cs);
    EXPECT_TRUE(governance.mapWatchdogObjects.empty());
    EXPECT_TRUE(governance.nHashWatchdogCurrent.IsNull());
    // Expiry takes a watchdog out of the watchdog map but leaves the object stored. Its deletion
    // time is the clock at expiry, from which the 600 s wait then runs.
    EXPECT_TRUE(governance.FindObject(newer.ComputeHash())->IsSetExpired());
    EXPECT_EQ(governance.FindObject(newer.ComputeHash())->GetDeletionTime(), nNow + 7201);
}

// Three dates around the limits show the rule: an object waits for its extra relay while it lies
// more than 3540 s ahead, is relayed once it lies 3540 s ahead, and is dropped from the set if a
// check finds it beyond 3600 s.
TEST_F(GovernanceMaintenanceTest, ObjectsDatedAheadAreRelayedOnceMore)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject ahead = SignedObject(mn, 2, nNow + 4000, 1);
    const CGovernanceObject farAhead = SignedObject(mn, 2, nNow + 5000, 2);
    const CGovernanceObject nearer = SignedObject(mn, 2, nNow + 3540, 3);
    Store(ahead);
    Store(farAhead);
    Store(nearer);
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.setAdditionalRelayObjects,
                  (std::set<uint256>{ahead.ComputeHash(), farAhead.ComputeHash()}))
            << "only what lies more than 3540 s ahead";
        // A hash with no stored object behind it, to show that the check drops such an entry
        // instead of looking it up in vain each time.
        governance.setAdditionalRelayObjects.insert(GetRandHash());
    }
    const CInv invAhead(MSG_GOVERNANCE_OBJECT, ahead.ComputeHash());
    const CInv invFar(MSG_GOVERNANCE_OBJECT, farAhead.ComputeHash());

    // Empties the outbox of whatever storing the objects queued, so that what follows can only
    // come from the extra relay.
    QueuedInventory(peer);
    SetMockTime(nNow + 459); // ahead at +3541, farAhead at +4541
    governance.CheckPostponedObjects(connman);
    EXPECT_TRUE(QueuedInventory(peer).empty());
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.setAdditionalRelayObjects, std::set<uint256>{ahead.ComputeHash()})
            << "the unknown and the one beyond 3600 s dropped";
    }
    SetMockTime(nNow + 460); // ahead at +3540
    governance.CheckPostponedObjects(connman);
    EXPECT_EQ(QueuedInventory(peer), std::vector<CInv>{invAhead});
    LOCK(governance.cs);
    EXPECT_TRUE(governance.setAdditionalRelayObjects.empty());
    EXPECT_FALSE(Queued(peer, invFar));
}

// The collateral starts one block deep and is six deep after the five blocks mined below. The
// first call goes to the store directly, the later ones through the installed tip subscriber,
// which also proves that the layer registered it.
TEST_F(GovernanceMaintenanceTest, PostponedProposalsAtNewTips)
{
    const CGovernanceObject proposal = MinedProposal(1, 1, 1);
    const uint256 hash = proposal.ComputeHash();
    governance.PostponeObject(proposal);
    governance.UpdatedBlockTip(nullptr, &connman);
    EXPECT_EQ(governance.nCachedBlockHeight, 0) << "a null tip changes nothing";

    // Not synchronised: the height is noted, nothing is looked at.
    node.MineOnTip(5);
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    NotifyTipSubscribers(node.Tip(), &connman);
    EXPECT_EQ(governance.nCachedBlockHeight, TipHeight());
    EXPECT_FALSE(Stored(hash));

    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    // The same tip is announced again; only the sync stage has changed, so the stage alone held
    // the proposal back before.
    NotifyTipSubscribers(node.Tip(), &connman);
    EXPECT_TRUE(Stored(hash));
    LOCK(governance.cs);
    EXPECT_TRUE(governance.mapPostponedObjects.empty());
}

// Two blocks are too few, and the proposal must stay in the postponed map for a later tip:
// dropping it here would lose it, as it is in no other store.
TEST_F(GovernanceMaintenanceTest, PostponedProposalStillShortWaits)
{
    const CGovernanceObject proposal = MinedProposal(1, 1, 2);
    governance.PostponeObject(proposal);
    governance.UpdatedBlockTip(node.Tip(), &connman);
    EXPECT_FALSE(Stored(proposal.ComputeHash()));
    LOCK(governance.cs);
    EXPECT_EQ(governance.mapPostponedObjects.size(), 1u);
}

TEST_F(GovernanceMaintenanceTest, OrphansTriedWhenTheirMasternodeArrives)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode late = MakeMasternode();
    const mntest::TestMasternode timely = MakeMasternode();
    const CGovernanceObject expired = SignedObject(late, 2, nNow, 1);
    DeliverObject(peer, expired);
    // The first orphan has now waited 601 s, while the second one arrives only at this moment.
    SetMockTime(nNow + 601);
    const CGovernanceObject waiting = SignedObject(timely, 2, nNow + 601, 2);
    DeliverObject(peer, waiting);
    {
        LOCK(governance.cs);
        ASSERT_EQ(governance.mapMasternodeOrphanObjects.size(), 2u);
    }
    {
        // Both masternodes are listed before the recheck, so only the waiting time can tell the
        // two orphans apart. The registry's lock is released before the governance step runs.
        LOCK(masternodeRegistry.cs);
        const int64_t nSeen = GetNetworkAdjustedTime();
        ListEntry(late, nSeen - 1000, nSeen - 100);
        ListEntry(timely, nSeen - 1000, nSeen - 100);
    }
    governance.RecheckOrphanObjects(connman);
    // An orphan past its time is charged to the peer that sent it and is not stored, although its
    // masternode is listed by now.
    EXPECT_EQ(Score(1), 20) << "the expired orphan";
    EXPECT_FALSE(Stored(expired.ComputeHash()));
    EXPECT_TRUE(Stored(waiting.ComputeHash()));
    LOCK(governance.cs);
    EXPECT_TRUE(governance.mapMasternodeOrphanObjects.empty());
    EXPECT_TRUE(governance.mapMasternodeOrphanCounter.empty());
}

TEST_F(GovernanceMaintenanceTest, MaintenanceStepExpiresAndAsks)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const uint256 missing = GetRandHash();
    const uint256 stale = GetRandHash();
    CGovernanceException exception;
    // With no peer given, the vote is kept as an orphan but its parent object is asked of no one.
    // That leaves the asking to the maintenance step.
    governance.ProcessVote(nullptr, SignedVote(mn, stale, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow), exception, connman);
    SetMockTime(nNow + 601);
    governance.ProcessVote(nullptr, SignedVote(mn, missing, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow + 601), exception,
                           connman);
    EXPECT_TRUE(SyncRequests(peer).empty()) << "no sender to ask";

    // The installed step of the maintenance thread.
    CMaintenanceTargets().RunGovernanceMaintenance(connman);
    // Only the fresh orphan's parent is requested: the stale vote has waited 601 s and is removed
    // before anything is asked for it.
    EXPECT_EQ(SyncRequests(peer), std::vector<uint256>{missing});
    LOCK(governance.cs);
    EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 1u);
    EXPECT_TRUE(governance.cmmapOrphanVotes.HasKey(missing));
}

TEST_F(GovernanceMaintenanceTest, VotesOfRemovedMasternodesGo)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode leaving = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hash = trigger.ComputeHash();
    Store(trigger);
    for (const mntest::TestMasternode* pmn : {&mn, &leaving}) {
        ASSERT_TRUE(StoreVote(SignedVote(*pmn, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow)));
    }
    {
        // Both changes are needed: the erased entry makes the vote invalid, and the queued hash
        // tells the store which object to look through again.
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.mapEntries.erase(leaving.outpoint);
        masternodeRegistry.vecGovernanceRecheck.push_back(hash);
    }
    // The list's notice of removed masternodes, as installed.
    std::function<void(bool, bool)> notify;
    {
        LOCK(masternodeRegistry.cs);
        // Copied under the lock and called after it is released, so the registry's lock is not
        // held while the governance code runs.
        notify = masternodeRegistry.notifyGovernance;
    }
    ASSERT_TRUE(notify);
    notify(false, true);
    LOCK(governance.cs);
    // The tally and the vote file are separate records, and the departed masternode's vote has to
    // leave both.
    EXPECT_EQ(governance.FindObject(hash)->GetYesCount(VOTE_SIGNAL_FUNDING), 1);
    EXPECT_EQ(governance.FindObject(hash)->GetVoteFile().GetVoteCount(), 1);
}

} // namespace
