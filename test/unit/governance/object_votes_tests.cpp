// Votes applied to an object, orphan votes, and the flags the tallies set.
#include "governance_test_fixture.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using govtest::GovernanceTest;
using govtest::ObjectData;

// Feeds signed votes into a governance object and checks what comes of them: the exception, the
// record per masternode, the vote file, the orphan queue and the cached flags. Each test starts
// from a fresh object with the clock frozen at nNow, so ages and deadlines are exact to the
// second. A masternode is normally listed before its vote is processed; the orphan tests reverse
// that order on purpose. The flag tests bypass ProcessVote, write outcomes straight into the
// records and run under the main network's parameters, which a scope guard swaps back afterwards.
class ScopedNetwork
{
public:
    explicit ScopedNetwork(const std::string& strNetwork) { SelectParams(strNetwork); }
    // Goes back to regtest whatever was selected before, so guards must not be nested. As a
    // destructor it also runs when an ASSERT leaves the test early.
    ~ScopedNetwork() { SelectParams(CBaseChainParams::REGTEST); }
    // A copy would run the destructor a second time and select regtest while the first guard is
    // still in use.
    ScopedNetwork(const ScopedNetwork&) = delete;
    ScopedNetwork& operator=(const ScopedNetwork&) = delete;
};

// googletest builds a new instance for each TEST_F, so votes given to object in one test are not
// there in the next.
class ObjectVotesTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        nNow = GetNetworkAdjustedTime();
        // Without the freeze a second could pass between signing and checking, and the vote dated
        // nNow + 3601 would then be only 3600 ahead and pass.
        SetMockTime(nNow);
    }

    // Returns true when the vote is taken; on a refusal the reason, type and penalty are left in
    // exception. The null first argument means that no peer stands behind the vote.
    bool Process(const CGovernanceVote& vote, CGovernanceException& exception)
    {
        return object.ProcessVote(nullptr, vote, exception, connman);
    }

    // Every constructor argument is fixed, so the object is the same in each test; only the votes
    // differ.
    CGovernanceObject object{uint256(), 1, 1500000000, uint256(), ObjectData(1)};
    int64_t nNow = 0;
};

