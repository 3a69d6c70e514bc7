/*
 * Drives the global masternode registry through network messages and direct calls, and checks what
 * it lists, remembers, offers to peers and scores. A test builds signed masternodes with the
 * fixture, lists or announces them, then feeds payloads to the handler in the name of a connected
 * peer. The outcome is read from that peer's inventory outbox, its sent messages and its score,
 * and from the registry's own maps. Registry, clock and sync stage are shared state, so a test
 * puts them in place before the call it examines.
 */
#include "masternode_test_fixture.h"

#include "net/local_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using mntest::MasternodeTest;
using mntest::ScopedNetwork;

// Adds the means to speak as a peer and to read the replies. Both readers report only what is new
// since their last call, so a test that repeats a request can compare each round with the same
// expected answer.
class MasternodeListTest : public MasternodeTest
{
protected:
    // The command with its payload, straight into the list's handler.
    template <typename T>
    void Handle(p2ptest::WiredPeer& peer, const std::string& strCommand, const T& payload)
    {
        // The payload is serialised as for the wire but goes to ProcessMessage directly, so no
        // message header or dispatch comes into play.
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << payload;
        masternodeRegistry.ProcessMessage(&peer.Node(), strCommand, ss, connman);
    }
    static std::vector<CInv> TakeInventory(p2ptest::WiredPeer& peer)
    {
        LOCK(peer->cs_inventory);
        std::vector<CInv> vInv;
        // The swap empties the outbox under its lock, so the next call sees only items queued
        // after this one.
        vInv.swap(peer->vInvOutbox);
        return vInv;
    }
    // The (item, count) of every "ssc" the peer was sent.
    static std::vector<std::pair<int32_t, int32_t>> SyncCounts(p2ptest::WiredPeer& peer)
    {
        std::vector<std::pair<int32_t, int32_t>> counts;
        // Reading consumes a stream, hence the loop takes each payload by value.
        for (CDataStream payload : p2ptest::PayloadsOf(peer.Sent(), "ssc")) {
            int32_t nItem = 0;
            int32_t nCount = 0;
            payload >> nItem >> nCount;
            counts.emplace_back(nItem, nCount);
        }
        return counts;
    }
    // Three listed masternodes, of which only the first may be announced: the second has a
    // private address, the third needs an update.
    void ListThree()
    {
        const int64_t nNow = GetNetworkAdjustedTime();
        // The two times are those of the announcement and of the last ping: announced 1000 seconds
        // ago, pinged 100 seconds ago.
        ListEntry(MakeMasternode(), nNow - 1000, nNow - 100);
        ListEntry(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "10.0.0.1"), nNow - 1000, nNow - 100);
        // This entry has the default address of the first one, so its state alone keeps it from
        // being announced.
        masternodeRegistry.FindEntry(ListEntry(MakeMasternode(), nNow - 1000, nNow - 100)->vin.prevout)->nState =
            MASTERNODE_UPDATE_REQUIRED;
    }
};

TEST_F(MasternodeListTest, WholeListRequests)
{
    ListThree();
    p2ptest::WiredPeer& publicPeer = ConnectFully(1);
    // The address is in a private range. On the main network such a peer may repeat the request,
    // while the public peer above is scored for it.
    p2ptest::WiredPeer& privatePeer = ConnectFully(2, true, nodetest::PeerAt("192.168.1.5", 18444));
    // The limit on repeated requests shows under the main network's parameters; the same repeat on
    // the fixture's own network costs nothing.
    ScopedNetwork network("main");
    for (int nRound = 0; nRound < 2; nRound++) {
        SCOPED_TRACE(nRound);
        // A default CTxIn has a null outpoint, which asks for the whole list; any other outpoint
        // asks for that one entry.
        Handle(privatePeer, "nxeg", CTxIn());
        EXPECT_EQ(2u, TakeInventory(privatePeer).size()) << "announcement and ping of the one public entry";
        // The count is of entries, not of inventory items: one entry queues two items and counts
        // as 1.
        EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{MASTERNODE_SYNC_LIST, 1}}), SyncCounts(privatePeer));
    }
    EXPECT_EQ(0, Score(2));

    Handle(publicPeer, "nxeg", CTxIn());
    EXPECT_EQ(2u, TakeInventory(publicPeer).size());
    EXPECT_EQ(1u, SyncCounts(publicPeer).size());
    // The repeat from a public address gets neither items nor a count, and costs the peer 34
    // points.
    Handle(publicPeer, "nxeg", CTxIn());
    EXPECT_TRUE(TakeInventory(publicPeer).empty());
    EXPECT_TRUE(SyncCounts(publicPeer).empty());
    EXPECT_EQ(34, Score(1));
}

