// Governance objects and votes through the peer intake: announced, requested, received, relayed,
// served and synchronised, and what each refusal costs the sender.
#include "governance_layer_fixture.h"

#include "net/bloom_filter.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"
#include "p2p/peer_clock.h"
#include "util/log_capture.h"
#include "util/log_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace {

using govtest::GovernanceLayerTest;

// Plays peers against a node whose clock, sync stage and masternode list the test controls, and
// reads the outcome from what was stored, what was queued for other peers, what was sent back and
// the sender's score. Most tests connect the peers first, then build signed objects or votes, then
// feed messages in through Receive or the Deliver helpers. An item counts as requested from a peer
// once NoteInventoryRequested has recorded it, so a bare Receive without that step meets the
// refusal for unasked data. Reading a peer's sent messages or queued inventory empties them, so
// each check sees what came since the last one.
class GovernanceMessagesTest : public GovernanceLayerTest
{
protected:
    // An empty filter: no bytes, so it matches every vote.
    static CBloomFilter Byteless()
    {
        CBloomFilter filter;
        // Votes the filter matches are left out of an answer, so a request carrying this one is
        // offered the object and none of its votes.
        filter.Clear();
        return filter;
    }
    // A stored trigger with a funding vote of each masternode; the votes.
    std::vector<CGovernanceVote> StoreVotedTrigger(const CGovernanceObject& trigger,
                                                   const std::vector<mntest::TestMasternode>& mns)
    {
        // The object goes in ahead of its votes, since a vote whose parent is unknown is set aside
        // as an orphan instead of being counted.
        Store(trigger);
        std::vector<CGovernanceVote> votes;
        for (const mntest::TestMasternode& mn : mns) {
            votes.push_back(SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow));
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does
            // not compile in a function that returns one.
            EXPECT_TRUE(StoreVote(votes.back()));
        }
        // In the order of mns: votes[i] was signed by mns[i], and callers pick votes by that
        // index.
        return votes;
    }
};

