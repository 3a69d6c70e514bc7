// Payment votes through the peer intake: "mnget", "mnw", the rank and signature checks, the
// payment queue, the requests for heights short of votes, and the local masternode's own vote.
#include "payment_test_fixture.h"

#include "chain/spork_defaults.h"
#include "masternode/masternode_sync_view.h"
#include "masternode/tip_subscribers.h"
#include "primitives/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using mntest::PaymentsTest;
using mntest::TestMasternode;

// Adds static helpers to the payments fixture. They turn what a wired peer was sent, or what the
// registry ranks, into plain values that a test can compare in one expectation.
class PaymentVotesTest : public PaymentsTest
{
protected:
    // Looks for the exact type and hash among the announcements waiting for the peer, under the
    // lock that guards that list. It shows that an item is due to be announced, not that a message
    // has gone out.
    static bool Queued(p2ptest::WiredPeer& peer, const CInv& inv)
    {
        LOCK(peer->cs_inventory);
        return std::find(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), inv) != peer->vInvOutbox.end();
    }
    // Reads each "ssc" payload in wire order, the item first and its count second. With no such
    // message the list is empty, which is how the tests see that a request went unanswered.
    static std::vector<std::pair<int32_t, int32_t>> SyncStatusCounts(const std::vector<p2ptest::SentMessage>& sent)
    {
        std::vector<std::pair<int32_t, int32_t>> counts;
        // The payload is taken by value because reading from a CDataStream consumes it.
        for (CDataStream payload : p2ptest::PayloadsOf(sent, "ssc")) {
            int32_t nItem = 0, nCount = 0;
            payload >> nItem >> nCount;
            counts.emplace_back(nItem, nCount);
        }
        return counts;
    }
    // Gathers the outpoints asked for by "nxeg" messages. The payload is read as a whole CTxIn,
    // though only its prevout matters here.
    static std::vector<COutPoint> ListRequests(const std::vector<p2ptest::SentMessage>& sent)
    {
        std::vector<COutPoint> outpoints;
        for (CDataStream payload : p2ptest::PayloadsOf(sent, "nxeg")) {
            CTxIn vin;
            payload >> vin;
            outpoints.push_back(vin.prevout);
        }
        return outpoints;
    }
    // The listed masternode at the rank (from 1) for the block at nHeight - 101.
    static COutPoint RankedAt(int nRank, int nVoteHeight)
    {
        std::vector<std::pair<int, CMasternode>> ranks;
        // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function
        // that returns a value. If the ranking fails or is too short, the at() below throws
        // instead of reading past the end.
        EXPECT_TRUE(masternodeRegistry.GetMasternodeRanks(ranks, nVoteHeight - PAYMENT_RANK_DEPTH, MinPaymentProtocol()));
        return ranks.at(nRank - 1).second.vin.prevout;
    }
    // The pay-to-key-hash script with its key hash pushed through the given opcode and length bytes.
    static CScript KeyHashScript(const std::vector<unsigned char>& push, const std::vector<unsigned char>& keyHash)
    {
        // With the push {20} this gives the usual 25 bytes: two opcodes, the length byte, 20 hash
        // bytes and two opcodes. Longer push forms change the bytes but not what the script does.
        std::vector<unsigned char> bytes{OP_DUP, OP_HASH160};
        bytes.insert(bytes.end(), push.begin(), push.end());
        bytes.insert(bytes.end(), keyHash.begin(), keyHash.end());
        bytes.push_back(OP_EQUALVERIFY);
        bytes.push_back(OP_CHECKSIG);
        return CScript(bytes.begin(), bytes.end());
    }
    static const TestMasternode& ByOutpoint(const std::vector<TestMasternode>& mns, const COutPoint& outpoint)
    {
        // The outpoint must belong to one of mns. Callers get it from RankedAt after listing those
        // same masternodes. The reference returned lives only as long as the vector passed in.
        return *std::find_if(mns.begin(), mns.end(), [&](const TestMasternode& mn) { return mn.outpoint == outpoint; });
    }
};