TEST_F(MasternodeListTest, LoopbackEntriesAreServedOnlyWithTheTestSwitch)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    ListEntry(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "127.0.0.1"), nNow - 1000, nNow - 100);
    ListEntry(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "10.0.0.1"), nNow - 1000, nNow - 100);
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // The same peer asks in both rounds, which works because repeats are answered on this network.
    // Off comes first, so the loopback entry is seen to appear with the switch alone.
    for (bool fOn : {false, true}) {
        SCOPED_TRACE(fOn);
        SetLoopbackCountsAsRoutable(fOn);
        Handle(peer, "nxeg", CTxIn());
        // Without the switch neither entry; with it the loopback one, never the private one.
        EXPECT_EQ(fOn ? 2u : 0u, TakeInventory(peer).size());
        const auto counts = SyncCounts(peer);
        // back() on an empty vector is undefined, so the test stops here if no count was sent.
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(std::make_pair(int32_t{MASTERNODE_SYNC_LIST}, int32_t{fOn ? 1 : 0}), counts.back());
    }
    // The switch is set through a free function, not through the fixture, so it is turned off
    // again for the tests that follow.
    SetLoopbackCountsAsRoutable(false);
}

TEST_F(MasternodeListTest, RepeatedListRequestsOnTestNetworks)
{
    ListThree();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // Both rounds must give the full answer of two items, unlike the second request of a public
    // peer on the main network.
    for (int nRound = 0; nRound < 2; nRound++) {
        Handle(peer, "nxeg", CTxIn());
        EXPECT_EQ(2u, TakeInventory(peer).size());
    }
    EXPECT_EQ(0, Score(1));
}

TEST_F(MasternodeListTest, ListRequestsWaitForTheSynchronisation)
{
    ListThree();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    // The stage changes after the entries are listed and the peer is connected, so it is the only
    // cause of the silence. The peer does not even get a count of 0, as it would for an empty
    // list, and is not scored for asking early.
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    Handle(peer, "nxeg", CTxIn());
    EXPECT_TRUE(TakeInventory(peer).empty());
    EXPECT_TRUE(SyncCounts(peer).empty());
    EXPECT_EQ(0, Score(1));
}

TEST_F(MasternodeListTest, SingleEntryRequests)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    Handle(peer, "nxeg", CTxIn());
    // An empty list is still answered, with the count 0; a request for an unknown single entry
    // below gets no answer.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{MASTERNODE_SYNC_LIST, 0}}), SyncCounts(peer))
        << "an empty list";

    const int64_t nNow = GetNetworkAdjustedTime();
    const mntest::TestMasternode mn = MakeMasternode();
    const CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);
    // A random outpoint names no listed entry, although the list is no longer empty.
    Handle(peer, "nxeg", CTxIn(COutPoint(GetRandHash(), 0)));
    EXPECT_TRUE(TakeInventory(peer).empty());
    EXPECT_TRUE(SyncCounts(peer).empty()) << "no count for one entry";

    Handle(peer, "nxeg", CTxIn(mn.outpoint));
    const std::vector<CInv> vInv = TakeInventory(peer);
    // The listed entry is turned back into an announcement to get the hash the handler has to
    // offer.
    const uint256 hashMnb = CMasternodeBroadcast(*pmn).GetHash();
    ASSERT_EQ(2u, vInv.size());
    // The order matters here: the announcement is queued ahead of the ping that belongs to it.
    EXPECT_EQ(CInv(MSG_MASTERNODE_ANNOUNCE, hashMnb), vInv[0]);
    EXPECT_EQ(CInv(MSG_MASTERNODE_PING, pmn->lastPing.GetHash()), vInv[1]);
    // Offering an item obliges the node to deliver it, so both hashes have to be in the seen maps
    // even though this entry was listed directly and never arrived as a message.
    EXPECT_TRUE(masternodeRegistry.KnowsSeenAnnouncement(hashMnb)) << "the getdata that follows is served";
    EXPECT_TRUE(masternodeRegistry.KnowsSeenPing(pmn->lastPing.GetHash()));
}