TEST_F(GovernanceMessagesTest, ObjectsAndVotesTravel)
{
    p2ptest::WiredPeer& sender = ConnectFully(1);
    p2ptest::WiredPeer& other = ConnectFully(2);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const CInv invObject(MSG_GOVERNANCE_OBJECT, trigger.ComputeHash());

    // An announcement is asked for once; the object is taken once the request went out, then
    // relayed and served.
    Receive(sender, "inv", std::vector<CInv>{invObject});
    EXPECT_TRUE(AskedFor(sender, invObject.hash));
    // Confirming answers whether the hash is still wanted. It stays true while a request is merely
    // scheduled and turns false once the item is held.
    EXPECT_TRUE(governance.ConfirmInventoryRequest(invObject)) << "asked again while it has not come";
    Receive(sender, "govobj", trigger);
    EXPECT_FALSE(Stored(invObject.hash)) << "announced, but not asked for yet";
    // Stands for the getdata going out. The announcement only scheduled the hash, which is why the
    // same object from the same peer was dropped just before and is taken just after.
    NoteInventoryRequested(invObject, sender->nId);
    Receive(sender, "govobj", trigger);
    EXPECT_TRUE(Stored(invObject.hash));
    EXPECT_FALSE(AskedFor(sender, invObject.hash));
    EXPECT_TRUE(Queued(other, invObject));
    EXPECT_FALSE(GetInventoryStores()->ConfirmInventoryRequest(invObject)) << "stored";
    // The second peer asks for what was relayed to it. Reading the payload back and comparing
    // hashes shows that the stored object survives being written to the wire.
    Receive(other, "getdata", std::vector<CInv>{invObject});
    std::vector<CDataStream> served = p2ptest::PayloadsOf(other.Sent(), "govobj");
    ASSERT_EQ(served.size(), 1u);
    CGovernanceObject read;
    served[0] >> read;
    EXPECT_EQ(read.ComputeHash(), invObject.hash);

    const CGovernanceVote vote = SignedVote(mn, invObject.hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    const CInv invVote(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash());
    Receive(sender, "inv", std::vector<CInv>{invVote});
    EXPECT_TRUE(AskedFor(sender, invVote.hash));
    NoteInventoryRequested(invVote, sender->nId);
    Receive(sender, "govobjvote", vote);
    EXPECT_TRUE(governance.KnowsVoteHash(invVote.hash));
    // Read through the interface the sync code is given, while the line above asks the manager
    // itself, so both views must agree.
    EXPECT_EQ(GetSyncDataSources()->GetKnownVoteCount(), 1);
    EXPECT_TRUE(Queued(other, invVote));
    EXPECT_FALSE(governance.ConfirmInventoryRequest(invVote));
    Receive(other, "getdata", std::vector<CInv>{invVote});
    served = p2ptest::PayloadsOf(other.Sent(), "govobjvote");
    ASSERT_EQ(served.size(), 1u);
    CGovernanceVote readVote;
    served[0] >> readVote;
    EXPECT_EQ(readVote.GetHash(), invVote.hash);
    EXPECT_EQ(Score(1), 0);

    // Before the governance stage nothing announced is asked for.
    syncStage->nStage = MASTERNODE_SYNC_MNW;
    // A random hash cannot be held already, so the refusal comes from the sync stage and not from
    // the item being known.
    EXPECT_FALSE(governance.ConfirmInventoryRequest(CInv(MSG_GOVERNANCE_OBJECT, GetRandHash())));
}

// The rows run in order against shared records: what one request was answered with decides what
// the next from the same peer gets. Moving a row changes the expected results of those after it.
TEST_F(GovernanceMessagesTest, SyncAnswersTable)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    p2ptest::WiredPeer& announcer = ConnectFully(2);
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode second = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hash = trigger.ComputeHash();
    const std::vector<CGovernanceVote> votes = StoreVotedTrigger(trigger, {mn, second});
    // The last argument gives this trigger a hash of its own. Being expired, it is missing both
    // when asked for by hash and in the row for every object, where the answer lists the first
    // trigger alone.
    const CGovernanceObject expired = SignedObject(mn, 2, nNow, 2);
    Store(expired);
    {
        LOCK(governance.cs);
        governance.FindObject(expired.ComputeHash())->SetExpired();
    }
    // Room for 100 entries at a false positive rate of 0.001. With one hash inserted, the other
    // vote is very unlikely to match by chance, which would take it out of the first row's answer.
    CBloomFilter holdsFirst(100, 0.001, 5, BLOOM_UPDATE_ALL);
    holdsFirst.Insert(votes[0].GetHash());
    const CBloomFilter holdsNone(100, 0.001, 5, BLOOM_UPDATE_ALL);
    // The announcer told the node of the second vote, so it is not offered that one.
    Receive(announcer, "inv", std::vector<CInv>{CInv(MSG_GOVERNANCE_OBJECT_VOTE, votes[1].GetHash())});

    struct Case {
        const char* name;
        p2ptest::WiredPeer& peer;
        uint256 hash;
        CBloomFilter filter;
        std::vector<CInv> inventory;
        // The number under 10 follows the objects offered and the one under 11 the votes offered:
        // an object with one vote gives 1 and 1, an object with its votes filtered out gives 1 and
        // 0.
        std::vector<std::pair<int32_t, int32_t>> counts;
    };
    const CInv invObject(MSG_GOVERNANCE_OBJECT, hash);
    const CInv invFirst(MSG_GOVERNANCE_OBJECT_VOTE, votes[0].GetHash());
    const CInv invSecond(MSG_GOVERNANCE_OBJECT_VOTE, votes[1].GetHash());
    // Both peers were connected before the objects and votes were stored, so relays are already
    // waiting for them. Unless these are emptied first, the first row of each peer would count
    // them as part of its answer.
    QueuedInventory(peer); // the relays of the stored items
    QueuedInventory(announcer);
    // The second row gets nothing although it asks with an empty-handed filter, because the first
    // row already had its votes answer for this object. The byteless rows ask for no votes and are
    // answered again and again. The announcer's row leaves out the second vote, which that peer
    // announced itself.
    const std::vector<Case> cases = {
        {"a filter holding one vote", peer, hash, holdsFirst, {invObject, invSecond}, {{10, 1}, {11, 1}}},
        {"a repeat within the hour, holding none", peer, hash, holdsNone, {}, {}},
        {"a byteless filter", peer, hash, Byteless(), {invObject}, {{10, 1}, {11, 0}}},
        {"the same again", peer, hash, Byteless(), {invObject}, {{10, 1}, {11, 0}}},
        {"a peer that announced a vote", announcer, hash, holdsNone, {invObject, invFirst}, {{10, 1}, {11, 1}}},
        {"an unknown object", peer, GetRandHash(), holdsNone, {}, {}},
        {"an expired object", peer, expired.ComputeHash(), holdsNone, {}, {}},
        {"every object", peer, uint256(), Byteless(), {invObject}, {{10, 1}, {11, 0}}},
    };
    for (const Case& c : cases) {
        Receive(c.peer, "govsync", c.hash, c.filter);
        EXPECT_EQ(Counts(c.peer.Sent()), c.counts) << c.name;
        EXPECT_EQ(QueuedInventory(c.peer), c.inventory) << c.name;
        EXPECT_EQ(Score(c.peer->nId), 0) << c.name;
    }

    // A second full request within the hour costs 20 and gets nothing.
    Receive(peer, "govsync", uint256(), Byteless());
    EXPECT_TRUE(Counts(peer.Sent()).empty());
    EXPECT_TRUE(QueuedInventory(peer).empty());
    EXPECT_EQ(Score(1), 20);

    // Once the hour is over, or for a peer that connects anew, the votes come again.
    SetMockTime(nNow + Params().FulfilledRequestExpireTime());
    // The filter holds nothing, so both votes are offered: the second one again, and the first one
    // for the first time to this peer, since its earlier filter hid it.
    Receive(peer, "govsync", hash, holdsNone);
    EXPECT_EQ(QueuedInventory(peer), (std::vector<CInv>{invObject, invSecond, invFirst}));
    // Back within the announcer's hour, whose votes answer was given in the table at this same
    // time. The next request therefore has to come back empty.
    SetMockTime(nNow);
    Receive(announcer, "govsync", hash, holdsNone);
    EXPECT_TRUE(QueuedInventory(announcer).empty());
    ForgetInventoryRequestsOf(announcer->nId); // as a new connection starts afresh
    // The first vote is offered again, but the second is still missing: forgetting the requests
    // does not forget what the peer itself announced.
    Receive(announcer, "govsync", hash, holdsNone);
    EXPECT_EQ(QueuedInventory(announcer), (std::vector<CInv>{invObject, invFirst}));

    // A node still synchronising answers nothing.
    p2ptest::WiredPeer& early = ConnectFully(3);
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    // A byteless request from a finished node is answered each time, as the table shows, so the
    // silence here is due to the stage and not to an hourly limit.
    Receive(early, "govsync", hash, Byteless());
    EXPECT_TRUE(Counts(early.Sent()).empty());
    EXPECT_TRUE(QueuedInventory(early).empty());
}