// Walks one peer through three requests: refused before the sync is finished, answered once, then
// charged as a repeat. The order matters, because the refused request must leave no record or the
// second would already count as a repeat.
TEST_F(PaymentVotesTest, MngetOncePerRecordAndOnlyWhenSynced)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // Set by hand here. A tip notification sets the same field, as the local masternode's test
    // shows.
    masternodePayments.nCachedBlockHeight = TipHeight();
    const CMasternodePaymentVote vote = StoreVote(TipHeight() + 3, RandomPayee());

    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    Receive(peer, "mnget", int32_t(5000));
    EXPECT_TRUE(SyncStatusCounts(peer.Sent()).empty());
    EXPECT_FALSE(fulfilledRequestMan.HasFulfilledRequest(peer->peerAddr, PAYMENT_SYNC_REQUEST)) << "no record";

    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    Receive(peer, "mnget", int32_t(5000));
    // One stored vote gives one pair with count 1, and the vote itself is only queued as an
    // announcement rather than sent in the answer.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{MASTERNODE_SYNC_MNW, 1}}), SyncStatusCounts(peer.Sent()));
    EXPECT_TRUE(Queued(peer, CInv(MSG_MASTERNODE_PAYMENT_VOTE, vote.GetHash())));
    EXPECT_EQ(0, Score(1));

    Receive(peer, "mnget", int32_t(5000));
    // Sent() hands out what was sent since its last call, so the answer read above does not show
    // up again and an empty list means the repeat got none.
    EXPECT_TRUE(SyncStatusCounts(peer.Sent()).empty());
    EXPECT_EQ(PAYMENT_SYNC_REPEAT_SCORE, Score(1));
}

TEST_F(PaymentVotesTest, VotesOutOfTheWindowAreNotKeptUnknownVotersAreAskedFor)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    masternodePayments.nCachedBlockHeight = TipHeight();
    // Made but not put on the list, so its votes are properly signed and yet come from a voter
    // this node does not know.
    const TestMasternode stranger = MakeMasternode();

    const CMasternodePaymentVote far = SignedVote(stranger, 1000000, RandomPayee());
    Receive(peer, "mnw", far);
    EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(far.GetHash()));
    // No request for the voter shows that the height is judged before the voter is looked up, so a
    // far vote costs no further traffic.
    EXPECT_TRUE(ListRequests(peer.Sent()).empty());

    const CMasternodePaymentVote near = SignedVote(stranger, 10, RandomPayee());
    Receive(peer, "mnw", near);
    EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(near.GetHash())) << "refused, so not kept";
    EXPECT_FALSE(GetInventoryStores()->KnowsPaymentVote(near.GetHash()));
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(10));
    // Inside the window the unknown voter is the reason for the refusal. The sender is asked for
    // that one masternode and gets no points, since the gap may be in this node's own list.
    EXPECT_EQ(std::vector<COutPoint>{stranger.outpoint}, ListRequests(peer.Sent()));
    EXPECT_EQ(0, Score(1));

    // A cut vote ends with the stream's error and keeps nothing.
    CDataStream cut(SER_NETWORK, PROTOCOL_VERSION);
    cut << SignedVote(stranger, 11, RandomPayee());
    // Forty bytes are fewer than a whole vote, so reading it runs off the end. The raw bytes go
    // through Deliver and Turn because Receive is given whole values in these tests.
    const std::string strCut(cut.begin(), cut.begin() + 40);
    peer.Deliver("mnw", nodetest::Bytes(strCut.begin(), strCut.end()));
    Turn(peer);
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(11));
    // Covers the whole test: none of the three votes left a trace in either map.
    EXPECT_EQ("Votes: 0, Blocks: 0", masternodePayments.ToString());
}

