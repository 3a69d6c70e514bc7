/*
 * Checks how masternodes test one another's endpoints through mnv messages, from choosing whom to
 * ask to scoring the outcome. BecomeMasternode gives this node the identity of a listed entry,
 * Handle passes a message straight to the registry, and SentVerifications and PoSeScore read back
 * the effects. One message type plays three parts: in these tests a request carries no signature,
 * a reply the first, and a broadcast both. Ranks are taken at the block below the tip, and the
 * messages refer to that block too, unless a test needs an outdated one.
 */
#include "masternode_test_fixture.h"

#include "masternode/active_masternode.h"
#include "net/netfulfilledman.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using mntest::MasternodeTest;
using mntest::TestMasternode;

constexpr int64_t NOW = 1700000000;

// Adds to the common fixture a fixed clock and a clean slate for the local identity and the
// fulfilled requests, both of which are global.
class MasternodeVerifyTest : public MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        SetMockTime(NOW);
        masternodeRegistry.nCachedBlockHeight = TipHeight();
        // Cleared before and after each test, so a request answered in one does not count as a
        // repeat in the next.
        fulfilledRequestMan.Clear();
        localMasternode.Reset();
    }
    void TearDown() override
    {
        localMasternode.Reset();
        fulfilledRequestMan.Clear();
        // The base clears the masternode key and mode but not this outpoint, so it has to be reset
        // here.
        SetLocalMasternodeOutpoint(COutPoint());
        SetMockTime(0);
        MasternodeTest::TearDown();
    }
    // n enabled entries at distinct addresses.
    std::vector<TestMasternode> ListMany(int n)
    {
        std::vector<TestMasternode> vecMasternodes;
        for (int i = 0; i < n; i++) {
            vecMasternodes.push_back(
                MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "1.2." + std::to_string(i / 200 + 6) + "." +
                                                                  std::to_string(i % 200 + 1)));
            ListEntry(vecMasternodes.back(), NOW - 5000, NOW - 700);
        }
        return vecMasternodes;
    }
    // Makes this node the masternode of the listed entry and starts it.
    void BecomeMasternode(const TestMasternode& mn)
    {
        // Mode, key and endpoint have to match the listed entry before ManageState runs, since
        // that call is what has to reach STARTED.
        fMasternodeMode = true;
        SetLocalMasternodeKey(mn.pubKeyMasternode);
        localMasternode.SetKeys(mn.keyMasternode, mn.pubKeyMasternode);
        {
            LOCK(localMasternode.cs);
            localMasternode.nType = MASTERNODE_REMOTE;
            localMasternode.endpoint = mn.addr;
        }
        localMasternode.ManageState(connman);
        // A fatal assertion leaves only this helper, not the calling test.
        ASSERT_EQ("STARTED", localMasternode.StateName());
    }
    template <typename T>
    void Handle(p2ptest::WiredPeer& peer, const T& payload)
    {
        // The payload is serialised as on the wire but handed over without passing through the
        // peer's socket.
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << payload;
        masternodeRegistry.ProcessMessage(&peer.Node(), "mnv", ss, connman);
    }
    static std::vector<CMasternodeVerifyMessage> SentVerifications(p2ptest::WiredPeer& peer)
    {
        std::vector<CMasternodeVerifyMessage> vecSent;
        // Each payload is taken by value because reading from a stream consumes it. The tests also
        // rely on a second call returning only what was sent since the first.
        for (CDataStream payload : p2ptest::PayloadsOf(peer.Sent(), "mnv")) {
            vecSent.emplace_back();
            payload >> vecSent.back();
        }
        return vecSent;
    }
    static int PoSeScore(const COutPoint& outpoint)
    {
        CMasternode mn;
        // Works on a copy of the entry, so a missing entry fails the check and gives the score of
        // a default masternode.
        EXPECT_TRUE(masternodeRegistry.CopyMasternode(outpoint, mn));
        return mn.nPoSeScore;
    }
};