// Checks a vote on its own, without the object's records: IsValid(true) includes the signature,
// IsValid(false) leaves it out.
TEST_F(ObjectVotesTest, IsValidTable)
{
    const mntest::TestMasternode mn = ListedMasternode();
    // Has keys but no entry in the registry, so even its correctly signed vote fails.
    const mntest::TestMasternode stranger = MakeMasternode();
    const uint256 hashParent = object.ComputeHash();
    struct Case {
        const char* name;
        CGovernanceVote vote;
        bool fValid;
    };
    // Joins the fields of mn's vote to a signature made by another key, so that nothing but the
    // signature can fail.
    CGovernanceVote foreign = SignedVote(mn, hashParent, 1, 1, nNow);
    foreign.vchSig = SignedVote(stranger, hashParent, 1, 1, nNow).vchSig;
    // The future limit is inclusive: 3600 seconds ahead passes and 3601 does not, while an old
    // time such as 1 is no obstacle. Zero is accepted for signal and outcome alike; negative
    // values are refused down to INT32_MIN, and so are signal 5 and outcome 4.
    const std::vector<Case> cases = {
        {"an hour ahead", SignedVote(mn, hashParent, 1, 1, nNow + 3600), true},
        {"an hour and a second ahead", SignedVote(mn, hashParent, 1, 1, nNow + 3601), false},
        {"long ago", SignedVote(mn, hashParent, 1, 1, 1), true},
        {"signal 0", SignedVote(mn, hashParent, 0, 1, nNow), true},
        {"signal -1", SignedVote(mn, hashParent, -1, 1, nNow), false},
        {"lowest signal", SignedVote(mn, hashParent, INT32_MIN, 1, nNow), false},
        {"outcome 0", SignedVote(mn, hashParent, 1, 0, nNow), true},
        {"outcome -1", SignedVote(mn, hashParent, 1, -1, nNow), false},
        {"outcome -5", SignedVote(mn, hashParent, 1, -5, nNow), false},
        {"signal 5", SignedVote(mn, hashParent, 5, 1, nNow), false},
        {"signal 35", SignedVote(mn, hashParent, 35, 1, nNow), false},
        {"outcome 4", SignedVote(mn, hashParent, 1, 4, nNow), false},
        {"unknown masternode", SignedVote(stranger, hashParent, 1, 1, nNow), false},
        {"foreign signature", foreign, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.vote.IsValid(true), c.fValid) << c.name;
    EXPECT_TRUE(foreign.IsValid(false));
}

// Each refusal has a type and a penalty: the warning costs nothing, the permanent errors cost 20
// each.
TEST_F(ObjectVotesTest, RefusalsTable)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const uint256 hashParent = object.ComputeHash();
    // Has the same signal, outcome and time as the genuine vote processed at the end of the test,
    // and therefore the same hash.
    CGovernanceVote badSignature = SignedVote(mn, hashParent, 2, 1, nNow);
    // Flips one bit, which spoils the signature but keeps its length.
    badSignature.vchSig[10] ^= 1;
    struct Case {
        const char* name;
        CGovernanceVote vote;
        std::string strMessage;
        // The number behind the prefix of strMessage: 1 goes with WARNING, 2 with PERMANENT_ERROR.
        int nType;
        int nPenalty;
    };
    // ProcessVote is stricter than IsValid: signal 0 is valid there but refused here. Signals are
    // judged before the rest of the vote, so 5 and -1 get the "Unsupported" text rather than
    // "Invalid vote", although IsValid fails them too.
    const std::vector<Case> cases = {
        {"signal none", SignedVote(mn, hashParent, 0, 1, nNow),
         "GOVERNANCE_EXCEPTION_WARNING:CGovernanceObject::ProcessVote -- Vote signal: none", 1, 0},
        {"noop signal", SignedVote(mn, hashParent, 5, 1, nNow),
         "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:CGovernanceObject::ProcessVote -- Unsupported vote signal: NOOP1", 2, 20},
        {"negative signal", SignedVote(mn, hashParent, -1, 1, nNow),
         "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:CGovernanceObject::ProcessVote -- Unsupported vote signal: NONE", 2, 20},
        {"negative outcome", SignedVote(mn, hashParent, 1, -5, nNow),
         "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:CGovernanceObject::ProcessVote -- Invalid vote, MN outpoint = " +
             mn.outpoint.ToStringShort() + ", governance object hash = " + hashParent.ToString() +
             ", vote hash = " + SignedVote(mn, hashParent, 1, -5, nNow).GetHash().ToString(),
         2, 20},
        {"bad signature", badSignature,
         "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:CGovernanceObject::ProcessVote -- Invalid vote, MN outpoint = " +
             mn.outpoint.ToStringShort() + ", governance object hash = " + hashParent.ToString() +
             ", vote hash = " + badSignature.GetHash().ToString(),
         2, 20},
    };
    for (const Case& c : cases) {
        CGovernanceException exception;
        EXPECT_FALSE(Process(c.vote, exception)) << c.name;
        EXPECT_EQ(exception.GetMessage(), c.strMessage) << c.name;
        EXPECT_EQ(exception.GetType(), c.nType) << c.name;
        EXPECT_EQ(exception.GetNodePenalty(), c.nPenalty) << c.name;
    }
    // A refused vote leaves the masternode's record. Only a refusal its hash covers is remembered:
    // the spoilt signature is not, so the genuine vote under that hash is still counted.
    EXPECT_EQ(object.GetVoteRecords().size(), 1u);
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 0);
    // The vote is built anew, which works because equal fields at the frozen time give an equal
    // hash.
    EXPECT_TRUE(governance.IsInvalidVote(SignedVote(mn, hashParent, 1, -5, nNow).GetHash()));
    EXPECT_FALSE(governance.IsInvalidVote(badSignature.GetHash()));
    CGovernanceException exception;
    EXPECT_TRUE(Process(SignedVote(mn, hashParent, 2, 1, nNow), exception)) << exception.what();
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1);
    // Looking up the spoilt vote's hash finds the genuine one, since the hash does not cover the
    // signature.
    EXPECT_TRUE(object.GetVoteFile().ContainsVote(badSignature.GetHash()));
}