TEST_F(PaymentVotesTest, RefusedCopiesLeaveNothingAndNeverStopTheGenuineVote)
{
    // Twelve are enough for the six voters used below, ranks 1 to 6, all of them within the ten
    // that may vote.
    const std::vector<TestMasternode> mns = ListMasternodes(12);
    p2ptest::WiredPeer& forger = ConnectFully(1);
    p2ptest::WiredPeer& honest = ConnectFully(2);
    masternodePayments.nCachedBlockHeight = TipHeight();
    const int nHeight = TipHeight() + 5;
    const CScript payee = PayeeOf(mns[0]);
    const TestMasternode impostor = MakeMasternode();

    // Each copy comes before the voter's own vote. The first two share its hash, which leaves the
    // signature out; the third would use up the voter's one vote for the height.
    struct Case {
        // One kind of bad copy. With fSamePayee the copy has the hash of the voter's own vote, and
        // without fSigned its signature stays empty.
        const char* name;
        bool fSamePayee;
        bool fSigned;
    };
    const Case cases[] = {{"the same payee, signed by another key", true, true},
                          {"the same payee, unsigned", true, false},
                          {"another payee, signed by another key", false, true}};
    std::vector<CMasternodePaymentVote> genuine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round takes the next rank, 1, 2 and 3 here and 4, 5 and 6 in the second loop,
        // because a voter has only one vote for a height.
        const TestMasternode& voter = ByOutpoint(mns, RankedAt(static_cast<int>(genuine.size()) + 1, nHeight));
        CMasternodePaymentVote forged(voter.outpoint, nHeight, c.fSamePayee ? payee : RandomPayee());
        if (c.fSigned) {
            // The signature is well formed and matches the text, but it was made with a key other
            // than the voter's, so only the comparison with the voter's key can refuse it.
            ASSERT_TRUE(CMessageSigner::SignMessage(forged.SignedText(), forged.vchSig, impostor.keyMasternode));
        }
        // The forger's points add up over the rounds, so each round is measured as a difference.
        const int nScoreBefore = Score(1);
        Receive(forger, "mnw", forged);
        EXPECT_EQ(PAYMENT_VOTE_BAN_SCORE, Score(1) - nScoreBefore) << "a bad signature costs what it did";
        EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(forged.GetHash())) << "nothing kept";
        // If a refused copy made its hash known, an honest peer's announcement of the genuine vote
        // with that same hash would be passed over and the vote lost.
        EXPECT_FALSE(GetInventoryStores()->KnowsPaymentVote(forged.GetHash())) << "announcements of it are fetched";

        genuine.push_back(SignedVote(voter, nHeight, payee));
        Receive(honest, "mnw", genuine.back());
        EXPECT_TRUE(masternodePayments.HasSignedVote(genuine.back().GetHash()));
        EXPECT_EQ(0, Score(2));
    }

    // The voter's own signature on the payee in another push form: the signed text shows the
    // payee's operations, not its bytes, so each of these reads as the payee's own.
    const std::vector<unsigned char> keyHash(payee.begin() + 3, payee.begin() + 23);
    // Bytes 3 to 22 of the payee are the key hash, after OP_DUP, OP_HASH160 and the length byte
    // 20. Rebuilding the same script proves those offsets before the other push forms are tried.
    ASSERT_EQ(payee, KeyHashScript({20}, keyHash));
    // The same length, 20, written after its opcode in one, two and four bytes, low byte first.
    const std::vector<std::vector<unsigned char>> pushes = {{OP_PUSHDATA1, 20}, {OP_PUSHDATA2, 20, 0},
                                                            {OP_PUSHDATA4, 20, 0, 0, 0}};
    for (const std::vector<unsigned char>& push : pushes) {
        SCOPED_TRACE(static_cast<int>(push[0]));
        const TestMasternode& voter = ByOutpoint(mns, RankedAt(static_cast<int>(genuine.size()) + 1, nHeight));
        genuine.push_back(SignedVote(voter, nHeight, payee));
        // Copied together with the voter's signature. Only the payee's bytes change afterwards, so
        // the signature still fits the signed text.
        CMasternodePaymentVote recoded = genuine.back();
        recoded.payee = KeyHashScript(push, keyHash);
        // Guards the premise of the loop: with equal texts the signature cannot tell the two votes
        // apart, so the refusal has to come from the form of the script.
        ASSERT_EQ(genuine.back().SignedText(), recoded.SignedText());
        Receive(forger, "mnw", recoded);
        EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(recoded.GetHash())) << "nothing kept";
        Receive(honest, "mnw", genuine.back());
        EXPECT_TRUE(masternodePayments.HasSignedVote(genuine.back().GetHash())) << "the voter's own vote counts";
    }
    // Three votes from the first loop and three from the second, all for one payee. A forged copy
    // that counted, or a genuine vote that was blocked, would change the number or add a payee.
    EXPECT_EQ(PayeeAddressText(payee) + ":6", masternodePayments.DescribeRequiredPayments(nHeight));

    // A copy after the counted vote is only seen: what is served stays the voter's own.
    CMasternodePaymentVote late = genuine[0];
    late.vchSig = {1, 2, 3};
    const int nScoreBefore = Score(1);
    Receive(forger, "mnw", late);
    EXPECT_EQ(nScoreBefore, Score(1));
    CDataStream served(SER_NETWORK, PROTOCOL_VERSION);
    // The late copy has the same hash as genuine[0], so looking it up returns the stored vote.
    // Comparing the serialized bytes also covers the signature, which the hash would not reveal.
    ASSERT_TRUE(masternodePayments.CopySignedVote(late.GetHash(), served));
    CDataStream expected(SER_NETWORK, PROTOCOL_VERSION);
    expected << genuine[0];
    EXPECT_EQ(expected.str(), served.str());
    EXPECT_EQ(PayeeAddressText(payee) + ":6", masternodePayments.DescribeRequiredPayments(nHeight));

    // A vote refused before any signature check (its voter not yet listed) keeps nothing either:
    // once the voter is listed, the same vote counts.
    const TestMasternode newcomer = MakeMasternode();
    // Below the cached height, a node that is not a masternode does not judge the rank, so the
    // outcome does not hang on where the newcomer ranks.
    const int nPast = TipHeight() - 10;
    const CMasternodePaymentVote early = SignedVote(newcomer, nPast, payee);
    Receive(honest, "mnw", early);
    EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(early.GetHash()));
    {
        LOCK(masternodeRegistry.cs);
        // The entry is dated 30 days back and enabled by hand. The pointer leads into the
        // registry, so the lock is held until the last write through it.
        CMasternode* pmn = ListEntry(newcomer, GetNetworkAdjustedTime() - 30 * 24 * 3600, 0);
        ASSERT_NE(pmn, nullptr);
        pmn->nState = MASTERNODE_ENABLED;
    }
    // The very same vote is sent again. Had the first arrival been marked as seen, this one would
    // be dropped without counting.
    Receive(honest, "mnw", early);
    EXPECT_TRUE(masternodePayments.HasSignedVote(early.GetHash()));
    EXPECT_EQ(PayeeAddressText(payee) + ":1", masternodePayments.DescribeRequiredPayments(nPast));
}