TEST_F(MasternodeListTest, OwnAnnouncementAtAnOldProtocolIsListedNotRelayed)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = MakeMasternode();
    fMasternodeMode = true;
    // With masternode mode on and the local key equal to the announced one, the announcement
    // counts as this node's own.
    SetLocalMasternodeKey(mn.pubKeyMasternode);
    CMasternodeBroadcast mnb = Announcement(mn);
    // One below the 70208 that a default entry carries.
    mnb.nProtocolVersion = 70207;
    // The protocol changed after signing, so the announcement is signed anew; otherwise it could
    // be refused for its signature instead.
    Resign(mnb, mn);
    // The call has to overwrite this value: reading 0 afterwards shows that a score of none was
    // set, not merely left alone.
    int nDos = -1;
    // False does not mean that the entry was refused: the list contains it afterwards, and only
    // the relay to the peer is missing.
    EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(0, nDos);
    EXPECT_TRUE(masternodeRegistry.Contains(mn.outpoint));
    EXPECT_TRUE(TakeInventory(peer).empty());
}

TEST_F(MasternodeListTest, RepeatedAnnouncementsAreNotCheckedAgain)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const CMasternodeBroadcast mnb = Announcement(mn);
    int nDos = -1;
    ASSERT_TRUE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(1u, masternodeRegistry.EntryCount());
    // Without the coin a full check would refuse the announcement, so the true results below show
    // that a repeat is not checked against its collateral again.
    collaterals->coins.clear();
    const int64_t nFirstSeen = GetTimeSeconds();
    // The boundary of the renewal: at an age of 9600 seconds the stored time stays as it was, at
    // 9601 it moves to the present.
    SetMockTime(nFirstSeen + 9600);
    EXPECT_TRUE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    LOCK(masternodeRegistry.cs);
    EXPECT_EQ(nFirstSeen, masternodeRegistry.mapSeenAnnouncements.at(mnb.GetHash()).first);
    SetMockTime(nFirstSeen + 9601);
    EXPECT_TRUE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(nFirstSeen + 9601, masternodeRegistry.mapSeenAnnouncements.at(mnb.GetHash()).first);
}