// Serving votes must work while the chain lock is busy, and a signature result must be reused for
// as long as the masternode's key is the same.
TEST_F(GovernanceMessagesTest, ServingVotesTakesNoChainLockAndChecksEachSignatureOncePerKey)
{
    std::vector<p2ptest::WiredPeer*> askers;
    for (NodeId id = 1; id <= 4; id++) askers.push_back(&ConnectFully(id));
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const uint256 hash = trigger.ComputeHash();
    const CInv invVote(MSG_GOVERNANCE_OBJECT_VOTE, StoreVotedTrigger(trigger, {mn})[0].GetHash());
    const CBloomFilter holdsNone(100, 0.001, 5, BLOOM_UPDATE_ALL);
    for (p2ptest::WiredPeer* asker : askers) QueuedInventory(*asker);

    // The chain lock held throughout by another thread: the answer comes all the same.
    std::future<void> answer;
    {
        LOCK(cs_main);
        // Run on a second thread because cs_main is recursive: called from this thread, Sync could
        // take the lock again and the test would prove nothing.
        answer = std::async(std::launch::async, [&] { governance.Sync(&askers[0]->Node(), hash, holdsNone, connman); });
        // Not fatal, and limited to a minute: if Sync does block, the failure is recorded, the
        // scope ends and the lock is released, so the task can still finish.
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
    // The task has to be over before its result is read, and before the locals it captured by
    // reference go away.
    answer.wait();
    EXPECT_TRUE(Queued(*askers[0], invVote));

    // The masternode's listed key changes: the vote no longer verifies under it, is offered to
    // no one, and its signature is checked once for that key, not once per answer.
    const CPubKey pubKeyListed = MakeMasternode().pubKeyMasternode;
    const auto SetListedKey = [&](const CPubKey& pubKey) {
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.mapEntries.at(mn.outpoint).pubKeyMasternode = pubKey;
    };
    SetListedKey(pubKeyListed);
    std::string strLog;
    for (int i = 1; i <= 2; i++) {
        strLog += Receive(*askers[i], "govsync", hash, holdsNone);
        EXPECT_FALSE(Queued(*askers[i], invVote)) << i;
    }
    // Two askers were answered under the changed key but the failure is logged once, so the second
    // answer used the remembered result.
    EXPECT_EQ(CountOf(strLog, "VerifyMessage() failed"), 1u);
    // With the signing key back, the vote is offered again. The remembered failure belongs to the
    // pair of vote and key, so it must not condemn the vote under another key.
    SetListedKey(mn.pubKeyMasternode);
    Receive(*askers[3], "govsync", hash, holdsNone);
    EXPECT_TRUE(Queued(*askers[3], invVote));
    for (NodeId id = 1; id <= 4; id++) EXPECT_EQ(Score(id), 0) << id;
}

// Announcements alone must leave no trace in the request records, however many there are. A sent
// request leaves one, and it goes when the item is taken or the peer leaves.
TEST_F(GovernanceMessagesTest, OnlyASentRequestHoldsAHashAndOnlyWhileItsPeerStays)
{
    p2ptest::WiredPeer& announcer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const CGovernanceVote vote = SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    const CInv inv(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash());
    std::vector<CInv> vInv{inv, CInv(MSG_GOVERNANCE_OBJECT, GetRandHash())};
    // With the two entries above, 1002 hashes in one message, more than the node handles in a
    // single turn, so part of them stays pending.
    for (int i = 0; i < 1000; i++) vInv.emplace_back(MSG_GOVERNANCE_OBJECT_VOTE, GetRandHash());
    Receive(announcer, "inv", vInv);
    // Taken a slice a turn; the peer's next message waits for the rest.
    while (!announcer->pendingInv.empty()) Turn(announcer);
    EXPECT_TRUE(AskedFor(announcer, inv.hash));
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.setRequestedVotes.Size() + governance.setRequestedObjects.Size(), 0u) << "announced only";
    }

    NoteInventoryRequested(inv, announcer->nId);
    ForgetInventoryRequestsOf(announcer->nId); // as its leaving does
    Receive(announcer, "govobjvote", vote);
    EXPECT_FALSE(governance.KnowsVoteHash(inv.hash)) << "asked of a peer that left";
    // Same vote, same peer, new request: now it is taken. The refusal above was therefore about
    // the missing request and left nothing behind that blocks a later copy.
    NoteInventoryRequested(inv, announcer->nId);
    Receive(announcer, "govobjvote", vote);
    EXPECT_TRUE(governance.KnowsVoteHash(inv.hash));
    LOCK(governance.cs);
    // Taking the vote used up its request, so a record does not outlive its purpose.
    EXPECT_EQ(governance.setRequestedVotes.Size(), 0u);
}

