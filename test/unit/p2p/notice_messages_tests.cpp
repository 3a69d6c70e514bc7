// The "alert" and "lhnotice" messages from fully connected peers.
#include "p2p/alert_message.h"
#include "p2p/lighthouse_message.h"

#include "chain/chain_settings.h"
#include "p2p/alert_store.h"

#include "alert_test_util.h"
#include "mining/lighthouse_test_util.h"
#include "net/node_test_util.h"
#include "peer_intake_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using p2ptest::AlertKeyScope;
using p2ptest::WiredPeer;

// Puts alerts built through keys on the wire to peers on socket pairs. One Turn takes in one
// queued message, so a test that delivers two from a peer turns twice before it judges the final
// outcome.
class NoticeMessageTest : public p2ptest::PeerIntakeTest
{
protected:
    void TearDown() override
    {
        // One test switches this global off. Restoring it here keeps alerts on for later tests in
        // the same process, even when a failed assertion ended that test early.
        fAlerts = true;
        p2ptest::PeerIntakeTest::TearDown();
    }

    static Bytes Wire(const CAlert& alert) { return p2ptest::Payload(PROTOCOL_VERSION, alert); }
    static size_t HeldCount()
    {
        LOCK(cs_mapAlerts);
        return mapAlerts.size();
    }

    AlertKeyScope keys;
};

TEST_F(NoticeMessageTest, AcceptedAlertIsRelayedOnceToEveryFullyConnectedPeer)
{
    WiredPeer& sender = ConnectFully(1);
    WiredPeer& other = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    WiredPeer& handshaking = Connect(3, true, nodetest::PeerAt("8.8.2.2", 18444));
    {
        LOCK(connman.cs_vNodes);
        // Connect, unlike ConnectFully, does not list its peer in the manager. Without this entry
        // the relay would not find the peer there, and its empty Sent() below would say nothing
        // about unfinished handshakes.
        connman.vNodes.push_back(&handshaking.Node());
    }

    const CAlert alert = keys.Received(AlertKeyScope::Body(1));
    nodetest::NetLogCapture log({"alert"});
    sender.Deliver("alert", Wire(alert));
    sender.Deliver("alert", Wire(alert)); // the same again from the same peer
    Turn(sender);
    Turn(sender);
    const std::string text = log.Finish();

    EXPECT_EQ(CountOf(text, "accepted alert 1"), 1u);
    EXPECT_EQ(HeldCount(), 1u);
    EXPECT_TRUE(sender.Sent().empty());
    // This also reads the messages off, so the empty Sent() expected of this peer at the end
    // covers only what came later.
    EXPECT_EQ(other.SentCommands(), std::vector<std::string>{"alert"});
    EXPECT_TRUE(handshaking.Sent().empty());
    EXPECT_EQ(Score(1), 0);

    // From another peer it is taken again (and notified again), but relayed to nobody new.
    other.Deliver("alert", Wire(alert));
    Turn(other);
    EXPECT_TRUE(sender.Sent().empty());
    EXPECT_TRUE(other.Sent().empty());
}

TEST_F(NoticeMessageTest, RefusedAlertCostsTenPoints)
{
    WiredPeer& peer = ConnectFully(1);
    CKey other;
    other.MakeNewKey(false);
    CUnsignedAlert expired = AlertKeyScope::Body(2);
    // Expiring exactly at the test's present time already counts as expired. The alert is built
    // without the stray key, so the date and not the signature gets it refused.
    expired.nExpiration = AlertKeyScope::ALERT_TEST_NOW;
    peer.Deliver("alert", Wire(keys.Received(AlertKeyScope::Body(1), other)));
    peer.Deliver("alert", Wire(keys.Received(expired)));
    Turn(peer);
    // One turn, one refusal: 10 for the wrong key, then 20 once the expired alert is taken in as
    // well.
    EXPECT_EQ(Score(1), 10);
    Turn(peer);
    EXPECT_EQ(Score(1), 20);
    EXPECT_EQ(HeldCount(), 0u);
}

TEST_F(NoticeMessageTest, WithAlertsOffTheMessageIsNotRead)
{
    fAlerts = false;
    WiredPeer& peer = ConnectFully(1);
    peer.Deliver("alert", Bytes{0xfe, 0xff, 0xff, 0xff, 0xff}); // would not even read
    CKey other;
    other.MakeNewKey(false);
    peer.Deliver("alert", Wire(keys.Received(AlertKeyScope::Body(1), other)));
    nodetest::NetLogCapture log;
    Turn(peer);
    Turn(peer);
    const std::string text = log.Finish();
    // Neither word may appear: the first would mean the handler refused the unreadable payload,
    // the second that the wrongly signed alert got as far as verification.
    EXPECT_EQ(text.find("FAILED"), std::string::npos);
    EXPECT_EQ(text.find("CheckSignature"), std::string::npos);
    EXPECT_EQ(Score(1), 0);
    EXPECT_TRUE(p2ptest::Rejects(peer.Sent()).empty());
}

TEST_F(NoticeMessageTest, LighthouseNoticesAreTakenAndRelayedToEveryPeerTheSenderIncluded)
{
    const lighthousetest::LighthouseScope lighthouse;
    WiredPeer& sender = ConnectFully(1);
    WiredPeer& other = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    const Bytes wire = p2ptest::Payload(PROTOCOL_VERSION, lighthouse.Signed(lighthousetest::Body(9)));

    nodetest::NetLogCapture log;
    sender.Deliver("lhnotice", wire);
    Turn(sender);
    // Unlike an alert, the notice goes back to the peer it came from as well.
    EXPECT_EQ(sender.SentCommands(), std::vector<std::string>{"lhnotice"});
    EXPECT_EQ(other.SentCommands(), std::vector<std::string>{"lhnotice"});

    // The echo and an unsigned notice are refused without penalty and go nowhere.
    other.Deliver("lhnotice", wire);
    Turn(other);
    // Sequence 10 is above the held 9, so the missing signature is the only ground for refusing
    // it.
    sender.Deliver("lhnotice", p2ptest::Payload(PROTOCOL_VERSION, lighthousetest::Body(10)));
    Turn(sender);
    const std::string text = log.Finish();
    EXPECT_TRUE(sender.Sent().empty());
    EXPECT_TRUE(other.Sent().empty());
    EXPECT_NE(text.find("Kelbrin Lighthouse: notice #9 received from peer=1, passing it on\n"), std::string::npos);
    EXPECT_NE(text.find("Kelbrin Lighthouse: notice from peer=2 not used: already have notice #9 (this one is #9)\n"),
              std::string::npos);
    EXPECT_NE(text.find("Kelbrin Lighthouse: notice from peer=1 not used: bad signature (not signed by Kelbrin)\n"),
              std::string::npos);
    EXPECT_EQ(GetLighthouseNotice().nSequence, 9);

    // A message over 256 bytes does not read: a malformed reject, still no penalty.
    CLighthouseNotice tooLong = lighthousetest::Body(11);
    // One character over the limit. The notice is unsigned too, but reading fails first, so a
    // reject goes out where the unsigned notice above was dropped without an answer.
    tooLong.strMessage = std::string(257, 'm');
    sender.Deliver("lhnotice", p2ptest::Payload(PROTOCOL_VERSION, tooLong));
    Turn(sender);
    const auto rejects = p2ptest::Rejects(sender.Sent());
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].strCommand, "lhnotice");
    EXPECT_EQ(GetLighthouseNotice().nSequence, 9);
    EXPECT_EQ(Score(1), 0);
    EXPECT_EQ(Score(2), 0);
}

} // namespace