// Calls IsValid directly, so rank, protocol and points are tested apart from signatures. The votes
// carry none, and the valid cases pass all the same.
TEST_F(PaymentVotesTest, RankProtocolAndBanPoints)
{
    // Thirty are needed so that ranks 15 and 25 exist, one on each side of twice the limit of ten.
    const std::vector<TestMasternode> mns = ListMasternodes(30);
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const int nValidation = TipHeight();
    const int nFuture = nValidation + 5, nPast = nValidation - 10;
    masternodePayments.nCachedBlockHeight = nValidation;

    // One vote and its expected result. nScore is what this vote adds to the peer's points, not
    // their total.
    struct Case {
        const char* name;
        int nRank;
        int nHeight;
        bool fMasternode;
        bool fValid;
        std::string strError;
        int nScore;
    };
    // Rank 15 is over 10 but not over 20, so it is refused without points. Rank 25 costs 20
    // points, but only at a future height. The validation height is neither past nor future: the
    // rank is judged there even without masternode mode, yet costs nothing. At past heights only a
    // masternode judges it.
    const Case cases[] = {
        {"rank 5, future", 5, nFuture, false, true, "", 0},
        {"rank 15, future", 15, nFuture, false, false, "Masternode is not in the top 10 (15)", 0},
        {"rank 25, future", 25, nFuture, false, false, "Masternode is not in the top 20 (25)", 20},
        {"rank 25, past, masternode", 25, nPast, true, false, "Masternode is not in the top 10 (25)", 0},
        {"rank 25, past, no masternode", 25, nPast, false, true, "", 0},
        {"rank 25, validation height", 25, nValidation, false, false, "Masternode is not in the top 10 (25)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fMasternodeMode = c.fMasternode;
        const int nScoreBefore = Score(1);
        const CMasternodePaymentVote vote(RankedAt(c.nRank, c.nHeight), c.nHeight, RandomPayee());
        std::string strError;
        EXPECT_EQ(c.fValid, vote.IsValid(&peer.Node(), nValidation, strError, connman));
        EXPECT_EQ(c.strError, strError);
        EXPECT_EQ(c.nScore, Score(1) - nScoreBefore);
    }
    fMasternodeMode = false;

    // The updated-nodes spork raises the protocol for the validation height on, not below it.
    sporks->active = {SPORK_10_MASTERNODE_PAY_UPDATED_NODES};
    // Looked up before the version is lowered, because RankedAt ranks by the minimum protocol.
    // Rank 1 also makes sure that the refusal below is not about rank.
    const COutPoint old = RankedAt(1, nValidation);
    {
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.FindEntry(old)->nProtocolVersion = 70206;
    }
    std::string strError;
    EXPECT_FALSE(CMasternodePaymentVote(old, nValidation, RandomPayee()).IsValid(&peer.Node(), nValidation, strError, connman));
    EXPECT_EQ("Masternode protocol is too old: nProtocolVersion=70206, nMinRequiredProtocol=70208", strError);
    strError.clear();
    // The same entry at a height ten lower passes, so only the height decides which protocol is
    // asked for.
    EXPECT_TRUE(CMasternodePaymentVote(old, nPast, RandomPayee()).IsValid(&peer.Node(), nValidation, strError, connman));
}

// Checks one vote first with its own key and then with another. Points need both a height above
// the validation height and a finished sync: at 150 a bad signature costs 0, at 151 it costs 20,
// and at 151 during the list stage it costs 0 again.
TEST_F(PaymentVotesTest, BadSignaturesCostOnlyForFutureHeightsOnASyncedList)
{
    const TestMasternode mn = MakeMasternode();
    const TestMasternode other = MakeMasternode();
    const int nValidation = 150;
    struct Case {
        int nHeight;
        int nStage;
        int nDos;
    };
    const Case cases[] = {{nValidation - 1, MASTERNODE_SYNC_FINISHED, 0},
                          {nValidation, MASTERNODE_SYNC_FINISHED, 0},
                          {nValidation + 1, MASTERNODE_SYNC_FINISHED, 20},
                          {nValidation + 1, MASTERNODE_SYNC_LIST, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight);
        syncStage->nStage = c.nStage;
        const CMasternodePaymentVote vote = SignedVote(mn, c.nHeight, RandomPayee());
        // Starts at a value no case expects, so the 0 after the good check shows that the call
        // wrote it.
        int nDos = -1;
        EXPECT_TRUE(vote.CheckSignature(mn.pubKeyMasternode, nValidation, nDos));
        EXPECT_EQ(0, nDos);
        EXPECT_FALSE(vote.CheckSignature(other.pubKeyMasternode, nValidation, nDos));
        EXPECT_EQ(c.nDos, nDos);
    }
}

// The masternodes are queued by last paid height, lowest first, and nCount reports how many were
// left to choose from.
TEST_F(PaymentVotesTest, QueuePicksTheLongestUnpaid)
{
    const std::vector<TestMasternode> mns = ListMasternodes(3);
    const int nHeight = TipHeight() + 1;
    masternodePayments.nCachedBlockHeight = TipHeight();
    // This gives the queue mns[1] at 10, mns[2] at 30 and mns[0] at 50.
    const int lastPaid[] = {50, 10, 30};
    {
        LOCK(masternodeRegistry.cs);
        for (size_t i = 0; i < mns.size(); i++) masternodeRegistry.FindEntry(mns[i].outpoint)->nLastPaidHeight = lastPaid[i];
    }
    int nCount = 0;
    CMasternodeInfo info;
    ASSERT_TRUE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    EXPECT_EQ(3, nCount);
    EXPECT_EQ(mns[1].outpoint, info.vin.prevout) << "fewer than 10: the first of the queue";

    // A masternode that is the best payee of one of the next heights waits.
    StoreVotes(nHeight + 2, PayeeOf(mns[1]), 1);
    ASSERT_TRUE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    // One stored vote is enough to make mns[1] the best payee two blocks further on. It leaves the
    // queue, and mns[2] at 30 comes before mns[0] at 50.
    EXPECT_EQ(2, nCount);
    EXPECT_EQ(mns[2].outpoint, info.vin.prevout);

    // Equal heights go by outpoint.
    masternodePayments.Clear();
    {
        LOCK(masternodeRegistry.cs);
        // The stored vote has been cleared by now, so mns[1] is back in the queue. With all three
        // at the same height, only the outpoint can decide.
        for (const TestMasternode& mn : mns) masternodeRegistry.FindEntry(mn.outpoint)->nLastPaidHeight = 7;
    }
    const COutPoint lowest = std::min({mns[0].outpoint, mns[1].outpoint, mns[2].outpoint});
    ASSERT_TRUE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    EXPECT_EQ(lowest, info.vin.prevout);

    syncStage->nStage = MASTERNODE_SYNC_MNW;
    EXPECT_FALSE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    // info still held the result of the call before, so this also checks that a refusal resets it
    // and does not leave an old winner behind.
    EXPECT_FALSE(info.fValid);
}

TEST_F(PaymentVotesTest, QueueDropsTheAnnouncementAgeFilterBelowAThird)
{
    const std::vector<TestMasternode> mns = ListMasternodes(6);
    const int nHeight = TipHeight() + 1;
    // Dates the first nFresh entries now and the rest 30 days back. It writes every entry on each
    // call, so one call does not build on the last.
    auto AnnounceNow = [&](size_t nFresh) {
        LOCK(masternodeRegistry.cs);
        for (size_t i = 0; i < mns.size(); i++) {
            masternodeRegistry.FindEntry(mns[i].outpoint)->sigTime =
                i < nFresh ? GetNetworkAdjustedTime() : GetNetworkAdjustedTime() - 30 * 24 * 3600;
        }
    };
    int nCount = 0;
    CMasternodeInfo info;
    AnnounceNow(4); // two left: 6 / 3, the filter holds
    ASSERT_TRUE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    EXPECT_EQ(2, nCount);
    AnnounceNow(5); // one left: the queue is built again without the filter
    ASSERT_TRUE(masternodeRegistry.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info));
    EXPECT_EQ(6, nCount);
}