TEST_F(MasternodeListTest, CopiesOfASeenAnnouncementWithOtherFieldsAreDropped)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const mntest::TestMasternode other = MakeMasternode();
    const CMasternodeBroadcast mnb = Announcement(mn);
    p2ptest::WiredPeer& first = ConnectFully(1);
    Handle(first, "mnb", mnb);
    ASSERT_TRUE(masternodeRegistry.Contains(mn.outpoint));
    // The original brings in one address. This is the baseline for the count after all the copies.
    ASSERT_EQ(1u, connman.GetAddressCount());

    // Each under the seen hash: the hash covers the input, the collateral key and the time only.
    CMasternodeBroadcast otherAddress = mnb;
    otherAddress.addr = CNetEndpoint(LookupNumeric("9.9.1.2"), 4242);
    // Both variants carry the new address, the first with the old signature and this one with a
    // fresh one by the right key. The second shows that a valid signature does not get a changed
    // copy through.
    CMasternodeBroadcast otherAddressSigned = otherAddress;
    Resign(otherAddressSigned, mn);
    CMasternodeBroadcast otherKey = mnb;
    otherKey.pubKeyMasternode = other.pubKeyMasternode;
    CMasternodeBroadcast otherSignature = mnb;
    // A single flipped bit changes the signature but not the hash, which does not cover it.
    otherSignature.vchSig[10] ^= 1;
    CMasternodeBroadcast otherProtocol = mnb;
    otherProtocol.nProtocolVersion = PROTOCOL_VERSION + 1;
    const struct {
        const char* name;
        CMasternodeBroadcast mnb;
    } cases[] = {
        {"another address", otherAddress},
        {"another address, signed by the collateral key", otherAddressSigned},
        {"another masternode key", otherKey},
        {"another signature", otherSignature},
        {"another protocol", otherProtocol},
    };
    NodeId id = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The premise of each case: with a different hash it would be a new announcement and take
        // another path.
        ASSERT_EQ(mnb.GetHash(), c.mnb.GetHash());
        // Each case has its own peer, so a score of 0 cannot hide points from an earlier case.
        p2ptest::WiredPeer& peer = ConnectFully(id);
        Handle(peer, "mnb", c.mnb);
        EXPECT_EQ(0, Score(id++));
        int nDos = -1;
        EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, c.mnb, nDos, connman));
        EXPECT_EQ(0, nDos);
    }
    EXPECT_EQ(1u, connman.GetAddressCount()) << "no address of a copy reached the address manager";
    // With one address in the manager, Select has nothing else to return, so the result does not
    // depend on chance.
    EXPECT_EQ(mn.addr, CNetEndpoint(connman.AddrMan().Select()));
    {
        LOCK(masternodeRegistry.cs);
        const CMasternodeBroadcast& stored = masternodeRegistry.mapSeenAnnouncements.at(mnb.GetHash()).second;
        // The copy stored first stays in place: a later one under the same hash must not replace
        // its fields.
        EXPECT_TRUE(stored.CarriesSameFields(mnb));
        EXPECT_EQ(mn.addr, masternodeRegistry.FindEntry(mn.outpoint)->addr);
    }

    // A copy that differs in its first ping alone is the seen announcement.
    CMasternodeBroadcast newerPing = mnb;
    // The new ping is properly signed and one second later. The ping is not among the fields
    // compared, so this still counts as a repeat and returns true.
    newerPing.lastPing = SignedPing(mn, 12, mnb.lastPing.sigTime + 1);
    int nDos = -1;
    EXPECT_TRUE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, newerPing, nDos, connman));
}

TEST_F(MasternodeListTest, TooFewConfirmationsLeaveTheAnnouncementUnseen)
{
    // Regtest wants one confirmation: a coin of the block after the tip has none.
    const mntest::TestMasternode mn = MakeMasternode();
    // Confirmations are tip height minus coin height plus one: here that gives 0, one short of
    // what is needed.
    collaterals->coins[mn.outpoint].nHeight = TipHeight() + 1;
    const CMasternodeBroadcast mnb = Announcement(mn);
    int nDos = -1;
    EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(0, nDos);
    // Since the hash is not remembered, the same announcement gets a full check when it comes
    // again, by which time the coin may have confirmed.
    EXPECT_FALSE(masternodeRegistry.KnowsSeenAnnouncement(mnb.GetHash()));

    // Missing collateral: refused, no score, and not remembered either.
    collaterals->coins.clear();
    EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(0, nDos);
    EXPECT_FALSE(masternodeRegistry.KnowsSeenAnnouncement(mnb.GetHash()));
}

TEST_F(MasternodeListTest, CollateralBlockOffTheActiveChainRefuses)
{
    const mntest::TestMasternode mn = MakeMasternode();
    // The new block has the block at height 99 as its parent, so it forms a branch beside the
    // active chain instead of extending the tip.
    CBlockIndex* pindexStale = node.Store(node.MakeBlock(node.EntryOf(BlockHashAt(99)), {}, 0, 77));
    ASSERT_NE(nullptr, pindexStale);
    // Only the block recorded for the collateral transaction changes. The coin itself stays
    // available, so the refusal comes from the block and not from a missing coin.
    collaterals->txs[mn.outpoint.hash].second = pindexStale->GetBlockHash();
    const CMasternodeBroadcast mnb = Announcement(mn);
    int nDos = -1;
    EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman));
    EXPECT_EQ(0, nDos);
    EXPECT_FALSE(masternodeRegistry.KnowsSeenAnnouncement(mnb.GetHash()));
    EXPECT_FALSE(masternodeRegistry.Contains(mn.outpoint));
}