TEST_F(MasternodeVerifyTest, RankThreeAsksEveryTenthRankBelow)
{
    for (const int nListed : {50, 12}) {
        SCOPED_TRACE(nListed);
        ResetRegistry();
        // The identity of the previous round belongs to an entry that the reset registry no longer
        // lists.
        localMasternode.Reset();
        const std::vector<TestMasternode> vecMasternodes = ListMany(nListed);
        std::vector<std::pair<int, CMasternode>> vecRanks;
        ASSERT_TRUE(masternodeRegistry.GetMasternodeRanks(vecRanks, TipHeight() - 1, POSE_MIN_PROTOCOL));
        // Index 2 is rank 3.
        const COutPoint outpointThird = vecRanks[2].second.vin.prevout;
        // The ranks come from these same entries, so the search finds one and the dereference
        // holds.
        BecomeMasternode(*std::find_if(vecMasternodes.begin(), vecMasternodes.end(),
                                       [&](const TestMasternode& mn) { return mn.outpoint == outpointThird; }));
        std::vector<CNetEndpoint> vecExpected;
        // From rank 3 the first target is 3 + 10 = 13. With 50 entries the walk gives 13, 23, 33
        // and 43; with 12 it gives none.
        for (int nRank = 13; nRank <= nListed; nRank += 10) vecExpected.push_back(vecRanks[nRank - 1].second.addr);
        const std::optional<std::vector<CNetEndpoint>> vecTargets = masternodeRegistry.PickVerificationTargets();
        if (nListed == 50) {
            EXPECT_EQ(4u, vecExpected.size());
            // Order matters here too: the targets come out from the best rank down.
            EXPECT_EQ(vecExpected, vecTargets);
        } else {
            // Nobody ten ranks below: the step ends before its walk, without its closing count.
            EXPECT_EQ(std::nullopt, vecTargets);
        }
    }
}

TEST_F(MasternodeVerifyTest, MasternodeBelowTheTopRanksOrUnrankedEndsTheStepAtOnce)
{
    const std::vector<TestMasternode> vecMasternodes = ListMany(12);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    ASSERT_TRUE(masternodeRegistry.GetMasternodeRanks(vecRanks, TipHeight() - 1, POSE_MIN_PROTOCOL));
    // Index 10 is rank 11.
    const COutPoint outpointEleventh = vecRanks[10].second.vin.prevout;
    BecomeMasternode(*std::find_if(vecMasternodes.begin(), vecMasternodes.end(),
                                   [&](const TestMasternode& mn) { return mn.outpoint == outpointEleventh; }));
    EXPECT_EQ(std::nullopt, masternodeRegistry.PickVerificationTargets());
    // The entries stay listed; only the node's own identity is gone, so it has no rank to count
    // from.
    localMasternode.Reset();
    EXPECT_EQ(std::nullopt, masternodeRegistry.PickVerificationTargets());
}

TEST_F(MasternodeVerifyTest, VerifiedOrBannedTargetsAreSkippedButTheStrideGoesOn)
{
    const std::vector<TestMasternode> vecMasternodes = ListMany(50);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    ASSERT_TRUE(masternodeRegistry.GetMasternodeRanks(vecRanks, TipHeight() - 1, POSE_MIN_PROTOCOL));
    // From rank 1 the stride lands on ranks 11, 21, 31 and 41, which are the indices 10, 20, 30
    // and 40.
    const COutPoint outpointFirst = vecRanks[0].second.vin.prevout;
    BecomeMasternode(*std::find_if(vecMasternodes.begin(), vecMasternodes.end(),
                                   [&](const TestMasternode& mn) { return mn.outpoint == outpointFirst; }));
    // A score at the floor marks an entry as verified already.
    masternodeRegistry.FindEntry(vecRanks[20].second.vin.prevout)->nPoSeScore = MASTERNODE_POSE_SCORE_FLOOR;
    masternodeRegistry.FindEntry(vecRanks[30].second.vin.prevout)->nState = MASTERNODE_POSE_BAN;
    // Ranks 21 and 31 drop out without a neighbour taking their place, so 11 and 41 remain.
    EXPECT_EQ((std::vector<CNetEndpoint>{vecRanks[10].second.addr, vecRanks[40].second.addr}),
              masternodeRegistry.PickVerificationTargets());
}

TEST_F(MasternodeVerifyTest, MasternodeAnswersARequestOncePerExpiry)
{
    const std::vector<TestMasternode> vecMasternodes = ListMany(1);
    BecomeMasternode(vecMasternodes[0]);
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const CMasternodeVerifyMessage request(vecMasternodes[0].addr, 4711, TipHeight() - 1);
    Handle(peer, request);
    const std::vector<CMasternodeVerifyMessage> vecReplies = SentVerifications(peer);
    ASSERT_EQ(1u, vecReplies.size());
    CMasternodeVerifyMessage signedText = vecReplies[0];
    std::string strError;
    // The reply signs its first text together with the hash of the block at the requested height,
    // so the check needs that same hash.
    EXPECT_TRUE(CMessageSigner::VerifyMessage(vecMasternodes[0].pubKeyMasternode, vecReplies[0].vchSigMasternode1,
                                              signedText.SignedTextOne(BlockHashAt(TipHeight() - 1)), strError))
        << strError;
    // The request is unsigned and the reply signed, yet their hashes agree: the hash leaves the
    // first signature out.
    EXPECT_EQ(request.GetHash(), vecReplies[0].GetHash());
    EXPECT_EQ(0, Score(1));
    // The same request within the expiry gets no answer and costs the peer 20.
    Handle(peer, request);
    EXPECT_TRUE(SentVerifications(peer).empty());
    EXPECT_EQ(20, Score(1));
}