// Each failing row breaks one limit and keeps the other: 36001 bytes with a single hash function,
// then 10 bytes with 51 functions. The first row sits on both limits at once and must still be
// answered.
TEST_F(GovernanceMessagesTest, OversizedFilterBans)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    struct Case {
        const char* name;
        size_t nBytes;
        uint32_t nHashFuncs;
        int nScore;
    };
    const std::vector<Case> cases = {
        {"at the limits", 36000, 50, 0},
        {"a byte over", 36001, 1, 100},
        {"a hash function over", 10, 51, 100},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        // A peer for each row, because scores add up and a ban from one row would spoil the next.
        // The first row reuses the peer connected before the object was stored.
        p2ptest::WiredPeer& sender = id == 1 ? peer : ConnectFully(id);
        // The filter is sent as its loose fields, in the order a CBloomFilter is written: bytes,
        // hash functions, tweak, flags. That way sizes can be sent that the class would not build
        // itself.
        Receive(sender, "govsync", trigger.ComputeHash(), std::vector<unsigned char>(c.nBytes, 0), c.nHashFuncs,
                uint32_t(0), uint8_t(0));
        EXPECT_EQ(Score(id), c.nScore) << c.name;
        // An answered request sends two counts, one for objects and one for votes, even when there
        // are no votes. A refused one sends neither.
        EXPECT_EQ(Counts(sender.Sent()).size(), c.nScore == 0 ? 2u : 0u) << c.name;
        id++;
    }
}

// One peer goes through all the refusals, so its score is a running total. The penalised case
// comes last, which lets the zero in the middle speak for both free refusals before it.
TEST_F(GovernanceMessagesTest, ReceivedObjectsTable)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject unrequested = SignedObject(mn, 2, nNow, 1);
    Receive(peer, "govobj", unrequested);
    EXPECT_FALSE(Stored(unrequested.ComputeHash())) << "not requested";

    const CGovernanceObject erased = SignedObject(mn, 2, nNow, 2);
    {
        LOCK(governance.cs);
        // Puts the hash on the erased list by hand, dated 1000 seconds ahead of the test's clock,
        // so that the entry has not run out when the object arrives.
        governance.mapErasedGovernanceObjects[erased.ComputeHash()] = nNow + 1000;
    }
    DeliverObject(peer, erased);
    EXPECT_FALSE(Stored(erased.ComputeHash())) << "erased";
    EXPECT_EQ(Score(1), 0);

    // Not even the list synchronised: dropped before the request is consumed.
    const CGovernanceObject early = SignedObject(mn, 2, nNow, 3);
    // The request is recorded before the stage is lowered, so the early stage is the one thing
    // standing between the object and the store.
    NoteInventoryRequested(CInv(MSG_GOVERNANCE_OBJECT, early.ComputeHash()), peer->nId);
    syncStage->nStage = MASTERNODE_SYNC_LIST;
    Receive(peer, "govobj", early);
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    EXPECT_FALSE(Stored(early.ComputeHash()));
    // Taking the request still succeeds, which proves the early drop left it on record. The object
    // can still be accepted from this peer later.
    EXPECT_TRUE(governance.TakeObjectRequest(early.ComputeHash(), peer->nId));

    const CGovernanceObject invalid = SignedObject(mn, 9, nNow, 4);
    DeliverObject(peer, invalid);
    EXPECT_EQ(Score(1), 20) << "invalid";
}

// A masternode not on the list may have ten objects waiting for it. A further one is not kept but
// stays scheduled, so it can be fetched once there is room, and the sender pays nothing.
TEST_F(GovernanceMessagesTest, OrphanObjectsOfAnUnlistedMasternode)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode unlisted = MakeMasternode();
    // The last argument runs from 100 to 109 and gives ten different hashes. The eleventh object
    // below goes on with 110.
    for (int i = 0; i < 10; i++) DeliverObject(peer, SignedObject(unlisted, 2, nNow, 100 + i));
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.mapMasternodeOrphanObjects.size(), 10u);
        EXPECT_EQ(governance.mapMasternodeOrphanCounter[unlisted.outpoint], 10);
    }
    const CGovernanceObject eleventh = SignedObject(unlisted, 2, nNow, 110);
    DeliverObject(peer, eleventh);
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.mapMasternodeOrphanObjects.count(eleventh.ComputeHash()), 0u);
    }
    // No inv was sent for this hash, so the entry in the peer's schedule comes from the refusal
    // itself.
    EXPECT_TRUE(AskedFor(peer, eleventh.ComputeHash())) << "asked again later";
    EXPECT_EQ(Score(1), 0);
}