TEST_F(MasternodeListTest, PingOfAnEntryThatNeedsANewStartIsIgnored)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    // The state is set by hand, and the ping below is current and properly signed, so the state is
    // the only thing that can stop it.
    ListEntry(mn, nNow - 30000, nNow - 20000)->nState = MASTERNODE_NEW_START_REQUIRED;
    const CMasternodePing ping = SignedPing(mn, 12, nNow);
    Handle(peer, "mnp", ping);
    EXPECT_FALSE(masternodeRegistry.KnowsSeenPing(ping.GetHash())) << "its signature was never checked";
    // The sender is not asked for the entry either, unlike after a ping with a bad signature.
    EXPECT_TRUE(p2ptest::PayloadsOf(peer.Sent(), "nxeg").empty());
    EXPECT_EQ(0, Score(1));
    CMasternodeInfo info;
    ASSERT_TRUE(masternodeRegistry.FindInfo(mn.outpoint, info));
    // The entry still shows its old ping time, so the ignored ping has not brought it forward.
    EXPECT_EQ(nNow - 20000, info.nLastPingTime);
}

TEST_F(MasternodeListTest, BadPingSignatureScores)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    ListEntry(mn, nNow - 5000, nNow - 1000);
    CMasternodePing ping = SignedPing(mn, 12, nNow);
    // Everything but this bit is right, so the 33 points are for the signature alone.
    ping.vchSig[3] ^= 1;
    Handle(peer, "mnp", ping);
    EXPECT_EQ(33, Score(1));
    EXPECT_EQ(1u, p2ptest::PayloadsOf(peer.Sent(), "nxeg").size()) << "and the sender is asked for the entry";
}

TEST_F(MasternodeListTest, RefusedAnnouncementsAreCheckedAgainInFull)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const mntest::TestMasternode listed = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    ListEntry(listed, nNow - 5000, nNow - 100);
    CMasternodeBroadcast badSignature = Announcement(mn);
    badSignature.vchSig[10] ^= 1;
    CMasternodeBroadcast badUpdate = Announcement(listed);
    badUpdate.vchSig[10] ^= 1;
    // This one is signed correctly by the key it names, so the signature holds. It fails because
    // that key is not the one of the listed entry, and costs 33 points instead of 100.
    CMasternodeBroadcast wrongKey = Announcement(listed);
    wrongKey.pubKeyCollateralAddress = mn.pubKeyCollateral;
    Resign(wrongKey, mn);
    CMasternodeBroadcast scriptSig = Announcement(mn);
    // The rest is a valid announcement of an unlisted masternode, so the script in the input is
    // the only cause of the 100 points.
    scriptSig.vin.scriptSig = CScript() << OP_TRUE;
    const struct {
        const char* name;
        CMasternodeBroadcast mnb;
        int nDos;
    } cases[] = {
        {"new masternode, bad signature", badSignature, 100},
        {"listed masternode, bad signature", badUpdate, 100},
        {"listed masternode, another collateral key", wrongKey, 33},
        {"input with a script", scriptSig, 100},
    };
    NodeId id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes from two connections: each is refused with the same score.
        for (int nCopy = 0; nCopy < 2; nCopy++, id++) {
            p2ptest::WiredPeer& peer = ConnectFully(id);
            Handle(peer, "mnb", c.mnb);
            EXPECT_EQ(c.nDos, Score(id)) << "copy " << nCopy;
            // If a refused hash were remembered, the second copy would count as a repeat and skip
            // the checks that have to score it.
            EXPECT_FALSE(masternodeRegistry.KnowsSeenAnnouncement(c.mnb.GetHash())) << "never served";
            int nDos = -1;
            // The direct call without a peer has to report the same score as the one the peer was
            // given.
            EXPECT_FALSE(masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, c.mnb, nDos, connman));
            EXPECT_EQ(c.nDos, nDos);
        }
    }
    EXPECT_FALSE(masternodeRegistry.Contains(mn.outpoint));
}