TEST_F(MasternodeVerifyTest, RequestToANodeThatIsNoMasternodeIsIgnored)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // BecomeMasternode has not run, so the request is dropped without an answer and without a
    // score.
    Handle(peer, CMasternodeVerifyMessage(CNetEndpoint(LookupNumeric("8.8.8.8"), 18444), 1, TipHeight() - 1));
    EXPECT_TRUE(SentVerifications(peer).empty());
    EXPECT_EQ(0, Score(1));
}

TEST_F(MasternodeVerifyTest, ReplyFindsTheRealMasternodeAmongTwoAtOneEndpoint)
{
    std::vector<TestMasternode> vecMasternodes = ListMany(1);
    BecomeMasternode(vecMasternodes[0]);
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const CNetEndpoint endpointPeer = peer->peerAddr;
    TestMasternode impostor = MakeMasternode();
    TestMasternode real = MakeMasternode();
    // Both entries claim the peer's endpoint, and only the key that signed the reply can tell them
    // apart.
    impostor.addr = endpointPeer;
    real.addr = endpointPeer;
    ListEntry(impostor, NOW - 5000, NOW - 700);
    ListEntry(real, NOW - 5000, NOW - 700);

    CMasternodeVerifyMessage reply(endpointPeer, 99, TipHeight() - 1);
    const uint256 blockHash = BlockHashAt(TipHeight() - 1);
    ASSERT_TRUE(CMessageSigner::SignMessage(reply.SignedTextOne(blockHash), reply.vchSigMasternode1, real.keyMasternode));

    // No request is on record yet, so even a correctly signed reply costs 20 and leaves the
    // entries unchanged.
    Handle(peer, reply);
    EXPECT_EQ(20, Score(1)) << "nobody asked";
    EXPECT_EQ(0, PoSeScore(real.outpoint));

    // A reply is expected once both records exist: the fulfilled request for the endpoint, and the
    // message sent, with the same number 99 and the same height.
    fulfilledRequestMan.AddFulfilledRequest(endpointPeer, "mnv-request");
    masternodeRegistry.mVerifyRequestsOut[endpointPeer] = CMasternodeVerifyMessage(endpointPeer, 99, TipHeight() - 1);
    Handle(peer, reply);
    EXPECT_EQ(20, Score(1)) << "no further score";
    // The entry whose key signed goes down by one, which is towards verified; the other at the
    // same endpoint goes up by one, towards a ban.
    EXPECT_EQ(-1, PoSeScore(real.outpoint));
    EXPECT_EQ(1, PoSeScore(impostor.outpoint));
    ASSERT_EQ(1u, masternodeRegistry.mapSeenVerifications.size());
    // A reference into the map, so it is valid only until the map is cleared further down.
    const CMasternodeVerifyMessage& broadcast = masternodeRegistry.mapSeenVerifications.begin()->second;
    // The first input names the masternode that was verified, the second the one that verified it,
    // which is this node.
    EXPECT_EQ(real.outpoint, broadcast.vinMasternode1.prevout);
    EXPECT_EQ(vecMasternodes[0].outpoint, broadcast.vinMasternode2.prevout);
    std::string strError;
    EXPECT_TRUE(CMessageSigner::VerifyMessage(vecMasternodes[0].pubKeyMasternode, broadcast.vchSigMasternode2,
                                              broadcast.SignedTextTwo(blockHash), strError));

    // The broadcast reaches a third node, which applies the same changes.
    const CMasternodeVerifyMessage relayed = broadcast;
    {
        LOCK(masternodeRegistry.cs);
        // This ends the reference above; relayed is a copy and stays usable. With the hash
        // forgotten and both scores back at 0, the node stands in for one that has not seen the
        // broadcast.
        masternodeRegistry.mapSeenVerifications.clear();
        masternodeRegistry.FindEntry(real.outpoint)->nPoSeScore = 0;
        masternodeRegistry.FindEntry(impostor.outpoint)->nPoSeScore = 0;
    }
    p2ptest::WiredPeer& third = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    Handle(third, relayed);
    EXPECT_EQ(-1, PoSeScore(real.outpoint));
    EXPECT_EQ(1, PoSeScore(impostor.outpoint));
    Handle(third, relayed);
    // A second application would have given -2.
    EXPECT_EQ(-1, PoSeScore(real.outpoint)) << "seen: dropped";
    EXPECT_EQ(0, Score(2));
}

