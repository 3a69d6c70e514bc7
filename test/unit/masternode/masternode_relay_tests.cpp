// Announcements and pings through the whole peer intake: received, listed, relayed and served.
#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mntest::MasternodeTest;

// Adds the two views a peer has of relayed items: the inventory waiting to be offered to it, and
// the data it gets when it asks.
class MasternodeRelayTest : public MasternodeTest
{
protected:
    // Looks without removing anything, so an item may be checked repeatedly. The outbox is read
    // under the peer's own inventory lock.
    static bool Queued(p2ptest::WiredPeer& peer, const CInv& inv)
    {
        LOCK(peer->cs_inventory);
        return std::find(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), inv) != peer->vInvOutbox.end();
    }
    // The payloads of that command the peer is sent in answer to a "getdata" for the item.
    std::vector<CDataStream> Fetch(p2ptest::WiredPeer& peer, const CInv& inv, const std::string& strCommand)
    {
        Receive(peer, "getdata", std::vector<CInv>{inv});
        // Sent() hands over what was written since the last look, so repeated fetches of one item
        // do not add up.
        return p2ptest::PayloadsOf(peer.Sent(), strCommand);
    }
};

TEST_F(MasternodeRelayTest, AnnouncementAndPingsTravel)
{
    p2ptest::WiredPeer& sender = ConnectFully(1);
    p2ptest::WiredPeer& current = ConnectFully(2);
    p2ptest::WiredPeer& older = ConnectFully(3);
    // Lowered before anything is received, so that this peer is passed over when items are queued.
    older->nPeerVersion = 70207;

    const mntest::TestMasternode mn = MakeMasternode();
    const CMasternodeBroadcast mnb = Announcement(mn);
    const CInv invMnb(MSG_MASTERNODE_ANNOUNCE, mnb.GetHash());

    // At this stage the node takes the announcement into its list but does not pass it on.
    syncStage->nStage = MASTERNODE_SYNC_GOVERNANCE;
    Receive(sender, "mnb", mnb);
    EXPECT_TRUE(masternodeRegistry.Contains(mn.outpoint));
    EXPECT_FALSE(Queued(current, invMnb)) << "not relayed before the node is fully synced";
    // Forgets the entry, so that the same announcement can be received again as a new one.
    ResetRegistry();

    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    Receive(sender, "mnb", mnb);
    ASSERT_TRUE(masternodeRegistry.Contains(mn.outpoint));
    EXPECT_TRUE(Queued(current, invMnb));
    EXPECT_FALSE(Queued(older, invMnb));
    EXPECT_EQ(0, Score(1));

    std::vector<CDataStream> served = Fetch(current, invMnb, "mnb");
    ASSERT_EQ(1u, served.size());
    CMasternodeBroadcast read;
    served[0] >> read;
    EXPECT_EQ(mnb.GetHash(), read.GetHash());
    EXPECT_EQ(mnb.vchSig, read.vchSig);

    // Ten minutes on, the next ping makes the entry ENABLED and travels too.
    SetMockTime(GetTime() + MASTERNODE_MIN_PING_INTERVAL);
    // Built after the clock was moved, since its time comes from that clock.
    const CMasternodePing ping = SignedPing(mn, 12, GetNetworkAdjustedTime());
    const CInv invPing(MSG_MASTERNODE_PING, ping.GetHash());
    Receive(sender, "mnp", ping);
    CMasternodeInfo info;
    ASSERT_TRUE(masternodeRegistry.FindInfo(mn.outpoint, info));
    EXPECT_EQ(MASTERNODE_ENABLED, info.nState);
    EXPECT_EQ(ping.sigTime, info.nLastPingTime);
    EXPECT_TRUE(Queued(current, invPing));
    EXPECT_FALSE(Queued(older, invPing));
    served = Fetch(current, invPing, "mnp");
    ASSERT_EQ(1u, served.size());
    CMasternodePing readPing;
    served[0] >> readPing;
    EXPECT_EQ(ping.GetHash(), readPing.GetHash());
    // Compared separately, because a ping's hash does not cover its signature.
    EXPECT_EQ(ping.vchSig, readPing.vchSig);

    // The served announcement carries the newer ping.
    served = Fetch(current, invMnb, "mnb");
    // The item is asked for by the hash taken before the ping arrived, so a newer ping inside does
    // not change the announcement's identity.
    ASSERT_EQ(1u, served.size());
    served[0] >> read;
    EXPECT_EQ(ping.sigTime, read.lastPing.sigTime);
}

// The masternode is never listed here, so its ping makes the node ask the sender for that one
// entry with "nxeg". The request is limited by time, and the sender is not penalised.
TEST_F(MasternodeRelayTest, UnknownPingAsksItsSenderOncePerInterval)
{
    p2ptest::WiredPeer& sender = ConnectFully(1);
    const mntest::TestMasternode mn = MakeMasternode();
    auto Requests = [&]() {
        std::vector<COutPoint> outpoints;
        // Each payload is taken by value because reading consumes the stream. Sent() is emptied by
        // the call, so every use reports only new requests.
        for (CDataStream payload : p2ptest::PayloadsOf(sender.Sent(), "nxeg")) {
            CTxIn vin;
            payload >> vin;
            outpoints.push_back(vin.prevout);
        }
        return outpoints;
    };
    Receive(sender, "mnp", SignedPing(mn, 12, GetNetworkAdjustedTime()));
    EXPECT_EQ(std::vector<COutPoint>{mn.outpoint}, Requests());
    // One second later gives the ping another hash, so the silence comes from the request limit
    // and not from the ping being a repeat.
    Receive(sender, "mnp", SignedPing(mn, 12, GetNetworkAdjustedTime() + 1));
    EXPECT_TRUE(Requests().empty()) << "asked within the interval";
    SetMockTime(GetTime() + LIST_ASK_INTERVAL);
    Receive(sender, "mnp", SignedPing(mn, 12, GetNetworkAdjustedTime()));
    EXPECT_EQ(std::vector<COutPoint>{mn.outpoint}, Requests());
    EXPECT_EQ(0, Score(1));
}

} // namespace