TEST_F(MasternodeListTest, UncheckedPingsLeaveNothingBehind)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    // Announced so long ago that its watchdog time (the announcement's, to begin with) has expired.
    const int64_t nAnnounced = nNow - 8000;
    ListEntry(mn, nAnnounced, nNow - 1000);
    // The watchdog is active on the network: a vote of another masternode was just seen.
    const mntest::TestMasternode other = MakeMasternode();
    ListEntry(other, nNow - 5000, nNow - 100);
    // This moves the node-wide vote time too, which is then saved to show that refused pings leave
    // it alone.
    masternodeRegistry.SetWatchdogVoteTime(other.outpoint, nNow);
    const int64_t nWatchdogSeen = masternodeRegistry.nLastWatchdogVoteTime;
    // Starts from a valid ping, then replaces the time, drops the signature and claims a current
    // watchdog. That claim would refresh the watchdog times if the ping were accepted.
    const auto unsignedPing = [&](int64_t nSigTime) {
        CMasternodePing ping = SignedPing(mn, 12, nNow);
        ping.sigTime = nSigTime;
        ping.vchSig.clear();
        ping.fVigilorCurrent = true;
        return ping;
    };
    const struct {
        const char* name;
        CMasternodePing ping;
        int nDos;
    } cases[] = {
        {"time 1", unsignedPing(1), 0},
        {"lowest time", unsignedPing(std::numeric_limits<int64_t>::min()), 0},
        {"2^62", unsignedPing(int64_t{1} << 62), 1},
        {"due, unsigned", unsignedPing(nNow), 33},
        {"unknown masternode", SignedPing(MakeMasternode(), 12, nNow), 0},
    };
    // One peer sends all the pings, so its score adds up: 0, 0, 1, 34 and 34 after the five cases.
    int nScore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock moves on before each ping, so a vote time wrongly set to the present would
        // differ from the saved one.
        SetMockTime(GetTimeSeconds() + 10);
        Handle(peer, "mnp", c.ping);
        nScore += c.nDos;
        EXPECT_EQ(nScore, Score(1));
        EXPECT_FALSE(masternodeRegistry.KnowsSeenPing(c.ping.GetHash()));
        CMasternode entry;
        ASSERT_TRUE(masternodeRegistry.CopyMasternode(mn.outpoint, entry));
        EXPECT_EQ(nAnnounced, entry.nTimeLastWatchdogVote) << "the entry's watchdog time stays";
        EXPECT_EQ(nWatchdogSeen, masternodeRegistry.nLastWatchdogVoteTime) << "and the node-wide one";
        EXPECT_EQ(nNow - 1000, entry.lastPing.sigTime);
    }

    // Signed, the same ping counts: its watchdog time is recorded before the state is computed,
    // so the entry is enabled, not expired by the watchdog.
    CMasternodePing signedPing = SignedPing(mn, 12, nNow);
    signedPing.fVigilorCurrent = true;
    SetMockTime(GetTimeSeconds() + 10);
    Handle(peer, "mnp", signedPing);
    EXPECT_TRUE(masternodeRegistry.KnowsSeenPing(signedPing.GetHash()));
    CMasternode entry;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(mn.outpoint, entry));
    // The two times have different sources. The entry takes the signing time of the ping, whereas
    // the node-wide time is the clock's, by now 60 seconds further on after six steps of 10.
    EXPECT_EQ(nNow, entry.nTimeLastWatchdogVote);
    EXPECT_EQ(GetTimeSeconds(), masternodeRegistry.nLastWatchdogVoteTime);
    EXPECT_EQ(MASTERNODE_ENABLED, entry.nState);
    EXPECT_EQ(nScore, Score(1));
}