TEST_F(GovernanceMessagesTest, YoungCollateralIsPostponedForFree)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const auto [proposal, collateral] = Proposal(1, 1, 5 * PILTS_PER_COIN);
    // The fee transaction is mined just before the proposal arrives, so it is in the chain but too
    // recent to count. The object is held back rather than rejected.
    MineWith({{collateral, FeeOf(collateral, 1)}});
    DeliverObject(peer, proposal);
    const uint256 hash = proposal.ComputeHash();
    EXPECT_FALSE(Stored(hash));
    // Known but not stored: together with the check above, this places the proposal among the
    // postponed objects.
    EXPECT_TRUE(governance.KnowsObjectHash(hash));
    EXPECT_EQ(Score(1), 0);
    // Served from the postponed map, and not asked for again.
    EXPECT_FALSE(governance.ConfirmInventoryRequest(CInv(MSG_GOVERNANCE_OBJECT, hash)));
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    EXPECT_TRUE(GetInventoryPayloads()->SerializeObjectByHash(hash, ss));
}

TEST_F(GovernanceMessagesTest, ReceivedVotesTable)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const uint256 hash = trigger.ComputeHash();

    const CGovernanceVote unrequested = SignedVote(mn, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    Receive(peer, "govobjvote", unrequested);
    EXPECT_EQ(governance.GetKnownVoteCount(), 0) << "not requested";

    // A refused vote costs its penalty only on a synchronised node.
    const CGovernanceVote invalid = SignedVote(mn, hash, VOTE_SIGNAL_DELETE, 4, nNow);
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    // Even without a penalty the hash is remembered. The second copy, sent when penalties do
    // apply, is then turned away by that record before it can be scored.
    DeliverVote(peer, invalid);
    EXPECT_EQ(Score(1), 0);
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    DeliverVote(peer, invalid);
    EXPECT_EQ(Score(1), 0) << "remembered since the first copy: refused unscored";
    EXPECT_TRUE(governance.IsInvalidVote(invalid.GetHash()));

    // A cut vote ends its message, not the node.
    Receive(peer, "govobjvote", uint256());
    // The vote dropped at the start for want of a request is accepted now that there is one, so
    // that first refusal left no mark on its hash.
    DeliverVote(peer, unrequested);
    EXPECT_EQ(governance.GetKnownVoteCount(), 1);
}

// The vote hash does not cover the signature, so a damaged copy and the real vote share one hash.
// A bad signature must therefore not be held against the hash, or anyone relaying a spoilt copy
// first could shut out the real vote.
TEST_F(GovernanceMessagesTest, ASpoiltCopyFirstLeavesTheGenuineVoteCountedAndItsRelayerUnscored)
{
    p2ptest::WiredPeer& spoiler = ConnectFully(1);
    p2ptest::WiredPeer& relayer = ConnectFully(2);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const CGovernanceVote genuine = SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    CGovernanceVote spoilt = genuine;
    // One flipped bit breaks the signature but leaves the hash as it was, so the single inventory
    // entry below stands for both copies.
    spoilt.vchSig[20] ^= 1;
    const CInv inv(MSG_GOVERNANCE_OBJECT_VOTE, genuine.GetHash());

    DeliverVote(spoiler, spoilt);
    EXPECT_EQ(Score(1), 20) << "its sender signed nothing";
    // Unlike a vote refused for its content, this hash is not remembered as invalid; otherwise the
    // genuine copy would be refused on sight.
    EXPECT_FALSE(governance.IsInvalidVote(inv.hash));
    EXPECT_TRUE(GetInventoryStores()->ConfirmInventoryRequest(inv)) << "the hash is still to be fetched";
    DeliverVote(relayer, genuine);
    EXPECT_TRUE(governance.KnowsVoteHash(inv.hash));
    EXPECT_EQ(Score(2), 0);
    LOCK(governance.cs);
    // Exactly one yes: the spoilt copy added nothing and the genuine one counted once.
    EXPECT_EQ(governance.FindObject(trigger.ComputeHash())->GetYesCount(VOTE_SIGNAL_FUNDING), 1);
}