TEST_F(PaymentVotesTest, AsksForHeightsShortOfVotes)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // Joins the items of all "getdata" messages since the last call, in order, so the checks do
    // not depend on how the request was split.
    auto Requested = [&]() {
        std::vector<CInv> items;
        for (const std::vector<CInv>& vInv : p2ptest::InventoriesOf(peer.Sent(), "getdata")) {
            items.insert(items.end(), vInv.begin(), vInv.end());
        }
        return items;
    };
    const int nTip = TipHeight();
    // Before the store has seen a tip: the whole chain.
    masternodePayments.SyncLowDataPaymentBlocks(&peer.Node(), connman);
    std::vector<CInv> items = Requested();
    // One more than the tip's height, because the block at height 0 is asked for too. The walk
    // runs from the tip downwards, which the next two checks pin down.
    ASSERT_EQ(static_cast<size_t>(nTip + 1), items.size());
    EXPECT_EQ(CInv(MSG_MASTERNODE_PAYMENT_BLOCK, BlockHashAt(nTip)), items.front());
    EXPECT_EQ(CInv(MSG_MASTERNODE_PAYMENT_BLOCK, BlockHashAt(0)), items.back());

    masternodePayments.nCachedBlockHeight = nTip;
    const CScript a = RandomPayee(), b = RandomPayee();
    // Four heights get entries around the limits. 5 + 2 = 7 votes are too few, 5 + 3 = 8 are
    // enough although no payee has six, and six for a single payee are enough on their own.
    StoreVotes(140, a, 5);
    StoreVotes(140, b, 2);
    StoreVotes(141, a, 5);
    StoreVotes(141, b, 3);
    StoreVotes(142, a, 6);
    {
        LOCK(masternodePayments.cs_mapMasternodeBlocks);
        // Put into the map directly, because StoreVotes would add a payee along with the entry.
        masternodePayments.mapMasternodeBlocks.emplace(143, CMasternodeBlockPayees(143));
    }
    masternodePayments.SyncLowDataPaymentBlocks(&peer.Node(), connman);
    items = Requested();
    // All nTip + 1 heights, less the four that have an entry, plus the two of those four that are
    // still short.
    EXPECT_EQ(static_cast<size_t>(nTip + 1 - 4 + 2), items.size());
    // Counts in the list as it stands at the call. Expecting exactly 1 also catches a height asked
    // for twice.
    auto Asked = [&](int nHeight) {
        return std::count(items.begin(), items.end(), CInv(MSG_MASTERNODE_PAYMENT_BLOCK, BlockHashAt(nHeight)));
    };
    EXPECT_EQ(1, Asked(140)) << "5 and 2 votes";
    EXPECT_EQ(0, Asked(141)) << "5 and 3 votes";
    EXPECT_EQ(0, Asked(142)) << "6 votes";
    EXPECT_EQ(1, Asked(143)) << "no payee";

    syncStage->nStage = MASTERNODE_SYNC_LIST;
    masternodePayments.SyncLowDataPaymentBlocks(&peer.Node(), connman);
    EXPECT_TRUE(Requested().empty());
}