TEST_F(MasternodeListTest, EntryRequestsAreBoundedPerPeerAndInAll)
{
    // No entry listed: each peer's budget is the margin.
    const size_t nPeerLimit = ENTRY_REQUESTS_MARGIN;
    const size_t nTotalLimit = ENTRY_REQUESTS_PEER_BUDGETS * nPeerLimit;
    // Counts the open requests in a map from outpoint to the addresses asked: those to one
    // address, or all of them when given null.
    const auto records = [](const CNetAddress* pAddr) {
        LOCK(masternodeRegistry.cs);
        size_t nCount = 0;
        for (const auto& [outpoint, mapAsked] : masternodeRegistry.mEntryRequestsOut) {
            nCount += pAddr ? mapAsked.count(*pAddr) : mapAsked.size();
        }
        return nCount;
    };
    std::vector<COutPoint> vecFirst;
    CNetAddress addrFirst;
    const int64_t nStart = GetTimeSeconds();
    // Twice as many peers as the total has room for, so the common limit is reached as well as the
    // limit of each peer.
    const size_t nPeers = 2 * ENTRY_REQUESTS_PEER_BUDGETS;
    for (size_t nPeer = 0; nPeer < nPeers; nPeer++) {
        const NodeId id = static_cast<NodeId>(nPeer + 1);
        // Each peer gets its own address, because requests are recorded by address.
        p2ptest::WiredPeer& peer =
            ConnectFully(id, true, nodetest::PeerAt("8.8.8." + std::to_string(nPeer + 1), 18444));
        // The loop runs one request past the limit, so every peer sets off the trimming at least
        // once.
        for (size_t i = 0; i <= nPeerLimit; i++) {
            // One second per 100 requests: the first asked are the oldest.
            SetMockTime(nStart + static_cast<int64_t>(nPeer * nPeerLimit + i) / 100);
            const COutPoint outpoint(GetRandHash(), 0);
            if (nPeer == 0) vecFirst.push_back(outpoint);
            masternodeRegistry.AskForMN(&peer.Node(), outpoint, connman);
        }
        const CNetAddress addr = peer->peerAddr;
        if (nPeer == 0) addrFirst = addr;
        EXPECT_LE(records(&addr), nPeerLimit) << "peer " << nPeer;
        // Trimming may drop a batch, but no more than a quarter: a limit of 1000 would have to
        // leave 750 to 1000 records.
        EXPECT_GE(records(&addr), nPeerLimit / 4 * 3) << "peer " << nPeer;
        if (nPeer == 0) {
            LOCK(masternodeRegistry.cs);
            EXPECT_EQ(0u, masternodeRegistry.mEntryRequestsOut.count(vecFirst.front())) << "the oldest went first";
            EXPECT_EQ(1u, masternodeRegistry.mEntryRequestsOut.count(vecFirst.back())) << "the newest stays";
        }
        EXPECT_LE(records(nullptr), nTotalLimit) << "after peer " << nPeer;
    }
    EXPECT_GE(records(nullptr), nTotalLimit / 2) << "the budgets in all are still used";
    // When the total is trimmed, the oldest requests go first whoever was asked, so the first peer
    // falls below what its own limit would have left it.
    EXPECT_LT(records(&addrFirst), nPeerLimit / 4 * 3) << "the first peer's requests are the oldest of all";
    SetMockTime(0);
}

TEST_F(MasternodeListTest, FetchQueueHandsOutOneEndpointAtATime)
{
    const CNetEndpoint endpointA(LookupNumeric("1.1.1.1"), 1);
    const CNetEndpoint endpointB(LookupNumeric("2.2.2.2"), 1);
    const uint256 h1 = GetRandHash(), h2 = GetRandHash(), h3 = GetRandHash();
    // B is queued first, then A three times with h2 repeated. The first take returns A with both
    // of its hashes, and the set folds the repeat into one.
    masternodeRegistry.ScheduleMnbRequest(endpointB, h1);
    masternodeRegistry.ScheduleMnbRequest(endpointA, h2);
    masternodeRegistry.ScheduleMnbRequest(endpointA, h3);
    masternodeRegistry.ScheduleMnbRequest(endpointA, h2);
    const ScheduledMnbRequest first = TakeScheduledMnbRequest();
    EXPECT_EQ(endpointA, first.first);
    EXPECT_EQ((std::set<uint256>{h2, h3}), first.second);
    {
        LOCK(masternodeRegistry.cs);
        // All the records of A left the queue together, the repeated one included; only the
        // request to B waits.
        ASSERT_EQ(1u, masternodeRegistry.listMnbFetchQueue.size());
        EXPECT_EQ(std::make_pair(endpointB, h1), masternodeRegistry.listMnbFetchQueue.front());
    }
    EXPECT_EQ(endpointB, TakeScheduledMnbRequest().first);
    // An empty queue gives a default endpoint and no hashes, which is how a caller sees that there
    // is nothing to fetch.
    const ScheduledMnbRequest none = TakeScheduledMnbRequest();
    EXPECT_EQ(CNetEndpoint(), none.first);
    EXPECT_TRUE(none.second.empty());
}