// The hashes of votes and objects leave part of what is signed out: a copy spoilt there, sent by a
// peer that was not asked while the request to another is out, takes nothing, costs its sender
// nothing and leaves the asked peer's genuine answer taken.
TEST_F(GovernanceMessagesTest, AnUnaskedSpoiltCopyLeavesTheAskedPeersAnswerTaken)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const CGovernanceVote vote = SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    CGovernanceVote spoiltVote = vote;
    spoiltVote.vchSig[20] ^= 1;
    const CGovernanceObject object = SignedObject(mn, 2, nNow, 2);
    // The collateral hash is signed but not hashed.
    CDataStream wire(SER_NETWORK, PROTOCOL_VERSION);
    wire << object;
    // The object is changed in its written form and read back, which leaves every other byte as it
    // was signed.
    wire[44] ^= 1;
    CGovernanceObject spoiltObject;
    wire >> spoiltObject;
    // Guards the offset above. If the layout changed and byte 44 fell into a hashed field, the
    // hashes would differ and the rest of the test would be about two unrelated objects.
    ASSERT_EQ(spoiltObject.ComputeHash(), object.ComputeHash());

    struct Case {
        const char* what;
        CInv inv;
        std::function<std::string(p2ptest::WiredPeer&)> sendSpoilt;
        std::function<std::string(p2ptest::WiredPeer&)> sendGenuine;
        // Tells whether the item is in the node's keeping. It is run twice per row, first
        // expecting false and then true.
        std::function<bool()> fTaken;
    };
    const Case cases[] = {
        {"vote", CInv(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash()),
         [&](p2ptest::WiredPeer& peer) { return Receive(peer, "govobjvote", spoiltVote); },
         [&](p2ptest::WiredPeer& peer) { return Receive(peer, "govobjvote", vote); },
         [&] { return governance.KnowsVoteHash(vote.GetHash()); }},
        {"object", CInv(MSG_GOVERNANCE_OBJECT, object.ComputeHash()),
         [&](p2ptest::WiredPeer& peer) { return Receive(peer, "govobj", spoiltObject); },
         [&](p2ptest::WiredPeer& peer) { return Receive(peer, "govobj", object); },
         [&] { return Stored(object.ComputeHash()); }},
    };
    NodeId nId = 1;
    for (const Case& c : cases) {
        p2ptest::WiredPeer& asked = ConnectFully(nId++);
        p2ptest::WiredPeer& spoiler = ConnectFully(nId++);
        // The request is recorded for one peer only. A copy from the other is dropped before its
        // signature is looked at, hence no penalty, and the record is still there when the asked
        // peer answers.
        NoteInventoryRequested(c.inv, asked->nId);
        c.sendSpoilt(spoiler);
        EXPECT_FALSE(c.fTaken()) << c.what;
        EXPECT_EQ(Score(spoiler->nId), 0) << c.what << ": dropped unexamined";
        c.sendGenuine(asked);
        EXPECT_TRUE(c.fTaken()) << c.what;
        EXPECT_EQ(Score(asked->nId), 0) << c.what;
    }
}

TEST_F(GovernanceMessagesTest, ACopyRefusedForItsSignatureHasTheNextAnnouncerAskedAtOnce)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    struct Case {
        const char* what;
        int32_t nOutcome;
        bool fSpoilSignature;
        bool fAskedAtOnce;
    };
    // A hash whose content refuses it gains nothing from another copy: its retry still waits.
    const Case cases[] = {
        {"a spoilt signature", VOTE_OUTCOME_YES, true, true},
        {"an outcome out of range", 4, false, false},
    };
    NodeId nId = 1;
    for (const Case& c : cases) {
        p2ptest::WiredPeer& sender = ConnectFully(nId++);
        p2ptest::WiredPeer& announcer = ConnectFully(nId++);
        // The time goes up by one after use, so the second row's vote carries a later time than
        // the first. The node's clock is not moved by this.
        CGovernanceVote copy = SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, c.nOutcome, nNow++);
        if (c.fSpoilSignature) copy.vchSig[20] ^= 1;
        const CInv inv(MSG_GOVERNANCE_OBJECT_VOTE, copy.GetHash());

        Receive(sender, "inv", std::vector<CInv>{inv});
        ASSERT_TRUE(AskedFor(sender, inv.hash)) << c.what;
        NoteInventoryRequested(inv, sender->nId);
        Receive(sender, "govobjvote", copy);
        // Both rows must end in a refusal; the test is about what that refusal does to the next
        // request for the same hash.
        ASSERT_FALSE(governance.KnowsVoteHash(inv.hash)) << c.what;

        Receive(announcer, "inv", std::vector<CInv>{inv});
        ASSERT_EQ(1u, announcer->mapAskFor.size()) << c.what;
        // The map is ordered by the time a request is due, in microseconds. A first key at or
        // before the present means the announcer is asked at once, a later one means the wait from
        // the first request still applies.
        EXPECT_EQ(c.fAskedAtOnce, announcer->mapAskFor.begin()->first <= GetPeerTimeMicros()) << c.what;
    }
}