// The steps build on each other: each vote is judged against the one in force at that point, so
// their order and times matter.
TEST_F(ObjectVotesTest, TimesAndTheRateRule)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const uint256 hashParent = object.ComputeHash();
    CGovernanceException exception;

    const CGovernanceVote yes = SignedVote(mn, hashParent, 1, 1, nNow);
    ASSERT_TRUE(Process(yes, exception)) << exception.what();
    // The same time again passes, and the file does not grow.
    ASSERT_TRUE(Process(yes, exception));
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1);
    // Two changes within the hour: the update time stays 0.
    ASSERT_TRUE(Process(SignedVote(mn, hashParent, 1, 2, nNow), exception));
    ASSERT_TRUE(Process(SignedVote(mn, hashParent, 1, 1, nNow + 1), exception));
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1) << "only the vote in force is kept";
    EXPECT_EQ(object.GetYesCount(1), 1);
    EXPECT_TRUE(object.IsSetDirtyCache());

    // The vote in force is dated nNow + 1, so one dated nNow is older and refused. An equal time
    // would pass, as shown above.
    EXPECT_FALSE(Process(SignedVote(mn, hashParent, 1, 2, nNow), exception));
    EXPECT_EQ(exception.GetMessage(), "GOVERNANCE_EXCEPTION_NONE:CGovernanceObject::ProcessVote -- Obsolete vote");

    // An instance read back from disk with a recent update time.
    object.VoteInstanceOf(mn.outpoint, 1).nUpdateTime = nNow - 3599;
    CDataStream disk(SER_DISK, PROTOCOL_VERSION);
    disk << object;
    // Reads back into the same object; the refusal that follows shows that the update time
    // survives the round trip.
    disk >> object;
    // Dated nNow + 2 to get past the obsolete check and reach the rate rule. The delta is taken
    // from the clock, not from the vote: nNow - (nNow - 3599) = 3599, where the vote's own time
    // would give 3601.
    EXPECT_FALSE(Process(SignedVote(mn, hashParent, 1, 2, nNow + 2), exception));
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_TEMPORARY_ERROR);
    EXPECT_EQ(exception.GetMessage(), "GOVERNANCE_EXCEPTION_TEMPORARY_ERROR:CGovernanceObject::ProcessVote -- "
                                      "Masternode voting too often, MN outpoint = " + mn.outpoint.ToStringShort() +
                                          ", governance object hash = " + hashParent.ToString() + ", time delta = 3599");
    governance.SetRateChecks(false);
    // The very vote just refused now passes, so the refusal left nothing behind that blocks it.
    EXPECT_TRUE(Process(SignedVote(mn, hashParent, 1, 2, nNow + 2), exception));
    governance.SetRateChecks(true);
    // Exactly 3600 seconds is enough. The next vote is dated nNow + 3 because nNow + 2 is now in
    // force.
    object.VoteInstanceOf(mn.outpoint, 1).nUpdateTime = nNow - 3600;
    EXPECT_TRUE(Process(SignedVote(mn, hashParent, 1, 1, nNow + 3), exception));
    EXPECT_EQ(object.VoteInstanceOf(mn.outpoint, 1).nUpdateTime, nNow - 3600);
}