TEST_F(MasternodeListTest, CachePayloadOfAnotherVersionClearsTheList)
{
    EXPECT_EQ("Masternodes: 0, peers who asked us for Masternode list: 0, peers we asked for Masternode list: 0, "
              "entries in Masternode list we asked for: 0, nNxqCount: 0",
              masternodeRegistry.ToString());
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    // The vote count goes into the listed entry itself, so the round trip also covers the map
    // nested in an entry.
    ListEntry(mn, nNow - 1000, nNow - 100)->mapGovernanceVoteCounts[GetRandHash()] = 3;
    // Raises the registry's queue counter from 0 to 1 and notes it in the entry, where it is read
    // back below as nLastNxq.
    masternodeRegistry.MarkMixingQueue(mn.outpoint);
    CDataStream ss(SER_DISK, PROTOCOL_VERSION);
    ss << masternodeRegistry;

    // Reading uses up a stream, and the original bytes are needed again below for the altered
    // payload.
    CDataStream copy = ss;
    ResetRegistry();
    copy >> masternodeRegistry;
    // Nothing may be left over: the reader has to take exactly the fields that the writer put in.
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(1u, masternodeRegistry.EntryCount());
    CMasternode entry;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(mn.outpoint, entry));
    EXPECT_EQ(1u, entry.mapGovernanceVoteCounts.size());
    EXPECT_EQ(1, entry.nLastNxq);

    std::string strPayload(ss.begin(), ss.end());
    const size_t nPos = strPayload.find("Version-7");
    ASSERT_NE(std::string::npos, nPos);
    // Offset 8 in "Version-7" is the digit. Replacing one character with another keeps the length,
    // so the rest of the payload stays readable.
    strPayload[nPos + 8] = '6';
    CDataStream other(std::vector<unsigned char>(strPayload.begin(), strPayload.end()), SER_DISK, PROTOCOL_VERSION);
    // The registry still holds the entry from the first read, so the zero below shows that it was
    // cleared and not just left unfilled.
    other >> masternodeRegistry;
    EXPECT_EQ(0u, masternodeRegistry.EntryCount());
    LOCK(masternodeRegistry.cs);
    EXPECT_TRUE(masternodeRegistry.mapSeenPings.empty());
    EXPECT_EQ(0, masternodeRegistry.nNxqCount);
}

TEST_F(MasternodeListTest, MixingSeamReadsTheList)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    ListEntry(mn, nNow - 1000, nNow - 100);
    const std::shared_ptr<CMixingBroadcastHooks> hooks = GetMixingBroadcastHooks();
    CMasternodeMixingInfo info;
    ASSERT_TRUE(hooks->CopyMasternode(mn.outpoint, info));
    EXPECT_TRUE(info.fMixingTxAllowed);
    EXPECT_EQ(mn.pubKeyMasternode, info.pubKeyMasternode);
    hooks->BlockMixingTx(mn.outpoint);
    // The info is a copy made at the time of the call, so it has to be fetched again to show the
    // change.
    ASSERT_TRUE(hooks->CopyMasternode(mn.outpoint, info));
    EXPECT_FALSE(info.fMixingTxAllowed);
    EXPECT_FALSE(hooks->CopyMasternode(COutPoint(GetRandHash(), 1), info));
}

} // namespace