TEST_F(GovernanceMessagesTest, OversizedFieldsFromAPeerAreMalformed)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    // The parent is a random hash, so a vote that was read successfully would end up among the
    // orphans. The empty orphan store below shows that reading stopped at the oversized field.
    CGovernanceVote longSignature = SignedVote(mn, GetRandHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    longSignature.vchSig.resize(1000000);
    CGovernanceVote scripted = SignedVote(mn, GetRandHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    scripted.vinMasternode.scriptSig = CScript() << OP_TRUE;
    EXPECT_NE(DeliverVote(peer, longSignature).find("Governance vote signature size too large"), std::string::npos);
    EXPECT_NE(DeliverVote(peer, scripted).find("Governance vote input script size too large"), std::string::npos);
    CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    // A compact signature has 65 bytes, so this is one too many.
    trigger.SetSignature(std::vector<unsigned char>(66, 1));
    EXPECT_NE(DeliverObject(peer, trigger).find("Governance object signature size too large"), std::string::npos);
    EXPECT_FALSE(Stored(trigger.ComputeHash()));
    LOCK(governance.cs);
    EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 0u);
    EXPECT_TRUE(governance.mapMasternodeOrphanObjects.empty());
    EXPECT_EQ(Score(1), 0) << "a malformed message is answered, not scored";
}