// The key is the pair of masternode and signal: a newer vote replaces the older one under the same
// pair, while another signal or another masternode adds an entry.
TEST_F(ObjectVotesTest, TheVoteFileHoldsOneVotePerMasternodeAndSignal)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode other = ListedMasternode();
    const uint256 hashParent = object.ComputeHash();
    CGovernanceException exception;
    std::vector<CGovernanceVote> superseded;
    for (int i = 0; i < 50; i++) {
        // Outcomes cycle through 1, 2 and 3, and the times rise by a second each, so no vote is
        // obsolete and all fifty hashes differ. The last is 49 seconds ahead, well inside the hour
        // allowed.
        superseded.push_back(SignedVote(mn, hashParent, VOTE_SIGNAL_FUNDING, 1 + i % 3, nNow + i));
        ASSERT_TRUE(Process(superseded.back(), exception)) << exception.what();
    }
    const CGovernanceVote last = superseded.back();
    // Leaves the 49 replaced votes, none of which may still be found.
    superseded.pop_back();
    const CGovernanceVote valid = SignedVote(mn, hashParent, VOTE_SIGNAL_VALID, VOTE_OUTCOME_NO, nNow);
    const CGovernanceVote others = SignedVote(other, hashParent, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    ASSERT_TRUE(Process(valid, exception));
    ASSERT_TRUE(Process(others, exception));

    CDataStream disk(SER_DISK, PROTOCOL_VERSION);
    disk << object;
    CGovernanceObject reloaded;
    disk >> reloaded;
    // The original and the copy read from the stream must agree, so the lookup by hash has to work
    // after loading as well.
    for (const CGovernanceObject* pObject : {&object, &reloaded}) {
        const CGovernanceVoteFile& file = pObject->GetVoteFile();
        EXPECT_EQ(file.GetVoteCount(), 3);
        for (const CGovernanceVote& vote : {last, valid, others}) EXPECT_TRUE(file.ContainsVote(vote.GetHash()));
        for (const CGovernanceVote& vote : superseded) EXPECT_FALSE(file.ContainsVote(vote.GetHash()));
    }
    // One funding vote from each of the two masternodes; summing the three outcomes makes it
    // irrelevant which one mn ended on.
    EXPECT_EQ(object.GetYesCount(VOTE_SIGNAL_FUNDING) + object.GetNoCount(VOTE_SIGNAL_FUNDING) +
                  object.GetAbstainCount(VOTE_SIGNAL_FUNDING),
              2);
}

TEST_F(ObjectVotesTest, OrphanVotes)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const uint256 hashParent = object.ComputeHash();
    CGovernanceException exception;
    // Refused, yet kept: a vote whose masternode is unknown goes into the orphan queue with the
    // warning.
    EXPECT_FALSE(Process(SignedVote(mn, hashParent, 1, 1, nNow), exception));
    EXPECT_EQ(exception.GetMessage(), "GOVERNANCE_EXCEPTION_WARNING:CGovernanceObject::ProcessVote -- Masternode index not found");
    // A second vote of the same unknown masternode is not queued. The first stays, as its signal 1
    // shows.
    EXPECT_FALSE(Process(SignedVote(mn, hashParent, 2, 1, nNow), exception));
    ASSERT_EQ(object.GetOrphanVotes().Size(), 1u);
    EXPECT_EQ(object.GetOrphanVotes().Items().front().second.first.GetSignal(), 1);
    // The queue stores the vote with its expiry, ten minutes after the frozen clock.
    EXPECT_EQ(object.GetOrphanVotes().Items().front().second.second, nNow + 600);

    // Still unknown: the vote waits.
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().Size(), 1u);
    {
        LOCK(masternodeRegistry.cs);
        ListEntry(mn, nNow - 1000, nNow - 100);
    }
    // The masternode is listed now, so the vote is processed as if it had just arrived and leaves
    // the queue.
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().Size(), 0u);
    EXPECT_EQ(object.GetYesCount(1), 1);
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1);
}

TEST_F(ObjectVotesTest, ExpiredOrphanGetsOneLastAttempt)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const uint256 hashParent = object.ComputeHash();
    CGovernanceVote forged = SignedVote(mn, hashParent, 1, 1, nNow);
    // Makes the vote fail even after its masternode is listed, which is what keeps it in the
    // queue.
    forged.vchSig[10] ^= 1;
    CGovernanceException exception;
    // The missing masternode is noticed before the signature, so the spoilt vote is queued too.
    EXPECT_FALSE(Process(forged, exception));
    {
        LOCK(masternodeRegistry.cs);
        ListEntry(mn, nNow - 1000, nNow - 100);
    }
    // Known but failing, not yet expired: kept for a later call.
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().Size(), 1u);
    // The expiry is nNow + 600, so this is one second past it.
    SetMockTime(nNow + 601);
    // Capturing starts here so that the count covers the last attempt alone, not the earlier call.
    LogCapture log;
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(CountOf(log.Finish(), "CGovernanceObject::CheckOrphanVotes -- Failed to add orphan vote: "), 1u);
    EXPECT_EQ(object.GetOrphanVotes().Size(), 0u);
}