TEST_F(PaymentVotesTest, AsksInGetdataOfAtMostFiftyThousandItems)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // A chain of bare entries taller than one "getdata" holds, walked whole before any tip.
    constexpr int HEIGHT = 60000;
    // Sized once and never grown, since every entry keeps a pointer to its hash in this vector and
    // a reallocation would leave those pointers dangling.
    std::vector<uint256> hashes(HEIGHT + 1);
    std::vector<std::unique_ptr<CBlockIndex>> entries;
    for (int h = 0; h <= HEIGHT; h++) {
        hashes[h] = GetRandHash();
        // Only the hash, the height and the link to the previous entry are set; the blocks behind
        // them do not exist.
        entries.push_back(std::make_unique<CBlockIndex>());
        entries.back()->phashBlock = &hashes[h];
        entries.back()->nHeight = h;
        entries.back()->pprev = h > 0 ? entries[h - 1].get() : nullptr;
    }
    CBlockIndex* pindexTipBefore = nullptr;
    {
        LOCK(cs_main);
        pindexTipBefore = chainActive.Tip();
        chainActive.SetTip(entries.back().get());
    }
    masternodePayments.SyncLowDataPaymentBlocks(&peer.Node(), connman);
    {
        LOCK(cs_main);
        // The real tip goes back before any assertion can end the test. Otherwise the chain would
        // keep pointing at entries that are freed with it.
        chainActive.SetTip(pindexTipBefore);
    }
    const std::vector<std::vector<CInv>> requests = p2ptest::InventoriesOf(peer.Sent(), "getdata");
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(PAYMENT_GETDATA_MAX_ITEMS, requests[0].size());
    // Of the 60001 items the first request takes 50000 and the second the remaining 10001. The
    // ends checked below show that the order runs on across the split.
    EXPECT_EQ(HEIGHT + 1 - PAYMENT_GETDATA_MAX_ITEMS, requests[1].size());
    EXPECT_EQ(CInv(MSG_MASTERNODE_PAYMENT_BLOCK, hashes[HEIGHT]), requests[0].front());
    EXPECT_EQ(CInv(MSG_MASTERNODE_PAYMENT_BLOCK, hashes[0]), requests[1].back());
}