// Two floods run side by side: votes of a listed masternode for unknown objects, and votes of
// unknown masternodes for a stored trigger. They are kept in different places, and each place has
// its own limit per peer.
TEST_F(GovernanceMessagesTest, OrphanVotesOfOnePeerAreBoundedAndLoggedSparingly)
{
    p2ptest::WiredPeer& flooder = ConnectFully(1);
    p2ptest::WiredPeer& other = ConnectFully(2);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const auto Unsigned = [&](const COutPoint& outpoint, const uint256& hashParent) {
        CGovernanceVote vote(outpoint, hashParent, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
        // The right length but no real signature. Such votes are still kept and unscored, because
        // with the parent or the masternode unknown they are set aside before being judged.
        vote.vchSig.assign(65, 1);
        return vote;
    };
    // Fifty more than one peer may have kept, in each of the two stores.
    const size_t nFlood = MAX_ORPHAN_VOTES_PER_PEER + 50;
    std::string strLog;
    size_t nObjectRequests = 0;
    for (size_t i = 0; i < nFlood; i++) {
        strLog += DeliverVote(flooder, Unsigned(mn.outpoint, GetRandHash()));
        strLog += DeliverVote(flooder, Unsigned(COutPoint(GetRandHash(), 0), trigger.ComputeHash()));
        // Read as a peer reads, so that the node's answers never pause it.
        nObjectRequests += p2ptest::PayloadsOf(flooder.Sent(), "govsync").size();
    }
    {
        LOCK(governance.cs);
        EXPECT_EQ(governance.cmmapOrphanVotes.Size(), MAX_ORPHAN_VOTES_PER_PEER);
        EXPECT_EQ(governance.FindObject(trigger.ComputeHash())->GetOrphanVotes().Size(), MAX_ORPHAN_VOTES_PER_PEER);
    }
    // Both stores fill up, yet the requests match one limit and not two, and the 50 votes past the
    // limit set off none. A flood cannot make the node send without end.
    EXPECT_EQ(nObjectRequests, MAX_ORPHAN_VOTES_PER_PEER) << "one request per kept vote";
    EXPECT_LE(CountOf(strLog, "Unknown parent object"), PeerLogSite::PEER_LOG_LINES_PER_MINUTE);
    EXPECT_LE(CountOf(strLog, "Masternode index not found"), PeerLogSite::PEER_LOG_LINES_PER_MINUTE);
    EXPECT_EQ(Score(1), 0);

    // Another peer has a share of its own.
    DeliverVote(other, Unsigned(mn.outpoint, GetRandHash()));
    DeliverVote(other, Unsigned(COutPoint(GetRandHash(), 0), trigger.ComputeHash()));
    LOCK(governance.cs);
    // The flooder's share is used up, but the other peer's vote is added in both stores, so the
    // limit is counted per peer and not over the whole store.
    EXPECT_EQ(governance.cmmapOrphanVotes.Size(), MAX_ORPHAN_VOTES_PER_PEER + 1);
    EXPECT_EQ(governance.FindObject(trigger.ComputeHash())->GetOrphanVotes().Size(), MAX_ORPHAN_VOTES_PER_PEER + 1);
}

TEST_F(GovernanceMessagesTest, VotesBelowTheRangesAreNeitherStoredNorRelayed)
{
    p2ptest::WiredPeer& sender = ConnectFully(1);
    p2ptest::WiredPeer& other = ConnectFully(2);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const uint256 hash = trigger.ComputeHash();

    // Each signal below 0 would otherwise be a vote instance of its own, free of the rate rule.
    int nPenalties = 0;
    // Two signals below zero, then a valid signal with an outcome below zero, so each range is
    // tested at its lower end.
    for (const CGovernanceVote& vote : {SignedVote(mn, hash, -1, VOTE_OUTCOME_YES, nNow),
                                        SignedVote(mn, hash, -2, VOTE_OUTCOME_YES, nNow),
                                        SignedVote(mn, hash, VOTE_SIGNAL_FUNDING, -5, nNow)}) {
        DeliverVote(sender, vote);
        EXPECT_FALSE(governance.KnowsVoteHash(vote.GetHash())) << vote.ToString();
        EXPECT_FALSE(Queued(other, CInv(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash()))) << vote.ToString();
        // The total is raised inside the check, which evaluates its arguments once: 20, 40 and 60
        // after the three votes. Each is penalised in its own right.
        EXPECT_EQ(Score(1), nPenalties += 20) << vote.ToString();
    }
    EXPECT_EQ(governance.GetKnownVoteCount(), 0);
    LOCK(governance.cs);
    const CGovernanceObject* pStored = governance.FindObject(hash);
    // Fatal, since the pointer is used on the next line.
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ(pStored->GetVoteFile().GetVoteCount(), 0);
}

TEST_F(GovernanceMessagesTest, VoteRequestsTable)
{
    std::vector<CNode*> nodes;
    for (NodeId id = 1; id <= 4; id++) nodes.push_back(&ConnectFully(id, false, nodetest::PeerAt("8.8.8." + std::to_string(id), 18444)).Node());
    // With no peers the call gives -1. With peers but no stored object to ask about it gives -2,
    // and the same call returns 0 once objects exist further down.
    EXPECT_EQ(governance.RequestGovernanceObjectVotes({}, connman), -1);
    EXPECT_EQ(governance.RequestGovernanceObjectVotes(nodes, connman), -2);
    nodes[3]->nPeerVersion = 70205;
    EXPECT_EQ(governance.RequestObjectVotesFromPeer(nodes[3], connman), -3);
    // Put back before the rounds below, where the fourth peer must be left out because of the
    // limit per object and not because of its version.
    nodes[3]->nPeerVersion = PROTOCOL_VERSION;

    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject watchdog = SignedObject(mn, 3, nNow);
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    // The watchdog is stored first, so the trigger coming first in the requests below is a matter
    // of ordering by type and not of arrival.
    Store(watchdog);
    StoreVotedTrigger(trigger, {mn});

    EXPECT_EQ(GetSyncDataSources()->RequestObjectVotesFromPeer(nodes[0], connman), 0);
    EXPECT_EQ(SyncRequests(*peers[0]), (std::vector<uint256>{trigger.ComputeHash(), watchdog.ComputeHash()}))
        << "triggers first";
    // The first peer was asked just before and counts as one of the three. The second and third
    // complete the number for both objects, and nothing is left for the fourth.
    EXPECT_EQ(governance.RequestGovernanceObjectVotes(nodes, connman), 0);
    EXPECT_EQ(SyncRequests(*peers[1]).size(), 2u);
    EXPECT_EQ(SyncRequests(*peers[2]).size(), 2u);
    EXPECT_TRUE(SyncRequests(*peers[3]).empty()) << "three peers an hour";
    EXPECT_EQ(governance.RequestGovernanceObjectVotes(nodes, connman), 0);
    // Covers the first peer too, which was not looked at after the previous round: neither round
    // asked it again.
    for (int i = 0; i < 4; i++) EXPECT_TRUE(SyncRequests(*peers[i]).empty()) << i;

    // One second past the hour, the earlier requests no longer count and the fourth peer can be
    // asked about both objects.
    SetMockTime(nNow + 3601);
    EXPECT_EQ(governance.RequestGovernanceObjectVotes({nodes[3]}, connman), 0);
    EXPECT_EQ(SyncRequests(*peers[3]).size(), 2u);
}

TEST_F(GovernanceMessagesTest, KnownVotesRideInTheRequestFilter)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = ListedMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    const std::vector<CGovernanceVote> votes = StoreVotedTrigger(trigger, {mn});
    governance.RequestGovernanceObject(&peer.Node(), trigger.ComputeHash(), connman, true);
    std::vector<CDataStream> sent = p2ptest::PayloadsOf(peer.Sent(), "govsync");
    ASSERT_EQ(sent.size(), 1u);
    uint256 hash;
    CBloomFilter filter;
    sent[0] >> hash >> filter;
    EXPECT_EQ(hash, trigger.ComputeHash());
    EXPECT_TRUE(filter.Contains(votes[0].GetHash()));
    // A filter can match a hash it was never given, though rarely. This check shows it is not
    // simply matching everything, as a byteless one would.
    EXPECT_FALSE(filter.Contains(GetRandHash()));

    // For a peer of this older version the request is written without a filter, even though the
    // caller asked for one.
    peer->nPeerVersion = 70205;
    governance.RequestGovernanceObject(&peer.Node(), trigger.ComputeHash(), connman, true);
    sent = p2ptest::PayloadsOf(peer.Sent(), "govsync");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 32u) << "the hash alone";
    // A null peer must be put up with: there is nothing to inspect afterwards, so returning at all
    // is the check.
    governance.RequestGovernanceObject(nullptr, trigger.ComputeHash(), connman, true);
}

} // namespace