TEST_F(ObjectVotesTest, ClearMasternodeVotes)
{
    const mntest::TestMasternode staying = ListedMasternode();
    const mntest::TestMasternode leaving = ListedMasternode();
    const uint256 hashParent = object.ComputeHash();
    CGovernanceException exception;
    ASSERT_TRUE(Process(SignedVote(staying, hashParent, 1, 1, nNow), exception));
    ASSERT_TRUE(Process(SignedVote(leaving, hashParent, 1, 1, nNow), exception));
    // A second signal for the leaving masternode: both of its votes must go, taking the file from
    // three to one.
    ASSERT_TRUE(Process(SignedVote(leaving, hashParent, 3, 1, nNow), exception));
    {
        LOCK(masternodeRegistry.cs);
        // Erased directly from the map, so the object learns of it only when ClearMasternodeVotes
        // compares its records with the registry.
        masternodeRegistry.mapEntries.erase(leaving.outpoint);
    }
    object.ClearMasternodeVotes();
    EXPECT_EQ(object.GetVoteRecords().size(), 1u);
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1);
    EXPECT_EQ(object.GetYesCount(1), 1);
}

TEST_F(ObjectVotesTest, RelayWaitsForTheFinishedSync)
{
    p2ptest::WiredPeer& current = ConnectFully(1);
    p2ptest::WiredPeer& older = ConnectFully(2);
    // Too old a version to be offered governance items, even once the sync is finished.
    older->nPeerVersion = 70205;
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceVote vote = SignedVote(mn, object.ComputeHash(), 1, 1, nNow);
    const CInv invObject(MSG_GOVERNANCE_OBJECT, object.ComputeHash());
    const CInv invVote(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash());
    // Searches a peer's outgoing inventory, holding the lock that guards it.
    auto queued = [](p2ptest::WiredPeer& peer, const CInv& inv) {
        LOCK(peer->cs_inventory);
        return std::find(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), inv) != peer->vInvOutbox.end();
    };

    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    object.Relay(connman);
    vote.Relay(connman);
    EXPECT_FALSE(queued(current, invObject));
    EXPECT_FALSE(queued(current, invVote));

    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    // Relayed again after the stage change, since the calls made during the sync queued nothing.
    object.Relay(connman);
    vote.Relay(connman);
    EXPECT_TRUE(queued(current, invObject));
    EXPECT_TRUE(queued(current, invVote));
    EXPECT_FALSE(queued(older, invObject));
    EXPECT_FALSE(queued(older, invVote));
}

// Enabled masternodes of the current protocol, without keys.
void ListEnabled(int nCount)
{
    LOCK(masternodeRegistry.cs);
    for (int i = 0; i < nCount; i++) {
        CMasternode mn;
        // emplace ignores a key already present; a random hash for each entry keeps the count at
        // nCount.
        mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
        mn.nProtocolVersion = PROTOCOL_VERSION;
        mn.nState = MASTERNODE_ENABLED;
        masternodeRegistry.mapEntries.emplace(mn.vin.prevout, mn);
    }
}

// Writes outcomes for invented voters 77:0, 77:1 and so on, the yes votes first. A second call for
// the same signal overwrites the same voters, but a smaller one leaves the surplus of the earlier
// call in place.
void SetVotes(CGovernanceObject& object, int32_t nSignal, int nYes, int nNo)
{
    for (int i = 0; i < nYes + nNo; i++) {
        object.VoteInstanceOf(COutPoint(uint256S("77"), static_cast<uint32_t>(i)), nSignal).nOutcome =
            i < nYes ? VOTE_OUTCOME_YES : VOTE_OUTCOME_NO;
    }
}