// Follows one vote from the tip notification through storing, announcing and serving, then sets
// other votes for the same height beside it. Each part builds on the store left by the one before,
// up to the Clear() near the end.
TEST_F(PaymentVotesTest, LocalMasternodeVotesOnEachTipAndTalliesOthers)
{
    const std::vector<TestMasternode> mns = ListMasternodes(12);
    p2ptest::WiredPeer& current = ConnectFully(1);
    p2ptest::WiredPeer& older = ConnectFully(2);
    // One below the 70208 that the updated-nodes spork asks for. Such a peer gets no vote
    // announcements, though a vote that it sends itself is still taken, as shown further down.
    older->nPeerVersion = 70207;

    const int nTip = 130; // a tip whose vote height (140) has a block to name in type 8
    const int nVoteHeight = nTip + PAYMENT_VOTE_LEAD;
    const TestMasternode& local = ByOutpoint(mns, RankedAt(3, nVoteHeight));
    RunAs(local);
    {
        LOCK(cs_main);
        // The notice is for height 130, although the chain goes further. It both stores the height
        // and makes the local masternode vote ten blocks ahead.
        NotifyTipSubscribers(chainActive[nTip], &connman);
    }
    EXPECT_EQ(nTip, masternodePayments.nCachedBlockHeight.load());
    ASSERT_TRUE(masternodePayments.HasPayeesForHeight(nVoteHeight));
    uint256 hashLocal;
    {
        // The hash is copied out under the lock, because the reference into the map must not be
        // used once the lock is released.
        LOCK(masternodePayments.cs_mapMasternodePaymentVotes);
        ASSERT_EQ(1u, masternodePayments.mapMasternodePaymentVotes.size());
        const CMasternodePaymentVote& vote = masternodePayments.mapMasternodePaymentVotes.begin()->second;
        hashLocal = vote.GetHash();
        EXPECT_EQ(local.outpoint, vote.vinVoter.prevout);
        EXPECT_EQ(nVoteHeight, vote.nBlockHeight);
        EXPECT_TRUE(vote.IsVerified());
    }
    const CInv invLocal(MSG_MASTERNODE_PAYMENT_VOTE, hashLocal);
    EXPECT_TRUE(Queued(current, invLocal));
    EXPECT_FALSE(Queued(older, invLocal));

    // Served by hash (type 7) and by block (type 8).
    Receive(current, "getdata", std::vector<CInv>{invLocal});
    std::vector<CDataStream> served = p2ptest::PayloadsOf(current.Sent(), "mnw");
    ASSERT_EQ(1u, served.size());
    CMasternodePaymentVote read;
    served[0] >> read;
    EXPECT_EQ(hashLocal, read.GetHash());

    // Another masternode of the first ten votes for the same height: tallied and relayed.
    const TestMasternode& voter = ByOutpoint(mns, RankedAt(local.outpoint == RankedAt(1, nVoteHeight) ? 2 : 1, nVoteHeight));
    CScript payeeLocal;
    // Only the local vote is stored so far, so the best payee of the height is the one it chose.
    // Voting for the same script makes the tally 2 rather than adding a second payee.
    ASSERT_TRUE(masternodePayments.GetBlockPayeeScript(nVoteHeight, payeeLocal));
    const CMasternodePaymentVote other = SignedVote(voter, nVoteHeight, payeeLocal);
    Receive(older, "mnw", other);
    EXPECT_TRUE(masternodePayments.HasSignedVote(other.GetHash()));
    EXPECT_EQ(PayeeAddressText(payeeLocal) + ":2", masternodePayments.DescribeRequiredPayments(nVoteHeight));
    // The vote came from the older peer, so finding it queued for the other one shows that it was
    // relayed.
    EXPECT_TRUE(Queued(current, CInv(MSG_MASTERNODE_PAYMENT_VOTE, other.GetHash())));
    EXPECT_EQ(0, Score(2));

    // Asking by the block at the vote height brings every vote stored for that height, the local
    // one first and then the one received.
    Receive(current, "getdata", std::vector<CInv>{CInv(MSG_MASTERNODE_PAYMENT_BLOCK, BlockHashAt(nVoteHeight))});
    served = p2ptest::PayloadsOf(current.Sent(), "mnw");
    ASSERT_EQ(2u, served.size());
    served[0] >> read;
    EXPECT_EQ(hashLocal, read.GetHash());
    served[1] >> read;
    EXPECT_EQ(other.GetHash(), read.GetHash());

    // The same vote again is only seen; a second vote of that voter for the height is refused.
    Receive(older, "mnw", other);
    // Another payee gives another hash, so this vote is not taken for a repeat. What refuses it is
    // the limit of one vote per voter and height.
    const CMasternodePaymentVote second = SignedVote(voter, nVoteHeight, RandomPayee());
    Receive(older, "mnw", second);
    EXPECT_FALSE(masternodePayments.HasSignedVote(second.GetHash()));
    EXPECT_EQ(PayeeAddressText(payeeLocal) + ":2", masternodePayments.DescribeRequiredPayments(nVoteHeight));

    // A masternode outside the first ten does not vote.
    masternodePayments.Clear();
    // Rank 11 is the first one past the limit. The store was emptied before, so payees at this
    // height could only come from a vote cast now. ProcessBlock is given the vote height itself,
    // without the lead.
    RunAs(ByOutpoint(mns, RankedAt(11, nVoteHeight)));
    EXPECT_FALSE(masternodePayments.ProcessBlock(nVoteHeight, &connman));
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(nVoteHeight));
}