TEST_F(MasternodeVerifyTest, BroadcastRefusals)
{
    const std::vector<TestMasternode> vecMasternodes = ListMany(2);
    p2ptest::WiredPeer& peer = ConnectFully(1);
    CMasternodeVerifyMessage sameInputs(vecMasternodes[0].addr, 1, TipHeight() - 1);
    // A masternode vouching for itself: both inputs are the same, which costs the sender 100.
    sameInputs.vinMasternode1 = sameInputs.vinMasternode2 = CTxIn(vecMasternodes[0].outpoint);
    sameInputs.vchSigMasternode1 = sameInputs.vchSigMasternode2 = {1};
    Handle(peer, sameInputs);
    EXPECT_EQ(100, Score(1));
    EXPECT_EQ(0u, masternodeRegistry.mapSeenVerifications.count(sameInputs.GetHash())) << "refused, not kept";

    p2ptest::WiredPeer& other = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    Handle(other, sameInputs);
    // The first copy was not remembered, so the next sender is judged on its own and scored as
    // well.
    EXPECT_EQ(100, Score(2)) << "a copy is checked again";
    CMasternodeVerifyMessage outdated = sameInputs;
    // One block older than allowed. The inputs are still equal, so a score left at 100 shows that
    // the age is checked first.
    outdated.nBlockHeight = TipHeight() - POSE_MAX_BLOCK_AGE - 1;
    Handle(other, outdated);
    EXPECT_EQ(100, Score(2));
    EXPECT_EQ(0u, masternodeRegistry.mapSeenVerifications.count(outdated.GetHash()));

    // Signatures that do not check: nothing kept, so the inventory of the hash stays unknown.
    CMasternodeVerifyMessage forged(vecMasternodes[0].addr, 2, TipHeight() - 1);
    forged.vinMasternode1 = CTxIn(vecMasternodes[0].outpoint);
    forged.vinMasternode2 = CTxIn(vecMasternodes[1].outpoint);
    // Two different listed inputs get past the check for equal ones, which leaves the signatures
    // as the reason for refusal. The sender's score does not rise for them.
    forged.vchSigMasternode1 = forged.vchSigMasternode2 = std::vector<unsigned char>(65, 1);
    Handle(other, forged);
    EXPECT_EQ(100, Score(2));
    EXPECT_FALSE(masternodeRegistry.KnowsSeenVerification(forged.GetHash()));
}

TEST_F(MasternodeVerifyTest, SameAddressCheckRaisesTheUnverifiedTwinEachBlock)
{
    TestMasternode verified = MakeMasternode();
    TestMasternode twin = MakeMasternode();
    twin.addr = verified.addr;
    ListEntry(verified, NOW - 5000, NOW - 700)->nState = MASTERNODE_ENABLED;
    ListEntry(twin, NOW - 5000, NOW - 700)->nState = MASTERNODE_ENABLED;
    // Without a verified entry at the address there is no telling which of the two belongs there,
    // so neither is raised.
    masternodeRegistry.CheckSameAddr();
    EXPECT_EQ(0, PoSeScore(twin.outpoint)) << "neither verified";
    masternodeRegistry.FindEntry(verified.outpoint)->nPoSeScore = MASTERNODE_POSE_SCORE_FLOOR;
    // Each call stands for one block and adds one to the twin, until the score stops at
    // MASTERNODE_POSE_BAN_SCORE.
    for (int nBlock = 1; nBlock <= 6; nBlock++) {
        masternodeRegistry.CheckSameAddr();
        EXPECT_EQ(std::min(nBlock, MASTERNODE_POSE_BAN_SCORE), PoSeScore(twin.outpoint));
    }
    EXPECT_EQ(MASTERNODE_POSE_SCORE_FLOOR, PoSeScore(verified.outpoint));
    // CheckSameAddr raises only the score; the ban shows in the state once the entry is checked,
    // and true forces that check now.
    masternodeRegistry.FindEntry(twin.outpoint)->Check(true);
    CMasternode mn;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(twin.outpoint, mn));
    EXPECT_EQ(MASTERNODE_POSE_BAN, mn.nState);
}

} // namespace