TEST_F(ObjectVotesTest, RecomputeCachedFlagsTable)
{
    ScopedNetwork network("main");
    struct Case {
        int nEnabled;
        int32_t nSignal;
        int nYes;
        int nNo;
        bool fFunding;
        bool fValid;
        bool fDelete;
        bool fEndorsed;
    };
    // Net votes (yes minus no) are measured against the list size. Funding, endorsing and clearing
    // validity need a tenth of the list but at least 10: 50 masternodes would give 5, so 10
    // applies, while 250 give 25. Deletion needs two thirds rounded down: 50 * 2 / 3 = 33 and 250
    // * 2 / 3 = 166.
    const std::vector<Case> cases = {
        {50, 1, 11, 2, false, true, false, false},  // net 9 against 10
        {50, 1, 10, 0, true, true, false, false},
        {50, 3, 33, 0, false, true, true, false},
        {50, 3, 32, 0, false, true, false, false},
        {50, 4, 10, 0, false, true, false, true},
        {50, 2, 0, 10, false, false, false, false},
        {250, 1, 24, 0, false, true, false, false}, // the threshold is 25
        {250, 1, 25, 0, true, true, false, false},
        {250, 3, 165, 0, false, true, false, false},
        {250, 3, 166, 0, false, true, true, false},
    };
    for (const Case& c : cases) {
        // Without this the lists would add up over the cases, and the thresholds would rise with
        // them.
        ResetRegistry();
        ListEnabled(c.nEnabled);
        // A new object for each case, because a raised delete flag does not come down again.
        CGovernanceObject tallied(uint256(), 1, 0, uint256(), ObjectData(1));
        SetVotes(tallied, c.nSignal, c.nYes, c.nNo);
        tallied.RecomputeCachedFlags();
        // Labels a failure with the inputs, such as 50/1/11/2 for the first case.
        const std::string strCase = std::to_string(c.nEnabled) + "/" + std::to_string(c.nSignal) + "/" +
                                    std::to_string(c.nYes) + "/" + std::to_string(c.nNo);
        EXPECT_EQ(tallied.IsSetCachedFunding(), c.fFunding) << strCase;
        EXPECT_EQ(tallied.IsSetCachedValid(), c.fValid) << strCase;
        EXPECT_EQ(tallied.IsSetCachedDelete(), c.fDelete) << strCase;
        EXPECT_EQ(tallied.IsSetCachedEndorsed(), c.fEndorsed) << strCase;
        EXPECT_FALSE(tallied.IsSetDirtyCache()) << strCase;
        // The absolute counts may be negative: 11 yes and 2 no give 9 here and -9 below.
        EXPECT_EQ(tallied.GetAbsoluteYesCount(c.nSignal), c.nYes - c.nNo) << strCase;
        EXPECT_EQ(tallied.GetAbsoluteNoCount(c.nSignal), c.nNo - c.nYes) << strCase;
        EXPECT_EQ(tallied.GetAbstainCount(c.nSignal), 0) << strCase;
    }
}

TEST_F(ObjectVotesTest, EmptyListKeepsFlagsAndDeleteStaysRaised)
{
    ScopedNetwork network("main");
    SetVotes(object, 1, 20, 0);
    // With nobody listed there is no threshold to measure against, so the call changes nothing and
    // leaves the object dirty for a later one.
    object.RecomputeCachedFlags();
    EXPECT_FALSE(object.IsSetCachedFunding());
    EXPECT_TRUE(object.IsSetDirtyCache());

    ListEnabled(50);
    SetVotes(object, 3, 33, 0);
    // Now 20 funding votes meet the 10 needed and 33 delete votes meet the 33.
    object.RecomputeCachedFlags();
    EXPECT_TRUE(object.IsSetCachedFunding());
    ASSERT_TRUE(object.IsSetCachedDelete());
    EXPECT_EQ(object.GetDeletionTime(), nNow);

    SetMockTime(nNow + 100);
    // Turns the same 33 voters from yes to no, so the net falls from 33 to -33.
    SetVotes(object, 3, 0, 33);
    object.RecomputeCachedFlags();
    EXPECT_TRUE(object.IsSetCachedDelete());
    // The time of the first raising stands; it does not move to nNow + 100.
    EXPECT_EQ(object.GetDeletionTime(), nNow);
}

} // namespace