TEST_F(PaymentVotesTest, LastPaidIsABlockPayingTheExactShareWhereTheEntryHasVotes)
{
    const std::vector<TestMasternode> mns = ListMasternodes(1);
    const CScript payee = PayeeOf(mns[0]);
    const CBlockIndex* pindexTip = nullptr;
    {
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
    }
    // Blocks on the tip, stored beside the chain, whose coinbases add an output to the payee (the
    // share is 0 on this network).
    auto BlockPaying = [&](const CBlockIndex* pindexPrev, CAmount nValue) {
        CBlock block = node.MakeBlock(pindexPrev);
        // A CTransaction cannot be changed, so the coinbase is edited as a mutable copy and put
        // back. That has to come before Mine, because the block header commits to the
        // transactions.
        CMutableTransaction coinbase(block.vtx[0]);
        coinbase.vout.emplace_back(nValue, payee);
        block.vtx[0] = CTransaction(coinbase);
        node.Mine(block);
        return node.Store(block);
    };
    // Both blocks follow the same tip, so they share one height and one entry of votes, and only
    // the amount tells them apart.
    const CBlockIndex* pindexWrongAmount = BlockPaying(pindexTip, 1);
    const CBlockIndex* pindexPaid = BlockPaying(pindexTip, 0);
    ASSERT_NE(nullptr, pindexWrongAmount);
    ASSERT_NE(nullptr, pindexPaid);
    const int nHeight = pindexPaid->nHeight;
    // Runs the walk from the given block and returns what the entry holds afterwards. The result
    // stays in the entry between calls, so the scans expected to find nothing come before the one
    // that finds the payment.
    auto LastPaid = [&](const CBlockIndex* pindex, int nMaxBlocks) {
        LOCK(masternodeRegistry.cs);
        CMasternode* pmn = masternodeRegistry.FindEntry(mns[0].outpoint);
        pmn->UpdateLastPaidBlock(pindex, nMaxBlocks);
        return std::make_pair(pmn->nLastPaidHeight, pmn->nLastPaidTime);
    };

    StoreVotes(nHeight, payee, 1);
    EXPECT_EQ(0, LastPaid(pindexPaid, 10).first) << "one vote: the block is not looked at";
    StoreVotes(nHeight, payee, 1);
    // The second vote for the height has lifted the entry to two, so the block is now read and it
    // is the amount that fails.
    EXPECT_EQ(0, LastPaid(pindexWrongAmount, 10).first) << "the right script at another amount";
    EXPECT_EQ(0, LastPaid(pindexPaid, 0).first) << "nothing to scan";
    EXPECT_EQ(std::make_pair(nHeight, pindexPaid->GetBlockTime()), LastPaid(pindexPaid, 10));

    // At or below the last paid height the walk ends.
    {
        LOCK(masternodeRegistry.cs);
        // The time 5 is a marker that differs from the block's own. If the walk went on to this
        // block, which does pay the share, it would be replaced by GetBlockTime().
        masternodeRegistry.FindEntry(mns[0].outpoint)->nLastPaidHeight = nHeight;
        masternodeRegistry.FindEntry(mns[0].outpoint)->nLastPaidTime = 5;
    }
    EXPECT_EQ(std::make_pair(nHeight, int64_t(5)), LastPaid(pindexPaid, 10));
}

} // namespace
